// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Text.h"

#include <QHash>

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

// Parses like atoi: leading blanks, an optional sign, then digits up to the first non-digit. "
// -42abc" gives -42, while "" or "abc" gives 0.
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
        // On overflow the value saturates at the qint32 maximum, or at one more when negative so
        // that negating it yields the minimum. "99999999999" gives 2147483647 and "-99999999999"
        // gives -2147483648.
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

namespace {
// Cyrillic and Greek letters drawn like Latin ones, with the Latin letter each passes for.
QChar LatinLookAlike(QChar c) {
    static const QHash<char16_t, char16_t> table = {
        {u'\u0430', u'a'}, {u'\u0410', u'A'}, {u'\u0435', u'e'}, {u'\u0415', u'E'},
        {u'\u043E', u'o'}, {u'\u041E', u'O'}, {u'\u0440', u'p'}, {u'\u0420', u'P'},
        {u'\u0441', u'c'}, {u'\u0421', u'C'}, {u'\u0443', u'y'}, {u'\u0445', u'x'},
        {u'\u0425', u'X'}, {u'\u0456', u'i'}, {u'\u0406', u'I'}, {u'\u0458', u'j'},
        {u'\u0408', u'J'}, {u'\u0455', u's'}, {u'\u0405', u'S'}, {u'\u0412', u'B'},
        {u'\u041D', u'H'}, {u'\u041A', u'K'}, {u'\u041C', u'M'}, {u'\u0422', u'T'},
        {u'\u03BF', u'o'}, {u'\u039F', u'O'}, {u'\u03B1', u'a'}, {u'\u0391', u'A'},
        {u'\u0392', u'B'}, {u'\u0395', u'E'}, {u'\u0397', u'H'}, {u'\u0399', u'I'},
        {u'\u039A', u'K'}, {u'\u039C', u'M'}, {u'\u039D', u'N'}, {u'\u03A1', u'P'},
        {u'\u03A4', u'T'}, {u'\u03A5', u'Y'}, {u'\u03A7', u'X'}, {u'\u0396', u'Z'},
    };
    const auto found = table.constFind(c.unicode());
    // A character that is not in the table is returned unchanged; the mapping goes only from the
    // look-alike to Latin.
    return found == table.constEnd() ? c : QChar(*found);
}
} // namespace

QString Text::Skeleton(const QString& text) {
    // NFKC folds compatibility forms first: a fullwidth 'Ａ' (U+FF21) becomes 'A' before the
    // look-alikes are mapped.
    const QString folded = text.normalized(QString::NormalizationForm_KC);
    QString skeleton;
    skeleton.reserve(folded.size());
    for (const QChar c : folded) {
        // Format characters, such as zero-width joiners, are dropped, so they cannot split a word
        // that would otherwise match.
        if (c.category() != QChar::Other_Format) {
            skeleton += LatinLookAlike(c);
        }
    }
    return skeleton;
}
