// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/AutostartEntries.h"

#include "platform/RealLocation.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {
// An entry is a few lines: a larger file named like one is no entry to read.
constexpr qint64 kEntryCap = 64 * 1024;
const QString kSuffix = QStringLiteral(".desktop");

// The value of a "Key = value" line, blanks after the "=" left out; false for another key.
bool ValueOf(const QByteArray& line, const QByteArray& key, QByteArray& value) {
    if (!line.startsWith(key)) {
        return false;
    }
    qsizetype at = key.size();
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) {
        ++at;
    }
    if (at >= line.size() || line[at] != '=') {
        return false;
    }
    ++at;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) {
        ++at;
    }
    value = line.mid(at);
    return true;
}

// "\s", "\n", "\t" and "\r" become blanks, any other escaped character itself.
QByteArray Unescaped(const QByteArray& value) {
    QByteArray out;
    for (qsizetype at = 0; at < value.size(); ++at) {
        char c = value[at];
        if (c == '\\' && at + 1 < value.size()) {
            c = value[++at];
            if (c == 's' || c == 'n' || c == 't' || c == 'r') {
                c = ' ';
            }
        }
        out += c;
    }
    return out;
}

// The contents of the entry at `path`, or nothing for an entry that is not to be read.
bool ReadEntry(const QString& path, const SpecialFolders& folders, QByteArray& contents) {
    QString error;
    if (QFileInfo(path).isSymLink()) {
        // Followed only where it stays in the home or on the scanned system.
        const QString target = QFileInfo(path).canonicalFilePath();
        if (!RealLocation::IsInside(target, RealLocation::OfFolder(folders.home.NativePath())) &&
            !RealLocation::IsInside(target,
                                    RealLocation::OfFolder(folders.systemRoot.NativePath()))) {
            return false;
        }
        return RegularFile::ReadWhole(target, kEntryCap, contents, error,
                                      RegularFile::LastLink::Refused);
    }
    return RegularFile::ReadWhole(path, kEntryCap, contents, error,
                                  RegularFile::LastLink::Refused);
}
} // namespace

QString AutostartEntries::NameOf(const QByteArray& contents, const QString& fileName) {
    QByteArray group;
    QByteArray name;
    bool named = false;
    bool hidden = false;
    for (QByteArray line : contents.split('\n')) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        if (line.startsWith('[')) {
            group = line;
            continue;
        }
        if (group != "[Desktop Entry]") {
            continue;
        }
        QByteArray value;
        if (!named && ValueOf(line, "Name", value)) {
            named = true;
            name = value;
        }
        if (ValueOf(line, "Hidden", value)) {
            hidden = value.trimmed() == "true";
        }
    }
    if (hidden) {
        return {};
    }
    name.replace('\t', ' ');
    QString shown = QString::fromUtf8(Unescaped(name));
    if (shown.isEmpty()) {
        shown = fileName.endsWith(kSuffix) ? fileName.chopped(kSuffix.size()) : fileName;
        shown.replace(u'\n', u' ');
    }
    return shown;
}

std::vector<AutostartEntries::Entry> AutostartEntries::Of(const SpecialFolders& folders) {
    std::vector<Entry> entries;
    const FileItem config = folders.ConfigHome();
    if (!config) {
        return entries;
    }
    const QString folder = config.Child(QStringLiteral("autostart")).NativePath();
    const QString realHome = RealLocation::OfFolder(folders.home.NativePath());
    // A configuration folder of the home's own that leads out of the home is not the home's.
    if (config == folders.home.Child(QStringLiteral(".config")) &&
        !RealLocation::IsInside(RealLocation::OfFolder(folder), realHome)) {
        return entries;
    }
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden,
                                               QDir::Unsorted);
    // As the shell's "*.desktop": no hidden names, the suffix as it is written, in byte order.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return QFile::encodeName(a) < QFile::encodeName(b);
    });
    for (const QString& name : names) {
        if (name.startsWith(u'.') || !name.endsWith(kSuffix)) {
            continue;
        }
        const QString path = folder + u'/' + name;
        const FileIdentity identity = FileIdentity::Of(path);
        QByteArray contents;
        if (!identity.known || !ReadEntry(path, folders, contents)) {
            continue;
        }
        const QString shown = NameOf(contents, name);
        if (!shown.isEmpty()) {
            entries.push_back({path, shown, identity});
        }
    }
    return entries;
}
