// SPDX-License-Identifier: GPL-3.0-or-later
#include "extensions/CChromeExtCollection.h"

#include "extensions/CChromeExtension.h"
#include "extensions/ExtensionSupport.h"
#include "platform/Console.h"
#include "platform/Events.h"
#include "platform/RealLocation.h"
#include "platform/Text.h"

#include <QSet>
#include <QStringList>

namespace {
// Extensions that Chrome itself ships (its web store, documents, payments and the like).
const QStringList& BuiltInExtensionIds() {
    // Built once on first call; ShouldFileBeIgnored compares each entry's name against every id
    // here with Text::Same, so an entry named by one of them never becomes an extension.
    static const QStringList ids = {
        QStringLiteral("aohghmighlieiainnegkcijnfilokake"),
        QStringLiteral("apdfllckaahabafndbhieahigkjlhalf"),
        QStringLiteral("bepbmhgboaologfdajaanbcjmnhjmhfn"),
        QStringLiteral("blpcfgokakmgnkcojhhkbfbldkacnbeo"),
        QStringLiteral("coobgpohoikkiipiblmjeljniedjpjpf"),
        QStringLiteral("nmmhkkegccagdldgiimedpiccmgmieda"),
        QStringLiteral("pjkljhegncpnkpknbcohdijeoejaedia"),
    };
    return ids;
}

// A folder named by a Library folder's path and a path below it; nil when there is no such
// Library folder, so that a missing home never turns into a path under the root.
FileItem FolderBelow(const FileItem& library, const QString& relative) {
    // Without this test, a null library's empty path plus "/Application Support/..." would name a
    // folder at the root of the disk.
    if (library.IsNull()) {
        return {};
    }
    return FileItem(library.NativePath() + relative);
}

QString DataFolderPath(const ChromiumBrowser& browser) {
    // For Google Chrome this gives "/Application Support/Google/Chrome/": the leading slash
    // because it is appended straight to a Library path, the trailing one so "External
    // Extensions/" can follow it.
    return QStringLiteral("/Application Support/") + browser.dataFolder + u'/';
}

// A profile is a folder of the data folder that holds the profile's "Preferences"; "Default" is
// one whatever it holds. The browser's own system and guest profiles are not the user's.
bool IsProfileFolder(const FileItem& item) {
    // The folder test comes first, and the system and guest profiles are turned away even when
    // they hold "Preferences".
    if (!item.IsFolder() || Text::Same(item.Name(), QStringLiteral("System Profile")) ||
        Text::Same(item.Name(), QStringLiteral("Guest Profile"))) {
        return false;
    }
    // "Default" passes without its "Preferences" being looked for.
    return Text::Same(item.Name(), QStringLiteral("Default")) ||
           item.Child(QStringLiteral("Preferences")).Exists();
}

// Whether a folder of the home may be read: it exists and really lies inside the home, so that a
// link planted on the way cannot make the scan (or a removal) reach the machine's own folders.
bool IsHomeFolder(const FileItem& folder, const SpecialFolders& folders) {
    if (!folder.IsFolder()) {
        return false;
    }
    // Both sides are resolved with RealLocation::OfFolder, so links are followed before the
    // comparison.
    return RealLocation::IsInside(RealLocation::OfFolder(folder.NativePath()),
                                  RealLocation::OfFolder(folders.home.NativePath()));
}

// The same for a machine folder, below the system root.
bool IsMachineFolder(const FileItem& folder, const SpecialFolders& folders) {
    if (!folder.IsFolder()) {
        return false;
    }
    // On the running system itself any existing folder passes; only a scan of another system root
    // demands that the folder resolve below that root.
    if (!folders.HasOtherSystemRoot()) {
        return true;
    }
    return RealLocation::IsInside(RealLocation::OfFolder(folder.NativePath()),
                                  RealLocation::OfFolder(folders.systemRoot.NativePath()));
}

InstallKind ExternalKind(const FileItem& entry) {
    // Used only for entries of an ExternalJson place: "x.crx" gives ExternalCrx, any other name,
    // "x.json" included, ExternalJson.
    return Text::EndsWith(entry.Name(), QStringLiteral(".crx")) ? InstallKind::ExternalCrx
                                                                 : InstallKind::ExternalJson;
}
} // namespace

