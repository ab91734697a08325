// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

// Writes text as UTF-8, at once: the tool's output is often read line by line by scripts.
inline void Print(std::FILE* out, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), out);
    std::fflush(out);
}

// Reports an error that stops the command and gives its exit status.
inline int Fail(const QString& message) {
    Print(stderr, QStringLiteral("purgewell-cli: ") + message + u'\n');
    return 2;
}

// The commands' JSON keeps its members in the order written, the order a reader expects.
using Json = nlohmann::ordered_json;

inline Json JsonValue(const QString& text) {
    return Json(text.toStdString());
}

inline Json JsonList(const QStringList& texts) {
    Json list = Json::array();
    for (const QString& text : texts) {
        list.push_back(JsonValue(text));
    }
    return list;
}

// One line of JSON, a blank after each colon and comma as people write it by hand; the library
// writes the texts, escapes included.
inline std::string JsonSpaced(const Json& value) {
    std::string text;
    if (value.is_object()) {
        text += '{';
        for (auto it = value.begin(); it != value.end(); ++it) {
            text += (it == value.begin() ? "" : ", ") + Json(it.key()).dump() + ": " +
                    JsonSpaced(it.value());
        }
        return text + '}';
    }
    if (value.is_array()) {
        text += '[';
        for (auto it = value.begin(); it != value.end(); ++it) {
            text += (it == value.begin() ? "" : ", ") + JsonSpaced(*it);
        }
        return text + ']';
    }
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

inline QString JsonLine(const Json& value) {
    return QString::fromStdString(JsonSpaced(value)) + u'\n';
}
