// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

// Text comparisons ignore letter case throughout the program unless a rule says otherwise; these
// helpers are the one place that decides how.
namespace Text {
bool Same(const QString& a, const QString& b);
bool Contains(const QString& text, const QString& part);
bool StartsWith(const QString& text, const QString& prefix);
bool EndsWith(const QString& text, const QString& suffix);
// The leading decimal number of the text (blanks and a sign may precede it), 0 when there is none,
// clamped to the 32-bit range.
qint32 ToInt32(const QString& text);
// The text with every control character written out, so that a file name chosen by adware always
// stays on one line: a line break as "\n", a tab as "\t", any other as "\xNN".
QString EscapeControls(const QString& text);
// The text as a reader sees it, for comparing names adware writes to look like others: Unicode
// compatibility forms folded (NFKC: a no-break space is a space, a full-width letter a letter),
// invisible format characters (zero-width spaces and joiners, soft hyphens, direction marks)
// removed, and the Cyrillic and Greek letters that look like Latin ones written as those.
QString Skeleton(const QString& text);
// Two line breaks: the gap between a message's subject and its explanation.
inline QString Gap() {
    return QStringLiteral("\n\n");
}
} // namespace Text
