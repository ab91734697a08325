// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ResourcePicture.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QPainter>

namespace {
// A function-local static, so the folder exists on first use whatever order statics are set up in;
// empty means none was chosen.
QString& ChosenFolder() {
    static QString folder;
    return folder;
}

QString ResourcesFolder() {
    if (!ChosenFolder().isEmpty()) {
        return ChosenFolder();
    }
    // The fallback is "Resources" beside the executable's folder, reached through ".." from the
    // executable's directory and made absolute.
    return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources"))
        .absolutePath();
}
} // namespace

void ResourcePicture::UseFolder(const QString& folder) {
    ChosenFolder() = folder;
}

QPixmap ResourcePicture::Get(const QString& fileName) {
    // Images rather than pixmaps are kept, so that nothing tied to the window system outlives the
    // application object at exit.
    static QHash<QString, QImage> cache;
    // The cache is keyed by the full path, so a later UseFolder reads pictures anew; a file that
    // fails to load is kept as a null image and not read again.
    const QString path = ResourcesFolder() + u'/' + fileName;
    auto found = cache.constFind(path);
    if (found == cache.constEnd()) {
        found = cache.insert(path, QImage(path));
    }
    return QPixmap::fromImage(*found);
}

QPixmap ResourcePicture::AppIcon() {
    return Get(QStringLiteral("icon256.png"));
}

void AppIconCanvas::paintEvent(QPaintEvent*) {
    const QPixmap icon = ResourcePicture::AppIcon();
    // Nothing is drawn for a null icon; otherwise the picture is stretched over the widget's whole
    // rectangle, whatever its aspect.
    if (!icon.isNull()) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(rect(), icon, icon.rect());
    }
}
