// SPDX-License-Identifier: GPL-3.0-or-later
#include "watch/WatchPlaces.h"

#include "extensions/CChromeExtCollection.h"
#include "extensions/FirefoxProfiles.h"
#include "platform/PathGlob.h"
#include "platform/RealLocation.h"
#include "platform/Text.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace {
// The real folders a browser folder of the home may lie in: the home and the configuration
// folder, which the person may have put elsewhere.
using HomeRoots = QStringList;

// The folders directly inside `path`, links left out: a link could lead the watch anywhere. A
// browser folder that really lies outside the home (a link on the way) is not listed at all.
QStringList SubFolders(const QString& path, const HomeRoots& roots) {
    // Stays empty when the folder cannot be listed safely, so the caller then adds no profiles for
    // it.
    QStringList found;
    const QString real = RealLocation::OfFolder(path);
    // An empty root comes from a home or configuration folder that is not set, and is skipped so
    // it cannot match. The folder is listed only when its real location lies inside one of the
    // non-empty roots.
    if (real.isEmpty() || std::none_of(roots.cbegin(), roots.cend(), [&](const QString& root) {
            return !root.isEmpty() && RealLocation::IsInside(real, root);
        })) {
        return found;
    }
    // NoSymLinks leaves out linked folders. Hidden keeps folders whose names start with a dot.
    const QFileInfoList entries = QDir(path).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot |
                                                           QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
        found << entry.absoluteFilePath();
    }
    return found;
}

// An empty path, such as one built from a special folder that is not set, adds nothing. cleanPath
// normalises the path, for example "/a//b/" to "/a/b", so the prefix test in Inside can match it
// later.
void Add(std::vector<WatchPlace>& places, const QString& path, const QString& area, int depth = 0,
         bool files = false) {
    if (!path.isEmpty()) {
        places.push_back({QDir::cleanPath(path), area, depth, files});
    }
}

// A Chromium data folder: new profiles appear in it; each profile holds its extensions and the
// settings files its addresses are read from.
void AddChromiumData(std::vector<WatchPlace>& places, const QString& data, const HomeRoots& roots) {
    using WatchPlaces::kBrowsers;
    Add(places, data, kBrowsers);
    // A file here can be rewritten in place without changing the folder, so its regular files are
    // watched too.
    Add(places, data + QStringLiteral("/External Extensions"), kBrowsers, 0, true);
    for (const QString& profile : SubFolders(data, roots)) {
        Add(places, profile, kBrowsers);
        // Depth 2 covers the extension id folder and then its version folder.
        Add(places, profile + QStringLiteral("/Extensions"), kBrowsers, 2);
        // The settings files are places of their own, so a change to the file itself is seen.
        Add(places, profile + QStringLiteral("/Preferences"), kBrowsers);
        Add(places, profile + QStringLiteral("/Secure Preferences"), kBrowsers);
    }
}

void AddChromium(std::vector<WatchPlace>& places, const SpecialFolders& folders,
                 const HomeRoots& roots) {
    const QString config = QStringLiteral(".config/");
    for (const ChromiumBrowser& browser : CChromeExtCollection::Family()) {
        for (const QString& relative : browser.linuxFolders) {
            // A ".config/" path is moved onto the configuration folder, so ".config/chromium"
            // becomes ConfigHome/chromium. Without a configuration folder it falls to the home
            // branch as home/.config/chromium.
            if (relative.startsWith(config) && folders.ConfigHome()) {
                AddChromiumData(
                    places, folders.ConfigHome().Child(relative.mid(config.size())).NativePath(),
                    roots);
            } else if (folders.home) {
                AddChromiumData(places, folders.home.Child(relative).NativePath(), roots);
            }
        }
        // This is the macOS layout: Application Support followed by the browser's data folder,
        // looked up under both Library folders.
        const QString macData = QStringLiteral("Application Support/") + browser.dataFolder;
        if (folders.userLibrary) {
            AddChromiumData(places, folders.userLibrary.Child(macData).NativePath(), roots);
        }
        // Only the External Extensions folder is watched in the machine's Library, and its files
        // as well.
        if (folders.localLibrary) {
            Add(places,
                folders.localLibrary.Child(macData + QStringLiteral("/External Extensions"))
                    .NativePath(),
                WatchPlaces::kBrowsers, 0, true);
        }
        for (const QString& machine : browser.machineExtensionFolders) {
            Add(places, folders.MachineFolder(machine).NativePath(), WatchPlaces::kBrowsers, 0,
                true);
        }
        // The policy folder is watched one level down, with its files.
        if (!browser.policyFolder.isEmpty()) {
            Add(places, folders.MachineFolder(browser.policyFolder).NativePath(),
                WatchPlaces::kBrowsers, 1, true);
        }
    }
}

