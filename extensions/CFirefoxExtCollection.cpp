// SPDX-License-Identifier: GPL-3.0-or-later
#include "extensions/CFirefoxExtCollection.h"

#include "extensions/CFirefoxExtension.h"
#include "extensions/ExtensionSupport.h"
#include "extensions/FirefoxAddonNames.h"
#include "extensions/FirefoxProfiles.h"
#include "platform/Console.h"
#include "platform/Events.h"
#include "platform/RealLocation.h"
#include "platform/RegularFile.h"
#include "platform/Text.h"

#include <QDir>
#include <QSet>

namespace {
// Firefox's application id: its add-on folders outside the profiles are named by it.
const QString kFirefoxId = QStringLiteral("{ec8030f7-c20a-464f-9b0e-13a3a9e97384}");

// One FirefoxAddonNames is built per profile folder and shared, through the Place, by every
// extension listed from that folder.
std::shared_ptr<FirefoxAddonNames> NamesOf(const FileItem& profile) {
    return std::make_shared<FirefoxAddonNames>(profile);
}

// Both paths are resolved to where they really lie, in folder form for folders, so a link leading
// out of the bounding folder fails the test even when its written path looks inside.
bool IsInsideFolder(const FileItem& item, const FileItem& folder) {
    const QString real = item.IsFolder() ? RealLocation::OfFolder(item.NativePath())
                                         : RealLocation::Of(item.NativePath());
    return RealLocation::IsInside(real, RealLocation::OfFolder(folder.NativePath()));
}
} // namespace

// Two candidates are checked: the Mac's folder under the user library and the Linux one under the
// home, each named by Firefox's id. A candidate is kept only if it exists and really lies inside
// the home. It is added as Sideloaded, with no add-on names and no profile. An error is logged
// under its place name and then rethrown, so it ends the constructor.
void CFirefoxExtCollection::AddMozillaExtensionsFolders(QList<Place>& foldersToWalk) const {
    try {
        QList<FileItem> candidates;
        if (!pFolders.userLibrary.IsNull()) {
            candidates << FileItem(pFolders.userLibrary.NativePath() +
                                   QStringLiteral("/Application Support/Mozilla/Extensions/") +
                                   kFirefoxId + u'/');
        }
        if (pFolders.home) {
            candidates << pFolders.home.Child(QStringLiteral(".mozilla/extensions/") + kFirefoxId);
        }
        for (const FileItem& folder : candidates) {
            if (folder.Exists() && IsInsideFolder(folder, pFolders.home)) {
                foldersToWalk.append({folder, nullptr, QString(), InstallKind::Sideloaded});
            }
        }
    } catch (const std::exception& error) {
        Console::Write(ExtensionSupport::RaisedIn(
            error, QStringLiteral("CFirefoxExtCollection.Constructor.1")));
        throw;
    }
}

// Only the first profile in listing order whose name ends in ".default" is used. The loop stops at
// that profile even when its "extensions" folder is missing or lies outside the library's parent,
// so a later ".default" profile is never tried here. Errors are logged and rethrown, as in the
// step before.
void CFirefoxExtCollection::AddDefaultProfileExtensionsFolder(const FileItem& library,
                                                              QList<Place>& foldersToWalk) {
    try {
        if (!library.IsNull()) {
            const FileItem profiles(library.NativePath() +
                                    QStringLiteral("/Application Support/Firefox/Profiles/"));
            if (profiles.Exists()) {
                const int count = profiles.Count();
                // Items are numbered from 1 to Count inclusive.
                for (int i = 1; i <= count; ++i) {
                    const FileItem profile = profiles.Item(i);
                    if (Text::EndsWith(profile.Name(), QStringLiteral(".default"))) {
                        const FileItem extensions = profile.Child(QStringLiteral("extensions"));
                        if (extensions.Exists() &&
                            IsInsideFolder(extensions, library.Parent())) {
                            foldersToWalk.append({extensions, NamesOf(profile), profile.Name(),
                                                  InstallKind::ProfileFolder});
                        }
                        break;
                    }
                }
            }
        }
    } catch (const std::exception& error) {
        Console::Write(ExtensionSupport::RaisedIn(
            error, QStringLiteral("CFirefoxExtCollection.Constructor.2")));
        throw;
    }
}

// The set starts with the real locations of the folders already chosen. A profile whose
// "extensions" folder is one of those, directly or through a link, is then not listed twice, and
// no folder is added twice within this step. pProfiles is filled here and is what Profiles()
// returns. Unlike the two steps before, an error here is logged and swallowed, and the profiles
// added so far stay in the list.
void CFirefoxExtCollection::AddOtherProfilesExtensionsFolders(QList<Place>& foldersToWalk) {
    try {
        QSet<QString> taken;
        for (const Place& place : foldersToWalk) {
            taken.insert(RealLocation::OfFolder(place.folder.NativePath()));
        }
        pProfiles = FirefoxProfiles::List(pFolders);
        for (const FileItem& profile : pProfiles) {
            const FileItem extensions = profile.Child(QStringLiteral("extensions"));
            // An empty real location is never added, because of the test below.
            const QString real = RealLocation::OfFolder(extensions.NativePath());
            // The profile's folders are read only where they really lie inside the profile.
            if (!real.isEmpty() && !taken.contains(real) &&
                RealLocation::IsInside(real, RealLocation::OfFolder(profile.NativePath()))) {
                taken.insert(real);
                foldersToWalk.append(
                    {extensions, NamesOf(profile), profile.Name(), InstallKind::ProfileFolder});
            }
            // Events are pumped once per profile here, and once per listed entry in
            // ListExtensionsIn.
            PumpEvents();
        }
    } catch (const std::exception& error) {
        // The other profiles add to what the default one gives; the scan goes on without them.
        Console::Write(ExtensionSupport::RaisedIn(
            error, QStringLiteral("CFirefoxExtCollection.Constructor.3")));
    }
}

