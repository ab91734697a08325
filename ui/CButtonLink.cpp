// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/CButtonLink.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>

// Both constructors style the label through Event_Open first. The URL constructor then sets the
// text, which is also the address a click opens.
CButtonLink::CButtonLink(QWidget* parent) : QLabel(parent) {
    Event_Open();
}

CButtonLink::CButtonLink(const QString& url, QWidget* parent) : QLabel(parent) {
    Event_Open();
    setText(url);
}

void CButtonLink::Event_Open() {
    // The text is a URL shown as it is, never read as markup.
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setCursor(Qt::PointingHandCursor);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    SetTextColor(NormalColor());
}

QColor CButtonLink::TextColor() const {
    return palette().color(QPalette::WindowText);
}

// Only the Active and Inactive groups are changed; the Disabled group keeps its own colour.
void CButtonLink::SetTextColor(const QColor& color) {
    QPalette colours = palette();
    colours.setColor(QPalette::Active, QPalette::WindowText, color);
    colours.setColor(QPalette::Inactive, QPalette::WindowText, color);
    setPalette(colours);
}

void CButtonLink::changeEvent(QEvent* event) {
    // A window that gives the label a font of its own keeps the link underlined.
    if (event->type() == QEvent::FontChange && !font().underline()) {
        QFont underlined = font();
        underlined.setUnderline(true);
        setFont(underlined);
    }
    QLabel::changeEvent(event);
}

// The press position is not checked: any left press delivered to the label starts a click.
// Returning true makes mousePressEvent accept the event.
bool CButtonLink::Event_MouseDown(int, int) {
    pPressed = true;
    pClickedInLink = true;
    SetTextColor(PressedColor());
    return true;
}

void CButtonLink::Event_MouseDrag(int x, int y) {
    if (!pClickedInLink) {
        return;
    }
    // A point on the right or bottom edge still counts as inside.
    const bool outside = x < 0 || y < 0 || x > width() || y > height();
    if (outside && pPressed) {
        pPressed = false;
        SetTextColor(NormalColor());
    } else if (!outside && !pPressed) {
        pPressed = true;
        SetTextColor(PressedColor());
    }
}

void CButtonLink::Event_MouseUp(int, int) {
    // A release outside leaves pClickedInLink set and pPressed false, so nothing opens. The next
    // press sets both flags again.
    if (!(pClickedInLink && pPressed)) {
        return;
    }
    pClickedInLink = false;
    pPressed = false;
    SetTextColor(NormalColor());
    // Without a connected slot the emission answers false.
    if (!emit LinkClicked()) {
        QDesktopServices::openUrl(QUrl(text()));
    }
}

void CButtonLink::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    if (Event_MouseDown(at.x(), at.y())) {
        event->accept();
    }
}

void CButtonLink::mouseMoveEvent(QMouseEvent* event) {
    // Moves without the left button held go to QLabel unchanged.
    if (!(event->buttons() & Qt::LeftButton)) {
        QLabel::mouseMoveEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    Event_MouseDrag(at.x(), at.y());
    event->accept();
}

void CButtonLink::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    Event_MouseUp(at.x(), at.y());
    event->accept();
}
