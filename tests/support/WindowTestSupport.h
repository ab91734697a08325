// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <QAbstractScrollArea>
#include <QImage>
#include <QScrollArea>
#include <QStringList>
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

// The visible controls of `window` that do not lie wholly inside the widget holding them (named
// by object name, else class): what a person could not see or reach. The content of a scroll area
// may be larger than the area, since it scrolls; everything inside that content is checked.
inline QStringList ControlsOutside(const QWidget* window) {
    QStringList outside;
    for (const QWidget* child : window->findChildren<QWidget*>()) {
        const QWidget* parent = child->parentWidget();
        if (!child->isVisibleTo(window) || child->isWindow() || !parent) {
            continue;
        }
        const QAbstractScrollArea* area =
            parent->parentWidget() ? qobject_cast<const QAbstractScrollArea*>(parent->parentWidget())
                                   : nullptr;
        if (area && parent == area->viewport()) {
            continue;
        }
        if (!parent->rect().contains(child->geometry())) {
            outside << (child->objectName().isEmpty()
                            ? QString::fromLatin1(child->metaObject()->className())
                            : child->objectName());
        }
    }
    return outside;
}

// True when no two of `widgets` overlap.
inline bool NoneOverlap(const QList<const QWidget*>& widgets) {
    for (qsizetype i = 0; i < widgets.size(); ++i) {
        for (qsizetype j = i + 1; j < widgets.size(); ++j) {
            const QRect a(widgets[i]->mapToGlobal(QPoint(0, 0)), widgets[i]->size());
            const QRect b(widgets[j]->mapToGlobal(QPoint(0, 0)), widgets[j]->size());
            if (a.intersects(b)) {
                return false;
            }
        }
    }
    return true;
}
