// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>

// A label that acts as a hyperlink: blue and underlined, red while pressed, and a completed click
// opens its own text as a URL in the default browser. The text of a link label is therefore the
// full URL it shows.
//
// A press that is dragged out of the label turns it blue again, and back in, red; only a release
// inside the label counts as a click. A release outside leaves the press pending and does nothing
// until the next press starts afresh.
class CButtonLink : public QLabel {
    Q_OBJECT
public:
    explicit CButtonLink(QWidget* parent = nullptr);
    explicit CButtonLink(const QString& url, QWidget* parent = nullptr);

    static QColor NormalColor() { return QColor(0x00, 0x00, 0xFF); }
    static QColor PressedColor() { return QColor(0xFF, 0x00, 0x00); }

    // The colour the text is drawn in now.
    QColor TextColor() const;
    bool ClickedInLink() const { return pClickedInLink; }
    bool Pressed() const { return pPressed; }

signals:
    // Raised on a completed click. A connected slot that returns true takes the click over; with
    // no slot, or one that returns false, the label opens its text as a URL.
    bool LinkClicked();

protected:
    void Event_Open();
    bool Event_MouseDown(int x, int y);
    void Event_MouseDrag(int x, int y);
    void Event_MouseUp(int x, int y);

    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    void SetTextColor(const QColor& color);

    bool pClickedInLink = false;
    bool pPressed = false;
};
