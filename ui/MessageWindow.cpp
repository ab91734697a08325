#include "ui/MessageWindow.h"

// Placeholder until the windows issue lands.
int MessageWindow::ShowMessage(const QString&, const QPixmap&, const QString&, const QString&,
                               const QString&, const QString&, const QString&, const QString&) {
    return 1;
}

void MessageWindow::ShowMessage(const QString&, const QPixmap&, const QString&, const QString&,
                                const QString&) {}

void MessageWindow::ShowMessage(const QString&, const QPixmap&, const QString&, const QString&) {}
