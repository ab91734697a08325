// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>
#include <QSize>

class QScrollArea;
class QWidget;

// How a window takes its place on the screen. A window built with layouts states the size it
// prefers; on its first show it gets that size, never less than its layout needs and never more
// than the screen's available area leaves (a title bar included), and stands centred on the window
// that opened it, else on the screen, wholly inside the available area. A large screen scale, a
// small screen and a panel therefore never push a title bar or a button off the screen.
namespace WindowFit {

// The available area of the screen `opener` stands on, else of the primary screen.
QRect AvailableArea(const QWidget* opener);

// From its first show on, `window` opens at `preferred` (cut to the screen) centred on `opener`;
// without an opener, on the application's active window when it shows, else on the screen.
void OpenAt(QWidget* window, QSize preferred, const QWidget* opener = nullptr);

// Places a window that shows now as OpenAt does on a first show.
void Place(QWidget* window, QSize preferred, const QWidget* opener);

// Moves a shown window as little as needed for its frame, as the window manager drew it, to lie
// within the available area (its title bar on the screen first).
void KeepOnScreen(QWidget* window);

// A frameless scroll area holding `content`, which takes the area's size where it can: where a
// window cannot grow any larger, its content scrolls instead of being cut.
QScrollArea* Scrolling(QWidget* content, QWidget* parent);

} // namespace WindowFit
