// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QPixmap>
#include <QString>

class CButtonLink;
class QLabel;
class QPushButton;

// The application's own alert: icon, bold subject, message, optional link and up to three buttons,
// sized to its texts. Each call shows a fresh modal window.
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

    // The controls, for the windows' tests.
    QLabel* SubjectLabel() const { return lblSubject; }
    QLabel* MessageLabel() const { return lblMessage; }
    CButtonLink* LinkLabel() const { return lblLink; }
    QPushButton* OKButton() const { return btnOK; }
    QPushButton* CancelButton() const { return btnCancel; }
    QPushButton* OtherButton() const { return btnOther; }
    QWidget* IconCanvas() const { return iconCanvas; }
    const QPixmap& Icon() const { return pIcon; }
    int Result() const { return pResult; }

protected:
    MessageWindow();

    // Steps before showing: texts, captions and layout.
    void Prepare(const QString& title, const QPixmap& icon, const QString& subject,
                 const QString& message, const QString& link, const QString& okCaption,
                 const QString& cancelCaption, const QString& otherCaption);
    void AdjustControls();

    void btnOK_Action();
    void btnCancel_Action();
    void btnOther_Action();
    void iconCanvas_Paint(QPainter& painter);

    // Escape: Cancel while the Cancel button is shown, else nothing.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

    QWidget* iconCanvas = nullptr;
    // The subject, message and link, in a scroll area.
    QWidget* pTexts = nullptr;
    QLabel* lblSubject = nullptr;
    QLabel* lblMessage = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnOther = nullptr;
    CButtonLink* lblLink = nullptr;

    QPixmap pIcon;
    qint32 pResult = 0;

private:
    friend class MessageIconCanvas;
    bool pClosingByButton = false;
};