// The candidates are the two Linux machine folders, the local library's Mozilla folder and the
// distribution folder inside the Firefox application. Each must be a folder. When the scanned
// system has a root other than the running one, each must also really lie inside that root. This
// step does not catch errors.
void CFirefoxExtCollection::AddMachineFolders(QList<Place>& foldersToWalk) const {
    QList<FileItem> candidates = {
        pFolders.MachineFolder(QStringLiteral("/usr/lib/mozilla/extensions/") + kFirefoxId),
        pFolders.MachineFolder(QStringLiteral("/usr/share/mozilla/extensions/") + kFirefoxId),
    };
    if (pFolders.localLibrary) {
        candidates << pFolders.localLibrary.Child(QStringLiteral("Application Support/Mozilla/"
                                                                 "Extensions/") +
                                                  kFirefoxId);
    }
    if (pFolders.applications) {
        candidates << pFolders.applications.Child(
            QStringLiteral("Firefox.app/Contents/Resources/distribution/extensions"));
    }
    for (const FileItem& folder : candidates) {
        if (folder.IsFolder() && (!pFolders.HasOtherSystemRoot() ||
                                  IsInsideFolder(folder, pFolders.systemRoot))) {
            foldersToWalk.append({folder, nullptr, QString(), InstallKind::MachineFolder});
        }
    }
}

// Returns a nil FileItem on any failure. With a nil result the caller lists the proxy file itself
// as an ordinary entry.
FileItem CFirefoxExtCollection::ProxyTarget(const FileItem& proxy, const Place& place) const {
    QByteArray text;
    QString error;
    if (!RegularFile::ReadWhole(proxy.NativePath(), 4096, text, error)) {
        return {};
    }
    // Only the first line counts, and trimming drops a trailing carriage return. For example,
    // "/home/u/dev/addon\r\nrest" gives "/home/u/dev/addon". Empty text gives an empty path, which
    // fails the absolute test below.
    const QString path = QString::fromUtf8(text.split('\n').value(0)).trimmed();
    if (!QDir::isAbsolutePath(path)) {
        return {};
    }
    // The folder lies on the scanned system; a machine folder's proxy stays below its root, a
    // profile's inside the home.
    const FileItem target = pFolders.OnSystem(QDir::cleanPath(path));
    const FileItem bound =
        place.kind == InstallKind::MachineFolder ? pFolders.systemRoot : pFolders.home;
    if (!target.IsFolder() || !IsInsideFolder(target, bound)) {
        Console::Write(QStringLiteral("Warning in CFirefoxExtCollection: the proxy file %1 names "
                                      "a folder that is not read: %2")
                           .arg(Text::EscapeControls(proxy.NativePath()),
                                Text::EscapeControls(path)));
        return {};
    }
    return target;
}

// Each entry that is not ignored becomes one CFirefoxExtension. A file not ending in ".xpi", whose
// name contains '@' or starts with '{', is read as a proxy. If its target resolves, the extension
// is built on the target folder and marked Sideloaded. Its id is then the proxy's name, and the
// proxy is kept as its proxy file. For example, a file "addon@x" holding a valid folder path lists
// that folder under the id "addon@x".
void CFirefoxExtCollection::ListExtensionsIn(const QList<Place>& foldersToWalk) {
    try {
        for (const Place& place : foldersToWalk) {
            // A folder that CanList rejects yields no entries and raises no error.
            const int count = ExtensionSupport::CanList(place.folder) ? place.folder.Count() : 0;
            for (int i = 1; i <= count; ++i) {
                const FileItem item = place.folder.Item(i);
                if (ShouldFileBeIgnored(item)) {
                    continue;
                }
                const bool isProxy = !item.IsFolder() &&
                                     !Text::EndsWith(item.Name(), QStringLiteral(".xpi")) &&
                                     (item.Name().contains(u'@') || item.Name().startsWith(u'{'));
                const FileItem target = isProxy ? ProxyTarget(item, place) : FileItem();
                auto extension = std::make_shared<CFirefoxExtension>(target ? target : item,
                                                                     pFolders, place.addonNames);
                extension->SetProfile(place.profile);
                extension->SetInstallKind(target ? InstallKind::Sideloaded : place.kind);
                if (target) {
                    extension->SetId(item.Name());
                    extension->SetProxyFile(item);
                }
                pExtensionList.push_back(std::move(extension));
                PumpEvents();
            }
        }
    } catch (const std::exception& error) {
        // The extensions listed so far stay listed.
        Console::Write(RuntimeExceptionExtensions::ErrorLine(
            error, QStringLiteral("CFirefoxExtCollection.Constructor")));
    }
}

// The steps run in this order because AddOtherProfilesExtensionsFolders skips folders already
// added by the first two steps. The order of the places is also the order in which extensions are
// listed. Errors in the first two steps leave the constructor; the later steps log theirs and go
// on.
CFirefoxExtCollection::CFirefoxExtCollection(const SpecialFolders& folders)
    : CBrowserExtCollection(folders) {
    QList<Place> foldersToWalk;
    AddMozillaExtensionsFolders(foldersToWalk);
    AddDefaultProfileExtensionsFolder(pFolders.userLibrary, foldersToWalk);
    AddOtherProfilesExtensionsFolders(foldersToWalk);
    AddMachineFolders(foldersToWalk);
    ListExtensionsIn(foldersToWalk);
}