const std::vector<ChromiumBrowser>& CChromeExtCollection::Family() {
    const QString config = QStringLiteral(".config/");
    // Each row follows ChromiumBrowser's member order (name, dataFolder, folderIsProfile,
    // linuxFolders, machineExtensionFolders, policyFolder, bundleId); the one-argument constructor
    // takes the first row as its default, and only Opera's data folder is its own profile.
    static const std::vector<ChromiumBrowser> family = {
        {QStringLiteral("Google Chrome"),
         QStringLiteral("Google/Chrome"),
         false,
         {config + QStringLiteral("google-chrome"), config + QStringLiteral("google-chrome-beta"),
          QStringLiteral(".var/app/com.google.Chrome/config/google-chrome")},
         {QStringLiteral("/usr/share/google-chrome/extensions"),
          QStringLiteral("/opt/google/chrome/extensions")},
         QStringLiteral("/etc/opt/chrome/policies"),
         QStringLiteral("com.google.Chrome")},
        {QStringLiteral("Chromium"),
         QStringLiteral("Chromium"),
         false,
         {config + QStringLiteral("chromium"), QStringLiteral("snap/chromium/common/chromium"),
          QStringLiteral(".var/app/org.chromium.Chromium/config/chromium")},
         {QStringLiteral("/usr/share/chromium/extensions")},
         QStringLiteral("/etc/chromium/policies"),
         QStringLiteral("org.chromium.Chromium")},
        {QStringLiteral("Brave Browser"),
         QStringLiteral("BraveSoftware/Brave-Browser"),
         false,
         {config + QStringLiteral("BraveSoftware/Brave-Browser"),
          QStringLiteral(".var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser")},
         {},
         QStringLiteral("/etc/brave/policies"),
         QStringLiteral("com.brave.Browser")},
        {QStringLiteral("Microsoft Edge"),
         QStringLiteral("Microsoft Edge"),
         false,
         {config + QStringLiteral("microsoft-edge"),
          QStringLiteral(".var/app/com.microsoft.Edge/config/microsoft-edge")},
         {},
         QStringLiteral("/etc/opt/edge/policies"),
         QStringLiteral("com.microsoft.Edge")},
        {QStringLiteral("Vivaldi"),
         QStringLiteral("Vivaldi"),
         false,
         {config + QStringLiteral("vivaldi")},
         {},
         QString(),
         QStringLiteral("com.vivaldi.Vivaldi")},
        {QStringLiteral("Arc"), QStringLiteral("Arc/User Data"), false, {}, {}, QString(),
         QStringLiteral("company.thebrowser.Browser")},
        {QStringLiteral("Yandex"), QStringLiteral("Yandex/YandexBrowser"), false, {}, {}, QString(),
         QStringLiteral("ru.yandex.desktop.yandex-browser")},
        {QStringLiteral("Opera"),
         QStringLiteral("com.operasoftware.Opera"),
         true,
         {config + QStringLiteral("opera")},
         {},
         QString(),
         QStringLiteral("com.operasoftware.Opera")},
    };
    return family;
}

// Family().front() is the Google Chrome row.
CChromeExtCollection::CChromeExtCollection(const SpecialFolders& folders)
    : CChromeExtCollection(folders, Family().front()) {}

CChromeExtCollection::CChromeExtCollection(const SpecialFolders& folders,
                                           const ChromiumBrowser& browser)
    : CBrowserExtCollection(folders), pBrowser(browser) {
    try {
        // The order matters: FindProfiles fills pProfiles, which PlacesToWalk reads, and its
        // places feed ListExtensionsIn.
        const QList<FileItem> dataFolders = DataFolders();
        // The machine Library's data folder counts when it merely exists; it is not checked with
        // IsMachineFolder here, since nothing is read from it.
        pBrowserFound = !dataFolders.isEmpty() ||
                        FolderBelow(pFolders.localLibrary, DataFolderPath(pBrowser)).Exists();
        FindProfiles(dataFolders);
        ListExtensionsIn(PlacesToWalk());
    } catch (const std::exception& error) {
        // The error is logged with its place and rethrown, so no half-built collection is
        // returned.
        Console::Write(RuntimeExceptionExtensions::ErrorLine(
            error, QStringLiteral("CChromeExtCollection.Constructor")));
        throw;
    }
}

QList<FileItem> CChromeExtCollection::DataFolders() const {
    // The user Library candidate comes first and the Linux ones follow in table order; this order
    // becomes the order of profiles and their extensions.
    QList<FileItem> candidates = {FolderBelow(pFolders.userLibrary, DataFolderPath(pBrowser))};
    const FileItem configHome = pFolders.ConfigHome();
    const QString config = QStringLiteral(".config/");
    for (const QString& folder : pBrowser.linuxFolders) {
        if (folder.startsWith(config)) {
            // ".config/google-chrome" becomes the configuration home's child "google-chrome", the
            // first 8 characters being cut; with no configuration home a null item is added.
            candidates << (configHome ? configHome.Child(folder.mid(config.size())) : FileItem());
        } else if (pFolders.home) {
            candidates << pFolders.home.Child(folder);
        }
    }
    QList<FileItem> found;
    QSet<QString> seen;
    for (const FileItem& candidate : candidates) {
        // Candidates are told apart by their resolved path: a folder and a link to it resolve
        // alike, so the one met first is kept and the other dropped.
        const QString real = RealLocation::OfFolder(candidate.NativePath());
        // $XDG_CONFIG_HOME may lie anywhere the person chose: it is theirs, like the home.
        const bool allowed = IsHomeFolder(candidate, pFolders) ||
                             (configHome && candidate.IsFolder() &&
                              RealLocation::IsInside(real, RealLocation::OfFolder(
                                                               configHome.NativePath())));
        if (allowed && !seen.contains(real)) {
            seen.insert(real);
            found << candidate;
        }
    }
    return found;
}

