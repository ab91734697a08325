// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/UpdateProgressWindow.h"

#include "platform/Events.h"

#include <QProgressBar>
#include <algorithm>

UpdateProgressWindow::UpdateProgressWindow() {
    setObjectName(QStringLiteral("UpdateProgressWindow"));
}

// Start adds nothing of its own to the base class's start; it passes 0 as the third argument.
void UpdateProgressWindow::Start(const QString& title, const QString& message) {
    StartWithMessage(title, message, 0);
}

// A total of zero or below (size unknown) sets the range to 0..0, which QProgressBar draws as
// busy. Otherwise it shows a percentage: 3 of 8 bytes gives 300/8 = 37, and the clamp holds
// `received > total` at 100.
void UpdateProgressWindow::SetProgress(qint64 received, qint64 total) {
    if (total <= 0) {
        ctlProgress->setRange(0, 0);
    } else {
        ctlProgress->setRange(0, 100);
        ctlProgress->setValue(static_cast<int>(std::clamp<qint64>(received * 100 / total, 0, 100)));
    }
    PumpEvents();
}

void UpdateProgressWindow::Close() {
    ProgressWindow::Close();
}

// Value and Maximum read the bar back, giving 0 for both while it is busy.
int UpdateProgressWindow::Value() const {
    return ctlProgress->value();
}

int UpdateProgressWindow::Maximum() const {
    return ctlProgress->maximum();
}
