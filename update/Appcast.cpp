// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/Appcast.h"

#include "platform/Text.h"

#include <QList>
#include <QStringList>
#include <algorithm>
#include <pugixml.hpp>

namespace {
QString Attribute(const pugi::xml_node& node, const QString& name) {
    return QString::fromUtf8(node.attribute(name.toUtf8().constData()).value()).trimmed();
}

QString ChildText(const pugi::xml_node& node, const QString& name) {
    return QString::fromUtf8(node.child(name.toUtf8().constData()).text().get()).trimmed();
}

// A value the updater's namespace carries either as an attribute of the enclosure or as an
// element of the item.
QString SparkleValue(const pugi::xml_node& item, const pugi::xml_node& enclosure,
                     const QString& qualifiedName) {
    const QString fromEnclosure = Attribute(enclosure, qualifiedName);
    return fromEnclosure.isEmpty() ? ChildText(item, qualifiedName) : fromEnclosure;
}

QList<qint64> VersionParts(const QString& version) {
    QList<qint64> parts;
    for (const QString& part : version.split(u'.')) {
        parts << Text::ToInt32(part);
    }
    return parts;
}
} // namespace

std::optional<std::vector<AppcastItem>> Appcast::Parse(const QByteArray& document) {
    pugi::xml_document xml;
    if (!xml.load_buffer(document.constData(), static_cast<size_t>(document.size()))) {
        return std::nullopt;
    }
    const pugi::xml_node rss = xml.document_element();
    if (QString::fromUtf8(rss.name()) != u"rss" || !rss.child("channel")) {
        return std::nullopt;
    }
    // Feeds name the updater's values with the prefix "sparkle:", whatever URI it stands for.
    const QString prefix = QStringLiteral("sparkle:");
    std::vector<AppcastItem> items;
    for (const pugi::xml_node& node : rss.child("channel").children("item")) {
        const pugi::xml_node enclosure = node.child("enclosure");
        AppcastItem item;
        item.version = SparkleValue(node, enclosure, prefix + QStringLiteral("version"));
        item.shortVersion =
            SparkleValue(node, enclosure, prefix + QStringLiteral("shortVersionString"));
        item.description = QString::fromUtf8(node.child("description").text().get());
        item.minimumSystemVersion =
            SparkleValue(node, enclosure, prefix + QStringLiteral("minimumSystemVersion"));
        item.url = Attribute(enclosure, QStringLiteral("url"));
        bool lengthIsNumber = false;
        item.length = Attribute(enclosure, QStringLiteral("length")).toLongLong(&lengthIsNumber);
        item.os = Attribute(enclosure, prefix + QStringLiteral("os")).toLower();
        if (item.os.isEmpty()) {
            // The feed's form comes from the Mac, where an enclosure without a system is the Mac's.
            item.os = QStringLiteral("macos");
        }
        item.edSignature = QByteArray::fromBase64(
            Attribute(enclosure, prefix + QStringLiteral("edSignature")).toLatin1(),
            QByteArray::AbortOnBase64DecodingErrors);
        if (item.shortVersion.isEmpty()) {
            item.shortVersion = item.version;
        }
        if (item.version.isEmpty() || item.url.isEmpty() || !lengthIsNumber || item.length < 0 ||
            item.edSignature.isEmpty()) {
            continue;
        }
        items.push_back(item);
    }
    return items;
}

int Appcast::CompareVersions(const QString& a, const QString& b) {
    const QList<qint64> left = VersionParts(a);
    const QList<qint64> right = VersionParts(b);
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const qint64 l = left.value(i, 0);
        const qint64 r = right.value(i, 0);
        if (l != r) {
            return l < r ? -1 : 1;
        }
    }
    return 0;
}

QString Appcast::ThisOperatingSystem() {
#ifdef Q_OS_MACOS
    return QStringLiteral("macos");
#else
    return QStringLiteral("linux");
#endif
}

std::optional<AppcastItem> Appcast::FindUpdate(const std::vector<AppcastItem>& items,
                                               const QString& currentBuild, const QString& os,
                                               const QString& systemVersion) {
    std::optional<AppcastItem> newest;
    for (const AppcastItem& item : items) {
        if (!Text::Same(item.os, os) || CompareVersions(item.version, currentBuild) <= 0) {
            continue;
        }
        if (!item.minimumSystemVersion.isEmpty() &&
            CompareVersions(systemVersion, item.minimumSystemVersion) < 0) {
            continue;
        }
        if (!newest || CompareVersions(item.version, newest->version) > 0) {
            newest = item;
        }
    }
    return newest;
}
