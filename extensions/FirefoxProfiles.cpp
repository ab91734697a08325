// SPDX-License-Identifier: GPL-3.0-or-later
#include "extensions/FirefoxProfiles.h"

#include "extensions/ExtensionSupport.h"

#include "platform/RealLocation.h"
#include "platform/RegularFile.h"
#include "platform/Text.h"

#include <QDir>
#include <QSet>

namespace {
// The raw text after "Path=" and "IsRelative=" in one profile section; an empty isRelative means
// the key was absent.
struct IniProfile {
    QString path;
    QString isRelative;
};

FileItem ProfileFolder(const IniProfile& profile, const FileItem& firefoxFolder,
                       const SpecialFolders& folders) {
    const QString path = profile.path.trimmed();
    if (path.isEmpty()) {
        return {};
    }
    // Without "IsRelative" a path is taken as it is written: absolute when it starts at the root.
    const bool relative = profile.isRelative.isEmpty() ? !path.startsWith(u'/')
                                                       : profile.isRelative.trimmed() != u"0";
    if (relative) {
        return FileItem(QDir::cleanPath(firefoxFolder.NativePath() + u'/' + path));
    }
    // An absolute profile lies on the disk being scanned, which may be mounted elsewhere.
    return folders.OnSystem(QDir::cleanPath(path));
}
} // namespace

FileItem FirefoxProfiles::FirefoxFolder(const SpecialFolders& folders) {
    // With no user Library there is no Mac Firefox folder, and a null item is returned.
    if (folders.userLibrary.IsNull()) {
        return {};
    }
    return FileItem(folders.userLibrary.NativePath() +
                    QStringLiteral("/Application Support/Firefox"));
}

QList<FileItem> FirefoxProfiles::FromProfilesIni(const QByteArray& ini,
                                                 const FileItem& firefoxFolder,
                                                 const SpecialFolders& folders) {
    QList<IniProfile> profiles;
    bool inProfile = false;
    // Lines are split at '\n' and trimmed, so a "\r\n" file reads the same. Each "[Profile…]"
    // header opens a new entry. Keys in other sections are ignored, and a repeated key in one
    // section keeps its last value.
    for (const QByteArray& rawLine : ini.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            inProfile = Text::StartsWith(line.mid(1), QStringLiteral("Profile"));
            if (inProfile) {
                profiles.append(IniProfile{});
            }
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // Skips lines with no '=' (index -1) and lines whose key is empty (index 0).
        if (!inProfile || equals <= 0) {
            continue;
        }
        const QString key = line.left(equals).trimmed();
        if (Text::Same(key, QStringLiteral("Path"))) {
            profiles.last().path = line.mid(equals + 1);
        } else if (Text::Same(key, QStringLiteral("IsRelative"))) {
            profiles.last().isRelative = line.mid(equals + 1);
        }
    }
    QList<FileItem> result;
    for (const IniProfile& profile : profiles) {
        const FileItem folder = ProfileFolder(profile, firefoxFolder, folders);
        // A profile whose Path is blank gives a null item and is dropped.
        if (folder) {
            result.append(folder);
        }
    }
    return result;
}

QList<FileItem> FirefoxProfiles::FirefoxFolders(const SpecialFolders& folders) {
    QList<FileItem> candidates = {FirefoxFolder(folders)};
    if (folders.home) {
        const FileItem config = folders.ConfigHome();
        if (config) {
            candidates << config.Child(QStringLiteral("mozilla/firefox"));
        }
        for (const char* relative :
             {".mozilla/firefox", "snap/firefox/common/.mozilla/firefox",
              ".var/app/org.mozilla.firefox/.mozilla/firefox"}) {
            candidates << folders.home.Child(QLatin1String(relative));
        }
    }
    QList<FileItem> found;
    QSet<QString> seen;
    // Candidates are kept by real location, so a link reaching the same folder as an earlier one
    // adds nothing and the first form seen is kept. Missing folders, and those whose location
    // cannot be resolved, are left out.
    for (const FileItem& candidate : candidates) {
        const QString real = RealLocation::OfFolder(candidate.NativePath());
        if (candidate.IsFolder() && !real.isEmpty() && !seen.contains(real)) {
            seen.insert(real);
            found << candidate;
        }
    }
    return found;
}

namespace {
// The folders of one Firefox folder that may be profiles: profiles.ini's, then the unlisted ones.
QList<FileItem> Candidates(const FileItem& firefox, const SpecialFolders& folders) {
    QList<FileItem> candidates;
    QByteArray ini;
    QString error;
    const FileItem iniFile = firefox.Child(QStringLiteral("profiles.ini"));
    // When profiles.ini is missing, unreadable or over the size cap, only the folder scans below
    // supply candidates.
    if (iniFile.Exists() &&
        RegularFile::ReadWhole(iniFile.NativePath(), RegularFile::kSmallFileCap, ini, error)) {
        candidates = FirefoxProfiles::FromProfilesIni(ini, firefox, folders);
    }
    const FileItem profilesFolder = firefox.Child(QStringLiteral("Profiles"));
    // Items are numbered from 1. Every item under "Profiles" is taken here, and List decides which
    // ones count.
    const int count = profilesFolder.IsFolder() ? profilesFolder.Count() : 0;
    for (int i = 1; i <= count; ++i) {
        candidates.append(profilesFolder.Item(i));
    }
    const int besideCount = ExtensionSupport::CanList(firefox) ? firefox.Count() : 0;
    for (int i = 1; i <= besideCount; ++i) {
        const FileItem item = firefox.Item(i);
        if (item.IsFolder() && item.Child(QStringLiteral("prefs.js")).Exists()) {
            candidates.append(item);
        }
    }
    return candidates;
}
} // namespace

// The same folder may come from profiles.ini, a scan and another Firefox folder, and only its
// first appearance is kept. Without a configuration folder, only the home admits profiles.
QList<FileItem> FirefoxProfiles::List(const SpecialFolders& folders) {
    const QString realHome = RealLocation::OfFolder(folders.home.NativePath());
    // $XDG_CONFIG_HOME is the person's own, like the home, wherever they put it.
    const QString realConfig = RealLocation::OfFolder(folders.ConfigHome().NativePath());
    QList<FileItem> profiles;
    QSet<QString> seen;
    for (const FileItem& firefox : FirefoxFolders(folders)) {
        for (const FileItem& candidate : Candidates(firefox, folders)) {
            const QString real = RealLocation::OfFolder(candidate.NativePath());
            if (!real.isEmpty() && !seen.contains(real) &&
                (RealLocation::IsInside(real, realHome) ||
                 (!realConfig.isEmpty() && RealLocation::IsInside(real, realConfig)))) {
                seen.insert(real);
                profiles.append(candidate);
            }
        }
    }
    return profiles;
}
