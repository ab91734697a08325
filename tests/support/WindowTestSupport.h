// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>

// Runs `act` on the modal window of type T as soon as one is up (the code under test is blocked
// in its exec loop meanwhile). `act` must close the window, or the test hangs; a window of another
// type closes nothing, so a failure shows as a time-out rather than a wrong pass.
template <typename T> void WhenModal(std::function<void(T*)> act) {
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, act]() {
        auto* window = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!window || !window->isVisible()) {
            return;
        }
        poll->stop();
        poll->deleteLater();
        act(window);
    });
    poll->start();
}

// Saves a picture of the widget as it is drawn now, when PURGEWELL_SCREENSHOT_DIR names a folder.
inline void SaveScreenshot(QWidget* widget, const QString& name) {
    const QString folder = qEnvironmentVariable("PURGEWELL_SCREENSHOT_DIR");
    if (folder.isEmpty()) {
        return;
    }
    widget->grab().save(folder + u'/' + name + QStringLiteral(".png"));
}
