// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/UserInterface.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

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
    void OfferCancel(std::function<void()> cancel) override;
    QPushButton* CancelButton() const { return btnCancel; }

protected:
    void closeEvent(QCloseEvent* event) override;

    QLabel* labelProgressMessage;
    QProgressBar* ctlProgress;
    QPushButton* btnCancel;

private:
    bool pClosing = false;
    std::function<void()> pCancel;
};
