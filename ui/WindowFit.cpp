// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WindowFit.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {
// The frame a window manager adds around a window that is not shown yet and so has no frame
// of its own to measure: a title bar at the top, thin borders elsewhere.
const QMargins kFrameAllowance(4, 36, 4, 4);
// How long a window manager is given to frame a window just shown.
constexpr int kFrameSettles = 300;

QMargins FrameOf(const QWidget* window) {
    const QWindow* handle = window->windowHandle();
    const QMargins measured = handle ? handle->frameMargins() : QMargins();
    return measured.isNull() ? kFrameAllowance : measured;
}

// Places its window once, on the window's first show, before it is drawn.
class FirstShowPlacer : public QObject {
public:
    FirstShowPlacer(QWidget* window, QSize preferred, const QWidget* opener)
        : QObject(window), pWindow(window), pPreferred(preferred), pOpener(opener) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == pWindow && event->type() == QEvent::Show) {
            pWindow->removeEventFilter(this);
            const QWidget* opener = pOpener ? pOpener.data() : QApplication::activeWindow();
            WindowFit::Place(pWindow, pPreferred, opener == pWindow ? nullptr : opener);
            // Some window managers put the frame above the place asked for, once they know it:
            // the window is looked at again when its frame is known.
            QTimer::singleShot(kFrameSettles, pWindow, [window = pWindow] {
                WindowFit::KeepOnScreen(window);
            });
            deleteLater();
        }
        return false;
    }

private:
    QWidget* pWindow;
    QSize pPreferred;
    QPointer<const QWidget> pOpener;
};
} // namespace

QRect WindowFit::AvailableArea(const QWidget* opener) {
    const QScreen* screen = opener ? opener->screen() : nullptr;
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

void WindowFit::Place(QWidget* window, QSize preferred, const QWidget* opener) {
    const QRect area = AvailableArea(opener);
    const QMargins frame = FrameOf(window);
    const QSize room = area.size().shrunkBy(frame).expandedTo(QSize(1, 1));
    const QSize wanted =
        preferred.expandedTo(window->minimumSizeHint()).expandedTo(window->minimumSize());
    QSize size = wanted.boundedTo(room).boundedTo(window->maximumSize());
    // Content cut in height scrolls: its vertical scroll bar gets room of its own rather than
    // taking it from the content, which would then scroll sideways too.
    if (size.height() < wanted.height()) {
        const int bar = window->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, window);
        size.setWidth(std::min({size.width() + bar, room.width(), window->maximumWidth()}));
    }
    window->resize(size);

    // Centred on the opener, then moved as little as needed to stand wholly inside the area.
    const QPoint centre =
        opener && opener->isVisible() ? opener->frameGeometry().center() : area.center();
    QRect place(QPoint(), window->size());
    place.moveCenter(centre);
    const int left = std::clamp(place.left(), area.left() + frame.left(),
                                std::max(area.left() + frame.left(),
                                         area.right() - frame.right() - place.width() + 1));
    const int top = std::clamp(place.top(), area.top() + frame.top(),
                               std::max(area.top() + frame.top(),
                                        area.bottom() - frame.bottom() - place.height() + 1));
    // move() places the frame's corner on a top-level window; the client area lies inside it.
    window->move(left - frame.left(), top - frame.top());
}

void WindowFit::KeepOnScreen(QWidget* window) {
    if (!window->isVisible() || window->isMaximized() || window->isFullScreen()) {
        return;
    }
    const QRect area = AvailableArea(window);
    const QRect frame = window->frameGeometry();
    const int left = std::clamp(frame.left(), area.left(),
                                std::max(area.left(), area.right() - frame.width() + 1));
    const int top = std::clamp(frame.top(), area.top(),
                               std::max(area.top(), area.bottom() - frame.height() + 1));
    if (left != frame.left() || top != frame.top()) {
        window->move(left, top);
    }
}

void WindowFit::OpenAt(QWidget* window, QSize preferred, const QWidget* opener) {
    new FirstShowPlacer(window, preferred, opener);
}

QScrollArea* WindowFit::Scrolling(QWidget* content, QWidget* parent) {
    auto* area = new QScrollArea(parent);
    area->setObjectName(content->objectName() + QStringLiteral("Scroll"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(content);
    return area;
}
