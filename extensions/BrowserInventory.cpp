// SPDX-License-Identifier: GPL-3.0-or-later
#include "extensions/BrowserInventory.h"

#include "extensions/BrowserPolicies.h"
#include "extensions/BrowserSettings.h"
#include "extensions/CChromeExtCollection.h"
#include "extensions/CChromeExtension.h"
#include "extensions/CFirefoxExtCollection.h"
#include "extensions/CSafariExtCollection.h"
#include "extensions/ExtensionSupport.h"
#include "platform/Console.h"
#include "platform/PropertyList.h"
#include "platform/RealLocation.h"
#include "platform/RegularFile.h"
#include "platform/Text.h"

#include <QDir>
#include <QJsonObject>
#include <iterator>
#include <optional>

namespace {
// The bytes of a settings or policy file that adware may have planted: a regular file, within
// the small-file cap; nothing when it is missing or cannot be read (the reader says why).
std::optional<QByteArray> ReadSettingsFile(const FileItem& file) {
    // A null item or a file that does not exist gives nothing without a warning. Only a file that
    // exists but cannot be read is reported.
    if (!file || !file.Exists()) {
        return std::nullopt;
    }
    QByteArray bytes;
    QString error;
    // A link in place of a browser's settings file is not the browser's: it is not followed.
    if (!RegularFile::ReadWhole(file.NativePath(), RegularFile::kSmallFileCap, bytes, error,
                                RegularFile::LastLink::Refused)) {
        // The path is passed through Text::EscapeControls before it is written to the console.
        Console::Write(QStringLiteral("Warning in BrowserInventory: %1 is not read: %2")
                           .arg(Text::EscapeControls(file.NativePath()), error));
        return std::nullopt;
    }
    return bytes;
}

// Parse errors are thrown as std::exception and caught here. The file is then skipped with a
// console line instead of the exception leaving the inventory's constructor.
std::optional<QJsonObject> ReadJson(const FileItem& file) {
    const auto bytes = ReadSettingsFile(file);
    if (!bytes) {
        return std::nullopt;
    }
    try {
        return ExtensionSupport::ParseJsonObject(*bytes, file.NativePath());
    } catch (const std::exception& error) {
        Console::Write(RuntimeExceptionExtensions::ErrorLine(
            error, QStringLiteral("BrowserInventory.ReadJson")));
        return std::nullopt;
    }
}

// Only a property list whose root is a dictionary is accepted. A root of any other type is treated
// like an unreadable file, but with no warning of its own.
std::optional<QVariantMap> ReadPlist(const FileItem& file) {
    const auto bytes = ReadSettingsFile(file);
    const auto plist = bytes ? PropertyList::Parse(*bytes) : std::nullopt;
    if (!plist || plist->typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    return plist->toMap();
}

// Whether a machine file or folder may be read: it really lies below the system root.
bool IsOnSystem(const FileItem& item, const SpecialFolders& folders) {
    // With no other system root, the real-location check is skipped and every item counts as on
    // the system.
    if (!folders.HasOtherSystemRoot()) {
        return true;
    }
    // A folder is resolved with OfFolder and a file with Of. Both are compared with the resolved
    // system root, so a link leading out of that root fails.
    const QString real = item.IsFolder() ? RealLocation::OfFolder(item.NativePath())
                                         : RealLocation::Of(item.NativePath());
    return RealLocation::IsInside(real, RealLocation::OfFolder(folders.systemRoot.NativePath()));
}

// Whether a file of a profile really lies inside the profile's folder.
bool IsInsideProfile(const FileItem& file, const FileItem& profile) {
    // Both sides are resolved first, so a settings file that is a link out of the profile folder
    // is not inside it.
    return RealLocation::IsInside(RealLocation::Of(file.NativePath()),
                                  RealLocation::OfFolder(profile.NativePath()));
}

// Keeps the order of `from` and appends after whatever `to` already holds.
template <typename Addresses>
void Append(std::vector<BrowserAddress>& to, const Addresses& from) {
    to.insert(to.end(), from.begin(), from.end());
}
} // namespace

// The order of these calls matters. The collections must exist before the profiles are read,
// because pChrome and pFirefox are dereferenced there. The Chromium profiles add their registered
// extensions to the collections before AddCollection lists them. Policies come last, so their
// forced entries follow every copy that has files in pExtensions.
BrowserInventory::BrowserInventory(const SpecialFolders& folders) : pFolders(folders) {
    ReadCollections();
    ReadSafari();
    ReadChromiumProfiles(*pChrome);
    for (const auto& collection : pChromiumFamily) {
        ReadChromiumProfiles(*collection);
    }
    ReadFirefoxProfiles();
    // Collections() fixes the order of pExtensions: Safari, Chrome, Firefox, then the rest of the
    // family.
    for (const auto& collection : Collections()) {
        AddCollection(collection);
    }
    ReadPolicies();
}

BrowserInventory::~BrowserInventory() = default;

void BrowserInventory::ReadCollections() {
    pSafari = std::make_shared<CSafariExtCollection>(pFolders);
    pChrome = std::make_shared<CChromeExtCollection>(pFolders);
    pFirefox = std::make_shared<CFirefoxExtCollection>(pFolders);
    // Google Chrome, the family's first, is pChrome.
    const auto& family = CChromeExtCollection::Family();
    // Starts at the second entry of Family, because the first already got pChrome above.
    for (auto browser = std::next(family.begin()); browser != family.end(); ++browser) {
        pChromiumFamily.push_back(std::make_shared<CChromeExtCollection>(pFolders, *browser));
    }
}

std::vector<std::shared_ptr<CBrowserExtCollection>> BrowserInventory::Collections() const {
    // Safari, Chrome and Firefox come first, then the rest of the family in Family order. Callers
    // iterate the collections in this order.
    std::vector<std::shared_ptr<CBrowserExtCollection>> collections = {pSafari, pChrome, pFirefox};
    collections.insert(collections.end(), pChromiumFamily.begin(), pChromiumFamily.end());
    return collections;
}

// A null collection, or a null extension at some index, adds nothing. Id, name and version stay
// empty in the entry, because its accessors read them through `extension`.
void BrowserInventory::AddCollection(const std::shared_ptr<CBrowserExtCollection>& collection) {
    if (!collection) {
        return;
    }
    const int count = collection->GetExtensionCount();
    for (int index = 0; index < count; ++index) {
        const auto extension = collection->GetExtension(index);
        if (!extension) {
            continue;
        }
        InventoryExtension entry;
        entry.browser = extension->GetBrowser();
        entry.profile = extension->GetProfile();
        entry.place = extension->GetFile().NativePath();
        entry.how = extension->GetInstallKind();
        entry.extension = extension;
        pExtensions.push_back(std::move(entry));
    }
}

// Both preference files are read in order, and their addresses are appended one after the other.
// The profile is recorded even when neither file could be read, with no addresses.
void BrowserInventory::ReadChromiumProfiles(CChromeExtCollection& collection) {
    for (const ChromiumProfile& profile : collection.Profiles()) {
        InventoryProfile entry{collection.Browser().name, profile.name, profile.folder, {}};
        for (const char* name : {"Preferences", "Secure Preferences"}) {
            const FileItem file = profile.folder.Child(QLatin1String(name));
            // Skips a preference file whose real location leaves the profile folder, for example a
            // link pointing elsewhere.
            if (!IsInsideProfile(file, profile.folder)) {
                continue;
            }
            const auto preferences = ReadJson(file);
            if (!preferences) {
                continue;
            }
            Append(entry.addresses, BrowserSettings::ChromeAddresses(*preferences, file.NativePath()));
            // Each registered extension is added to `collection` now, so the later AddCollection
            // pass turns it into an inventory entry.
            for (const RegisteredExtension& registered :
                 BrowserSettings::ChromeRegisteredExtensions(*preferences, file.NativePath())) {
                AddRegisteredExtension(collection, profile, registered);
            }
        }
        pProfiles.push_back(std::move(entry));
    }
}

void BrowserInventory::AddRegisteredExtension(CChromeExtCollection& collection,
                                              const ChromiumProfile& profile,
                                              const RegisteredExtension& registered) {
    // A path relative to the profile's "Extensions" is an extension listed there already.
    if (!QDir::isAbsolutePath(registered.path)) {
        // A relative path adds nothing and gives no warning.
        return;
    }
    // cleanPath collapses "." and ".." before the lookup, so "/a/b/../ext" becomes "/a/ext".
    const FileItem folder = pFolders.OnSystem(QDir::cleanPath(registered.path));
    const QString real = RealLocation::OfFolder(folder.NativePath());
    // An empty real location is refused. Otherwise the resolved folder must lie in the home or
    // below the system root.
    const bool allowed =
        !real.isEmpty() &&
        (RealLocation::IsInside(real, RealLocation::OfFolder(pFolders.home.NativePath())) ||
         IsOnSystem(folder, pFolders));
    // A place that is not allowed, or that is not a folder, only gets a warning. The id comes from
    // the preferences and is written as read.
    if (!allowed || !folder.IsFolder()) {
        Console::Write(QStringLiteral("Warning in BrowserInventory: the extension %1 of %2 lies "
                                      "in a folder that is not read: %3")
                           .arg(registered.id, Text::EscapeControls(profile.folder.NativePath()),
                                Text::EscapeControls(registered.path)));
        return;
    }
    // The new copy takes its id from the preferences rather than from its files, belongs to this
    // profile and counts as sideloaded.
    auto extension = std::make_shared<CChromeExtension>(folder, pFolders);
    extension->SetId(registered.id);
    extension->SetProfile(profile.name);
    extension->SetInstallKind(InstallKind::Sideloaded);
    collection.AddRegistered(extension);
}

// The browser name "Firefox" set here is what FirefoxProfileFolders filters on. The raw bytes of
// prefs.js and user.js go to FirefoxAddresses unparsed.
void BrowserInventory::ReadFirefoxProfiles() {
    for (const FileItem& profile : pFirefox->Profiles()) {
        InventoryProfile entry{QStringLiteral("Firefox"), profile.Name(), profile, {}};
        for (const char* name : {"prefs.js", "user.js"}) {
            const FileItem file = profile.Child(QLatin1String(name));
            if (!IsInsideProfile(file, profile)) {
                continue;
            }
            if (const auto bytes = ReadSettingsFile(file)) {
                Append(entry.addresses, BrowserSettings::FirefoxAddresses(*bytes, file.NativePath()));
            }
        }
        pProfiles.push_back(std::move(entry));
    }
}

// Without a user library there is no Safari profile at all. With one, the unnamed profile is
// recorded only when the Safari folder exists or one of the two preference lists is found.
void BrowserInventory::ReadSafari() {
    const FileItem library = pFolders.userLibrary;
    if (!library) {
        return;
    }
    InventoryProfile entry{QStringLiteral("Safari"), QString(), library.Child(QStringLiteral("Safari")),
                           {}};
    bool found = entry.folder.IsFolder();
    for (const char* relative :
         {"Preferences/com.apple.Safari.plist",
          "Containers/com.apple.Safari/Data/Library/Preferences/com.apple.Safari.plist"}) {
        const FileItem file = library.Child(QLatin1String(relative));
        // Only a preference list that really lies in the home counts. One that exists there but
        // cannot be parsed still marks Safari as found.
        if (!file.Exists() || !RealLocation::IsInside(RealLocation::Of(file.NativePath()),
                                                      RealLocation::OfFolder(pFolders.home.NativePath()))) {
            continue;
        }
        found = true;
        if (const auto preferences = ReadPlist(file)) {
            Append(entry.addresses, BrowserSettings::SafariAddresses(*preferences, file.NativePath()));
        }
    }
    if (found) {
        pProfiles.push_back(std::move(entry));
    }
}

void BrowserInventory::ReadPolicies() {
    // Every member of the family is read here, including Google Chrome, the first.
    std::vector<ChromiumBrowser> family(CChromeExtCollection::Family());
    for (const ChromiumBrowser& browser : family) {
        for (const FileItem& file : ChromiumPolicyFiles(browser)) {
            // The file's ending chooses the reader. A ".plist" is read as a property list;
            // anything else is read as JSON and turned into a variant map, so ChromePolicy sees
            // one form either way.
            const bool isPlist = Text::EndsWith(file.Name(), QStringLiteral(".plist"));
            std::optional<QVariantMap> policy;
            if (isPlist) {
                policy = ReadPlist(file);
            } else if (const auto json = ReadJson(file)) {
                policy = json->toVariantMap();
            }
            if (policy) {
                AddPolicy(browser.name, file,
                          BrowserPolicies::ChromePolicy(
                              *policy,
                              isPlist ? SettingSource::Format::ChromePolicyPlist
                                      : SettingSource::Format::ChromePolicyJson,
                              file.NativePath()));
            }
        }
    }
    // Firefox policy files are always JSON and go straight to FirefoxPolicy.
    for (const FileItem& file : FirefoxPolicyFiles()) {
        if (const auto json = ReadJson(file)) {
            AddPolicy(QStringLiteral("Firefox"), file,
                      BrowserPolicies::FirefoxPolicy(*json, file.NativePath()));
        }
    }
}

// The candidates are the ".json" files of the browser's managed and recommended policy folders. On
// the Mac they also include the machine-wide and per-user managed preference lists for the bundle
// id. A folder is only listed when it is a folder, below the system root and listable.
std::vector<FileItem> BrowserInventory::ChromiumPolicyFiles(const ChromiumBrowser& browser) const {
    std::vector<FileItem> candidates;
    if (!browser.policyFolder.isEmpty()) {
        for (const char* kind : {"/managed", "/recommended"}) {
            const FileItem folder = pFolders.MachineFolder(browser.policyFolder + QLatin1String(kind));
            if (!folder.IsFolder() || !IsOnSystem(folder, pFolders) ||
                !ExtensionSupport::CanList(folder)) {
                continue;
            }
            const int count = folder.Count();
            // Item is counted from 1, so the loop runs 1..Count inclusive.
            for (int index = 1; index <= count; ++index) {
                const FileItem file = folder.Item(index);
                if (Text::EndsWith(file.Name(), QStringLiteral(".json"))) {
                    candidates.push_back(file);
                }
            }
        }
    }
    if (!browser.bundleId.isEmpty() && pFolders.localLibrary) {
        const FileItem managed = pFolders.localLibrary.Child(QStringLiteral("Managed Preferences"));
        const QString plist = browser.bundleId + QStringLiteral(".plist");
        // For a bundle id "com.example.Browser", this is "Managed
        // Preferences/com.example.Browser.plist". The next candidate puts the same name under a
        // subfolder named after the home folder.
        candidates.push_back(managed.Child(plist));
        // The Mac names a user's managed preferences by the account, the home folder's name.
        if (pFolders.home) {
            candidates.push_back(managed.Child(pFolders.home.Name()).Child(plist));
        }
    }
    std::vector<FileItem> files;
    // Every candidate, including the ".json" files of a folder that already passed, must exist and
    // really lie below the system root. A file in a checked folder can still be a link leading
    // elsewhere.
    for (const FileItem& file : candidates) {
        if (file.Exists() && IsOnSystem(file, pFolders)) {
            files.push_back(file);
        }
    }
    return files;
}

std::vector<FileItem> BrowserInventory::FirefoxPolicyFiles() const {
    // Each path goes through MachineFolder, like the Chromium policy folders.
    std::vector<FileItem> candidates = {
        pFolders.MachineFolder(QStringLiteral("/etc/firefox/policies/policies.json")),
        pFolders.MachineFolder(QStringLiteral("/usr/lib/firefox-esr/distribution/policies.json")),
        pFolders.MachineFolder(QStringLiteral("/usr/lib/firefox/distribution/policies.json")),
    };
    // The bundle's policy file is only a candidate when the applications folder is known.
    if (pFolders.applications) {
        candidates.push_back(pFolders.applications.Child(
            QStringLiteral("Firefox.app/Contents/Resources/distribution/policies.json")));
    }
    std::vector<FileItem> files;
    for (const FileItem& file : candidates) {
        if (file.Exists() && IsOnSystem(file, pFolders)) {
            files.push_back(file);
        }
    }
    return files;
}

void BrowserInventory::AddPolicy(const QString& browser, const FileItem& file,
                                 const PolicySettings& settings) {
    // The policy's addresses are recorded once for the file. Each forced extension becomes its own
    // entry with no files, so its Id() and Name() return `id` and `url`.
    pPolicies.push_back({browser, file, settings.addresses});
    for (const ForcedExtension& forced : settings.extensions) {
        InventoryExtension entry;
        entry.browser = browser;
        entry.id = forced.id;
        entry.name = forced.url;
        entry.place = file.NativePath();
        entry.how = InstallKind::Policy;
        entry.policy = forced.source;
        // A line of a list is its own text; a member of an object is not compared.
        if (forced.source.index >= 0) {
            entry.policyEntry = forced.mode == u"install" ? forced.url
                                : forced.url.isEmpty() ? forced.id
                                                       : forced.id + u';' + forced.url;
        }
        pExtensions.push_back(std::move(entry));
    }
}

// The index is built on the first call and kept. pExtensions is filled only during construction,
// so the index stays complete. Calling Id() is what makes each extension read its id from its
// files.
void BrowserInventory::Index() const {
    if (pIndexed) {
        return;
    }
    pIndexed = true;
    for (size_t index = 0; index < pExtensions.size(); ++index) {
        // Ids are lower-cased as keys, so "ABC" and "abc" share one list. Each copy adds its own
        // index in inventory order.
        pById[pExtensions[index].Id().toLower()].push_back(index);
    }
}

// The pointers point into pExtensions and stay valid while the inventory lives. An unknown id
// gives an empty vector.
std::vector<const InventoryExtension*> BrowserInventory::WithId(const QString& id) const {
    Index();
    std::vector<const InventoryExtension*> copies;
    const auto found = pById.constFind(id.toLower());
    if (found != pById.constEnd()) {
        for (const size_t index : *found) {
            copies.push_back(&pExtensions[index]);
        }
    }
    return copies;
}

std::vector<FileItem> BrowserInventory::FirefoxProfileFolders() const {
    std::vector<FileItem> folders;
    for (const InventoryProfile& profile : pProfiles) {
        // Matches the browser name given by ReadFirefoxProfiles; Firefox policy entries are not in
        // pProfiles.
        if (profile.browser == u"Firefox") {
            folders.push_back(profile.folder);
        }
    }
    return folders;
}
