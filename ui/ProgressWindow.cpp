// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ProgressWindow.h"

#include "platform/Events.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

ProgressWindow::ProgressWindow(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("ProgressWindow"));
    setWindowTitle(QStringLiteral("Purgewell"));
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(400, 130);

    labelProgressMessage = new QLabel(QStringLiteral("Please wait…"), this);
    labelProgressMessage->setObjectName(QStringLiteral("labelProgressMessage"));
    labelProgressMessage->setGeometry(20, 14, 360, 64);
    labelProgressMessage->setWordWrap(true);
    labelProgressMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    labelProgressMessage->setTextFormat(Qt::PlainText);

    ctlProgress = new QProgressBar(this);
    ctlProgress->setObjectName(QStringLiteral("ctlProgress"));
    ctlProgress->setGeometry(20, 90, 360, 20);
    ctlProgress->setRange(0, 0);
    ctlProgress->setValue(0);
    ctlProgress->setTextVisible(false);

    // Only an operation that can stop shows it (see OfferCancel).
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(292, 122, 88, 30);
    btnCancel->hide();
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
    setFixedSize(400, 166);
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
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            move(area.center() - QPoint(width() / 2, height() / 2));
        }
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
