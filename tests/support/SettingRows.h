// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "extensions/BrowserPolicies.h"
#include "extensions/BrowserSettings.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <gtest/gtest.h>

// What the readers of browser settings answer, one line an entry, so that a table of cases can
// compare whole answers: where each entry is written down ends every line as "@ key/path" and,
// for an element of an array, "#index".
namespace SettingRows {

inline QString Where(const SettingSource& source) {
    QString where = QStringLiteral(" @ ") + source.keyPath.join(u'/');
    if (source.index >= 0) {
        where += u'#' + QString::number(source.index);
    }
    return where;
}

// "<setting> <address> @ <key path>[#index]"
inline QStringList Of(const std::vector<BrowserAddress>& addresses) {
    QStringList rows;
    for (const BrowserAddress& address : addresses) {
        rows << address.SettingName() + u' ' + address.address + Where(address.source);
    }
    return rows;
}

// "<id> <url> <mode> @ <key path>[#index]"
inline QStringList Of(const std::vector<ForcedExtension>& extensions) {
    QStringList rows;
    for (const ForcedExtension& extension : extensions) {
        rows << extension.id + u' ' + extension.url + u' ' + extension.mode +
                    Where(extension.source);
    }
    return rows;
}

// "<id> <path> <location> <name> <version> @ <key path>"
inline QStringList Of(const std::vector<RegisteredExtension>& extensions) {
    QStringList rows;
    for (const RegisteredExtension& extension : extensions) {
        rows << QStringList{extension.id, extension.path, QString::number(extension.location),
                            extension.name, extension.version}
                        .join(u' ') +
                    Where(extension.source);
    }
    return rows;
}

// Every entry names `file` in `format`: the rest of its source is in its row.
template <typename Entry>
void ExpectFile(const std::vector<Entry>& entries, SettingSource::Format format,
                const QString& file) {
    for (const Entry& entry : entries) {
        EXPECT_EQ(entry.source.format, format);
        EXPECT_EQ(entry.source.file, file);
    }
}

// A JSON object written in a test; a typo in the test fails it rather than reading as nothing.
inline QJsonObject Json(const QByteArray& text) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError)
        << error.errorString().toStdString() << " at " << error.offset;
    EXPECT_TRUE(document.isObject());
    return document.object();
}

} // namespace SettingRows
