// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

// The pictures of the application's Resources folder. Each is read on first use and kept for the
// rest of the run; a missing or unreadable file gives a null picture.
namespace ResourcePicture {
// Where the pictures are read from: the desktop session's Resources folder. Until it is set, the
// Resources folder beside the executable's folder.
void UseFolder(const QString& folder);
QPixmap Get(const QString& fileName);
// "icon256.png", the application icon that several windows show.
QPixmap AppIcon();
} // namespace ResourcePicture

// The application icon drawn scaled into the whole widget (the About and update windows).
class AppIconCanvas : public QWidget {
public:
    explicit AppIconCanvas(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;
};
