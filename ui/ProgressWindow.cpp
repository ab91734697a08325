// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ProgressWindow.h"

#include "platform/Events.h"
#include "ui/WindowFit.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

ProgressWindow::ProgressWindow(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("ProgressWindow"));
    setWindowTitle(QStringLiteral("Purgewell"));
    setWindowModality(Qt::ApplicationModal);

    labelProgressMessage = new QLabel(QStringLiteral("Please wait…"), this);
    labelProgressMessage->setObjectName(QStringLiteral("labelProgressMessage"));
    labelProgressMessage->setMinimumHeight(64);
    labelProgressMessage->setWordWrap(true);
    labelProgressMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    labelProgressMessage->setTextFormat(Qt::PlainText);

    ctlProgress = new QProgressBar(this);
    ctlProgress->setObjectName(QStringLiteral("ctlProgress"));
    ctlProgress->setAccessibleName(QStringLiteral("Progress"));
    ctlProgress->setRange(0, 0);
    ctlProgress->setValue(0);
    ctlProgress->setTextVisible(false);

    // Only an operation that can stop shows it (see OfferCancel).
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAccessibleName(QStringLiteral("Cancel"));
    btnCancel->hide();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 14, 20, 20);
    column->setSpacing(12);
    column->addWidget(labelProgressMessage, 1);
    column->addWidget(ctlProgress);
    column->addWidget(btnCancel, 0, Qt::AlignRight);
    WindowFit::OpenAt(this, QSize(400, 130));
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        // Pressed once: the operation stops at its next step and then closes the window.
        btnCancel->setEnabled(false);
        if (pCancel) {
            pCancel();
        }
    });
}

void ProgressWindow::OfferCancel(std::function<void()> cancel) {
    pCancel = std::move(cancel);
    btnCancel->setEnabled(true);
    btnCancel->show();
}

void ProgressWindow::StartWithMessage(const QString& title, const QString& message, int maximum) {
    setWindowTitle(title);
    labelProgressMessage->setText(message);
    // A maximum of 0 (or less) is Qt's busy indicator as well: no measurable progress.
    ctlProgress->setRange(0, maximum > 0 ? maximum : 0);
    ctlProgress->setValue(0);
    if (!isVisible()) {
        show();
    }
    raise();
    PumpEvents();
}

void ProgressWindow::IncrementBar(const QString& message) {
    // Nothing stops an operation from counting past the maximum; the bar just stays full.
    if (ctlProgress->maximum() == 0 || ctlProgress->value() < ctlProgress->maximum()) {
        ctlProgress->setValue(ctlProgress->value() + 1);
    }
    if (!message.isEmpty()) {
        labelProgressMessage->setText(message);
        labelProgressMessage->repaint();
    }
    PumpEvents();
}

void ProgressWindow::Close() {
    pClosing = true;
    close();
}

void ProgressWindow::closeEvent(QCloseEvent* event) {
    // Only the operation that opened the window may close it.
    if (pClosing) {
        event->accept();
    } else {
        event->ignore();
    }
}
