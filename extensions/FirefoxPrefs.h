// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

// One statement of a Firefox profile's preferences file ("prefs.js" or "user.js"), such as
// `user_pref("browser.startup.homepage", "https://example.org/");`.
struct FirefoxPref {
    enum class Type { String, Integer, Boolean };

    QString name;
    Type type = Type::String;
    QString text;      // the value of a string (UTF-8; a stray byte becomes U+FFFD)
    qint32 number = 0; // the value of an integer
    bool flag = false; // the value of a Boolean
    // The statement's bytes in the file: from its first letter to its ';' included.
    qsizetype begin = 0;
    qsizetype end = 0;
};

// The statements of a profile's preferences file, read as Firefox reads it: only `user_pref`
// (a profile's files take neither `pref`, `sticky_pref`, `lockPref` nor attributes), the
// JavaScript-like literals with their escapes (\" \' \\ \n \r \xNN \uNNNN), "//", "#" and
// "/* */" comments, a NUL byte as the end of the file, and after any error the rest of the
// statement skipped up to its ';'. Only statements Firefox accepts are returned; the reading is
// linear in the size of the file whatever it holds.
namespace FirefoxPrefs {
std::vector<FirefoxPref> Parse(const QByteArray& content);
// The statement whose value Firefox keeps for `name`, the last one; names are compared exactly,
// as Firefox does. Null when no statement names it.
const FirefoxPref* Effective(const std::vector<FirefoxPref>& prefs, const QString& name);
} // namespace FirefoxPrefs
