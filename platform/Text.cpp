// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Text.h"

#include <limits>

bool Text::Same(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

bool Text::Contains(const QString& text, const QString& part) {
    return text.contains(part, Qt::CaseInsensitive);
}

bool Text::StartsWith(const QString& text, const QString& prefix) {
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

bool Text::EndsWith(const QString& text, const QString& suffix) {
    return text.endsWith(suffix, Qt::CaseInsensitive);
}

qint32 Text::ToInt32(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace()) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    qint64 value = 0;
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        value = value * 10 + (text.at(i).unicode() - u'0');
        if (value > std::numeric_limits<qint32>::max()) {
            value = std::numeric_limits<qint32>::max() + qint64(negative);
            break;
        }
    }
    return static_cast<qint32>(negative ? -value : value);
}

QString Text::EscapeControls(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code == u'\n') {
            escaped += QStringLiteral("\\n");
        } else if (code == u'\t') {
            escaped += QStringLiteral("\\t");
        } else if (code < 0x20 || (code >= 0x7f && code <= 0x9f)) {
            escaped += QStringLiteral("\\x") +
                       QStringLiteral("%1").arg(int(code), 2, 16, QLatin1Char('0')).toUpper();
        } else {
            escaped += c;
        }
    }
    return escaped;
}
