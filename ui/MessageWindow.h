#pragma once

#include <QDialog>
#include <QPixmap>
#include <QString>

// The application's own alert: icon, bold subject, message, optional link and up to three buttons,
// sized to its texts. Each call shows a fresh modal window.
// (Placeholder until the windows issue lands: only the interface.)
class MessageWindow : public QDialog {
    Q_OBJECT
public:
    // Returns 1 for OK, 2 for Cancel, 3 for Other. Empty cancel/other captions hide those buttons.
    static int ShowMessage(const QString& title, const QPixmap& icon, const QString& subject,
                           const QString& message, const QString& link, const QString& okCaption,
                           const QString& cancelCaption, const QString& otherCaption);
    static void ShowMessage(const QString& title, const QPixmap& icon, const QString& subject,
                            const QString& message, const QString& link);
    static void ShowMessage(const QString& title, const QPixmap& icon, const QString& subject,
                            const QString& message);
};