// A Firefox folder: profiles.ini and the profiles, each with its add-ons and preferences.
void AddFirefoxFolder(std::vector<WatchPlace>& places, const QString& firefox,
                      const HomeRoots& roots) {
    using WatchPlaces::kBrowsers;
    Add(places, firefox, kBrowsers);
    Add(places, firefox + QStringLiteral("/profiles.ini"), kBrowsers);
    Add(places, firefox + QStringLiteral("/Profiles"), kBrowsers);
    // Profiles may sit directly in the Firefox folder or under Profiles, so both listings are
    // joined. The first listing can include the Profiles folder itself.
    const QStringList profiles =
        SubFolders(firefox, roots) + SubFolders(firefox + QStringLiteral("/Profiles"), roots);
    for (const QString& profile : profiles) {
        Add(places, profile, kBrowsers);
        // Depth 1 watches each add-on folder inside the extensions folder.
        Add(places, profile + QStringLiteral("/extensions"), kBrowsers, 1);
        for (const char* file : {"prefs.js", "user.js", "extensions.json"}) {
            Add(places, profile + u'/' + QLatin1String(file), kBrowsers);
        }
    }
}

void AddFirefox(std::vector<WatchPlace>& places, const SpecialFolders& folders,
                const HomeRoots& roots) {
    AddFirefoxFolder(places, FirefoxProfiles::FirefoxFolder(folders).NativePath(), roots);
    if (folders.ConfigHome()) {
        AddFirefoxFolder(places,
                         folders.ConfigHome().Child(QStringLiteral("mozilla/firefox")).NativePath(),
                         roots);
    }
    if (folders.home) {
        // Each candidate is added even if it does not exist, since a watched path may appear
        // later.
        for (const char* relative : {".mozilla/firefox", "snap/firefox/common/.mozilla/firefox",
                                     ".var/app/org.mozilla.firefox/.mozilla/firefox"}) {
            AddFirefoxFolder(places, folders.home.Child(QLatin1String(relative)).NativePath(),
                             roots);
        }
    }
    Add(places, folders.MachineFolder(QStringLiteral("/etc/firefox/policies")).NativePath(),
        WatchPlaces::kBrowsers, 0, true);
    if (folders.userLibrary) {
        Add(places, folders.userLibrary.Child(QStringLiteral("Safari")).NativePath(),
            WatchPlaces::kBrowsers, 0, true);
    }
}

// Where programs start themselves: each folder is an area of its own, so a change checks the
// items of that folder alone.
void AddPersistence(std::vector<WatchPlace>& places, const SpecialFolders& folders) {
    // The machine's as the scan reads an absolute item: below the system root.
    for (const FileItem& library :
         {folders.userLibrary, folders.OnSystem(QStringLiteral("/Library"))}) {
        // A library that is not set on this system is skipped.
        if (library) {
            for (const char* name : {"LaunchAgents", "LaunchDaemons"}) {
                const QString path = library.Child(QLatin1String(name)).NativePath();
                // The area is the folder's own cleaned path, so AreaOf can match a path item below
                // it back to exactly this folder.
                Add(places, path, QDir::cleanPath(path), 0, true);
            }
        }
    }
    if (const FileItem config = folders.ConfigHome()) {
        const QString units = config.Child(QStringLiteral("systemd/user")).NativePath();
        // Depth 1 also watches the folders inside systemd/user, with their files.
        Add(places, units, QDir::cleanPath(units), 1, true);
        // Autostart entries belong to the login items area, not to a folder area of their own.
        Add(places, config.Child(QStringLiteral("autostart")).NativePath(),
            WatchPlaces::kLoginItems, 0, true);
    }
}

