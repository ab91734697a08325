// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "extensions/BrowserSetting.h"
#include "platform/FileItem.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <QStringList>
#include <optional>

// What became of taking one setting out of its file.
struct SettingEditResult {
    bool done = false;
    // The entry was gone or held another value than the scan saw: nothing was changed, and there
    // is nothing left to remove either.
    bool stale = false;
    QString error;  // for the user, in plain words; empty when done
    QString backup; // where the file as it was was copied; empty when nothing was changed
};

// Takes one browser setting (a home page, a start-up page, a search engine, a policy's entry) out
// of the file where it is written down, and keeps every other entry of the file as it was.
//
// The browser must not be running: Chromium browsers and Firefox write their preferences from
// memory (Firefox rewrites prefs.js as it quits), which would undo the change. Quitting them is
// the caller's part. On the Mac the preferences daemon may also hold a property list in memory
// and write it back, so a change to Safari's preferences should be followed by a reload of that
// cache (the caller's part as well).
namespace SettingEditor {
// Takes the entry `source` names out of its file. `expected` is the value the scan saw: a string
// as its text, another value as written in the file ("true", "3"; for prefs.js the value as
// written, quotes and all, or a string's text). A whole array or object (dictionary) is not
// compared, whatever `expected` holds. When the entry now holds something else or is gone,
// nothing is changed and the result is stale.
//
// The file must be a regular file, not a link. The file as it was is first copied into
// `backupFolder` (a new file named after it with the date; nothing there is ever overwritten),
// then the new contents replace it in one rename: a kill at any instant leaves the old file or
// the new one. A file this process may not write, or one that changed meanwhile, is left as it
// was, with the reason in the result.
// `copied`, when given, hears where the copy went once it is made and before the file changes,
// so that a record of it can be kept that survives a kill in between.
SettingEditResult Remove(const SettingSource& source, const QString& expected,
                         const FileItem& backupFolder,
                         const std::function<void(const QString& copy)>& copied = {});

// The edits themselves, on the file's bytes. Nothing (with the reason in `error`) when the entry
// is not there or the bytes cannot be edited safely.

// JSON: the member at `keyPath` (or element `index` of the array there) is cut out of the text
// with the one comma that joined it to a neighbour; every other byte stays as it was, so member
// order and numbers the browser wrote (integers beyond a double's precision) are kept exactly.
// Refused: invalid JSON (comments and trailing commas included), nesting deeper than any
// browser's file, a member named twice on the way.
std::optional<QByteArray> WithoutJsonEntry(const QByteArray& json, const QStringList& keyPath,
                                           int index, QString* error);
// prefs.js and user.js: every user_pref statement for exactly `name` (in either quotes), with its
// line when it stands alone on it; every other byte stays.
std::optional<QByteArray> WithoutUserPref(const QByteArray& prefsJs, const QString& name,
                                          QString* error);
// A property list, XML or binary in: the key at `keyPath` (or element `index` of the array
// there) removed, the rest written back as an XML property list.
std::optional<QByteArray> WithoutPlistEntry(const QByteArray& plist, const QStringList& keyPath,
                                            int index, QString* error);
} // namespace SettingEditor
