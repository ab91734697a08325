// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ShellQuote.h"

namespace {
bool IsPlainShellCharacter(QChar c) {
    if (c.unicode() >= 0x80) {
        // Non-ASCII characters pass through unescaped.
        return true; // the shell gives no meaning to bytes outside ASCII
    }
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) {
        return true;
    }
    return QStringView(u"/._-+,:@%").contains(c);
}
} // namespace

QString ShellQuote(const QString& word) {
    if (word.isEmpty()) {
        // An empty word becomes '' so that it still counts as one argument instead of vanishing
        // from the command line.
        return QStringLiteral("''");
    }
    QString quoted;
    quoted.reserve(word.size() * 2);
    for (QChar c : word) {
        if (c == u'\n') {
            // A backslash before a line break would continue the line, so the break is quoted
            // instead: "a\nb" becomes a, a quoted line break, then b.
            quoted += QStringLiteral("'\n'");
        } else if (IsPlainShellCharacter(c)) {
            quoted += c;
        } else {
            // Any other character gets a backslash, so "it's" becomes it\'s.
            quoted += u'\\';
            quoted += c;
        }
    }
    return quoted;
}