// Where a path item lies before its first wildcard, as the scan resolves it.
QString ItemBase(const pugi::xml_node& item, const SpecialFolders& folders) {
    const QString relativeTo = QString::fromUtf8(item.attribute("relativeTo").value());
    QString path = QString::fromUtf8(item.first_child().value()).trimmed();
    const bool glob =
        Text::Same(QString::fromUtf8(item.attribute("glob").value()), QStringLiteral("true"));
    if (glob && PathGlob::HasWildcards(path)) {
        QStringList literal;
        for (const QString& part : path.split(u'/')) {
            if (PathGlob::HasWildcards(part)) {
                break;
            }
            literal << part;
        }
        path = literal.join(u'/');
    }
    // A home-relative item needs the home folder; without one there is no base.
    if (Text::Same(relativeTo, QStringLiteral("home"))) {
        return folders.home ? QDir::cleanPath(folders.home.NativePath() + u'/' + path) : QString();
    }
    // An absolute item with no relativeTo is placed below the system root, as the scan reads it.
    // Any other relativeTo gives no base.
    if (relativeTo.isEmpty() && path.startsWith(u'/')) {
        return folders.OnSystem(path).NativePath();
    }
    return {};
}

bool Inside(const QString& path, const QString& folder) {
    // Appending '/' keeps "/a/LaunchAgentsX" from counting as inside "/a/LaunchAgents".
    return path == folder || path.startsWith(folder + u'/');
}
} // namespace

std::vector<WatchPlace> WatchPlaces::Of(const SpecialFolders& folders) {
    // The real roots are resolved once and shared by every SubFolders call.
    const HomeRoots roots{RealLocation::OfFolder(folders.home.NativePath()),
                          RealLocation::OfFolder(folders.ConfigHome().NativePath())};
    std::vector<WatchPlace> places;
    // Places are added in this order, and AreaOf returns the first place that holds an item.
    AddChromium(places, folders, roots);
    AddFirefox(places, folders, roots);
    AddPersistence(places, folders);
    return places;
}

QString WatchPlaces::AreaOf(const pugi::xml_node& item, const SpecialFolders& folders,
                            const std::vector<WatchPlace>& places) {
    const QString type = QString::fromUtf8(item.attribute("type").value());
    // These item types always concern browser data, whatever their contents.
    for (const char* browserKind : {"extName", "extContent", "extId", "browserUrl"}) {
        if (Text::Same(type, QLatin1String(browserKind))) {
            return kBrowsers;
        }
    }
    if (Text::Same(type, QStringLiteral("login"))) {
        return kLoginItems;
    }
    if (!Text::Same(type, QStringLiteral("path"))) {
        return {};
    }
    // Paths relative to a Firefox profile always belong to the browsers area.
    if (Text::Same(QString::fromUtf8(item.attribute("relativeTo").value()),
                   QStringLiteral("ffprofile"))) {
        return kBrowsers;
    }
    const QString base = ItemBase(item, folders);
    if (base.isEmpty()) {
        return {};
    }
    // Browser places are skipped, so a path item can only map to a persistence folder or to the
    // login items. The first holding place in list order wins.
    for (const WatchPlace& place : places) {
        if (place.area != kBrowsers && Inside(base, place.path)) {
            return place.area;
        }
    }
    return {};
}