void CChromeExtCollection::FindProfiles(const QList<FileItem>& dataFolders) {
    for (const FileItem& data : dataFolders) {
        // The data folder itself is the only profile, named by that folder's name.
        if (pBrowser.folderIsProfile) {
            pProfiles.append({data.Name(), data});
            continue;
        }
        // An unlistable folder counts as empty; items are numbered from 1 to Count inclusive.
        const int count = ExtensionSupport::CanList(data) ? data.Count() : 0;
        for (int i = 1; i <= count; ++i) {
            const FileItem profile = data.Item(i);
            // A profile is read only where it really lies inside its data folder.
            if (IsProfileFolder(profile) &&
                RealLocation::IsInside(RealLocation::OfFolder(profile.NativePath()),
                                       RealLocation::OfFolder(data.NativePath()))) {
                pProfiles.append({profile.Name(), profile});
            }
            PumpEvents();
        }
    }
}

QList<CChromeExtCollection::Place> CChromeExtCollection::PlacesToWalk() const {
    QList<Place> places;
    for (const ChromiumProfile& profile : pProfiles) {
        // An "Extensions" folder whose real location lies outside its profile, as through a link,
        // is skipped.
        const FileItem extensions = profile.folder.Child(QStringLiteral("Extensions"));
        if (extensions.IsFolder() &&
            RealLocation::IsInside(RealLocation::OfFolder(extensions.NativePath()),
                                   RealLocation::OfFolder(profile.folder.NativePath()))) {
            places.append({extensions, profile.name, InstallKind::ProfileFolder});
        }
    }
    // For Google Chrome: "/Application Support/Google/Chrome/External Extensions/".
    const QString external = DataFolderPath(pBrowser) + QStringLiteral("External Extensions/");
    const FileItem userExternal = FolderBelow(pFolders.userLibrary, external);
    // ExternalJson here only marks the place; ListExtensionsIn settles each entry's kind with
    // ExternalKind, and the profile is empty.
    if (IsHomeFolder(userExternal, pFolders)) {
        places.append({userExternal, QString(), InstallKind::ExternalJson});
    }
    // The machine Library's "External Extensions" comes first, then the table's Linux folders
    // mapped by MachineFolder; each that passes IsMachineFolder gets the MachineFolder kind.
    QList<FileItem> machineFolders = {FolderBelow(pFolders.localLibrary, external)};
    for (const QString& folder : pBrowser.machineExtensionFolders) {
        machineFolders << pFolders.MachineFolder(folder);
    }
    for (const FileItem& folder : machineFolders) {
        if (IsMachineFolder(folder, pFolders)) {
            places.append({folder, QString(), InstallKind::MachineFolder});
        }
    }
    return places;
}

void CChromeExtCollection::ListExtensionsIn(const QList<Place>& places) {
    for (const Place& place : places) {
        const int count = ExtensionSupport::CanList(place.folder) ? place.folder.Count() : 0;
        for (int i = 1; i <= count; ++i) {
            const FileItem item = place.folder.Item(i);
            // Ignored entries get no extension object, but events are still pumped for them.
            if (!ShouldFileBeIgnored(item)) {
                auto extension = std::make_shared<CChromeExtension>(item, pFolders);
                extension->SetBrowser(pBrowser.name);
                extension->SetProfile(place.profile);
                // Only entries of an ExternalJson place are sorted by their name's suffix; the
                // others keep their place's kind.
                extension->SetInstallKind(place.kind == InstallKind::ExternalJson
                                              ? ExternalKind(item)
                                              : place.kind);
                // Extensions are listed place by place, each place's entries in their listing
                // order.
                pExtensionList.push_back(std::move(extension));
            }
            PumpEvents();
        }
    }
}

void CChromeExtCollection::AddRegistered(const std::shared_ptr<CBrowserExtension>& extension) {
    // A null pointer is dropped; only the browser is set, so the profile and install kind stay as
    // the caller left them.
    if (extension) {
        extension->SetBrowser(pBrowser.name);
        pExtensionList.push_back(extension);
    }
}

bool CChromeExtCollection::ShouldFileBeIgnored(const FileItem& item) const {
    // Null or missing entries go first, before any name is compared.
    if (item.IsNull() || !item.Exists()) {
        return true;
    }
    for (const QString& id : BuiltInExtensionIds()) {
        if (Text::Same(item.Name(), id)) {
            return true;
        }
    }
    // The browser's own staging folder inside a profile's "Extensions", never an extension.
    if (item.Name() == u"Temp" && item.IsFolder() && item.Parent().Name() == u"Extensions") {
        return true;
    }
    // Anything not decided above falls to the base class's rules.
    return CBrowserExtCollection::ShouldFileBeIgnored(item);
}
