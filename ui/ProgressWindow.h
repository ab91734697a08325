// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/UserInterface.h"

#include <QWidget>

class QLabel;
class QProgressBar;

// The small window that a long operation shows while it runs on the user-interface thread: a
// message and a bar. The operation that creates it starts, advances and closes it; the user cannot
// close it. It blocks input to the other windows while it is shown.
class ProgressWindow : public QWidget, public ProgressReporter {
    Q_OBJECT
public:
    explicit ProgressWindow(QWidget* parent = nullptr);

    using ProgressReporter::StartWithMessage;
    void StartWithMessage(const QString& title, const QString& message, int maximum) override;
    void IncrementBar(const QString& message) override;
    void Close() override;

protected:
    void closeEvent(QCloseEvent* event) override;

    QLabel* labelProgressMessage;
    QProgressBar* ctlProgress;

private:
    bool pClosing = false;
};
