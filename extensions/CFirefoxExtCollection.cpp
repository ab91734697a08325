// SPDX-License-Identifier: GPL-3.0-or-later
#include "extensions/CFirefoxExtCollection.h"

#include "extensions/CFirefoxExtension.h"
#include "extensions/ExtensionSupport.h"
#include "extensions/FirefoxAddonNames.h"
#include "extensions/FirefoxProfiles.h"
#include "platform/Console.h"
#include "platform/Events.h"
#include "platform/RealLocation.h"
#include "platform/Text.h"

#include <QSet>

namespace {
std::shared_ptr<FirefoxAddonNames> NamesOf(const FileItem& profile) {
    return std::make_shared<FirefoxAddonNames>(profile);
}
} // namespace

void CFirefoxExtCollection::AddMozillaExtensionsFolder(const FileItem& library,
                                                       QList<Place>& foldersToWalk) {
    try {
        if (!library.IsNull()) {
            const FileItem folder(library.NativePath() +
                                  QStringLiteral("/Application Support/Mozilla/Extensions/"
                                                 "{ec8030f7-c20a-464f-9b0e-13a3a9e97384}/"));
            if (folder.Exists()) {
                foldersToWalk.append({folder, nullptr});
            }
        }
    } catch (const std::exception& error) {
        Console::Write(ExtensionSupport::RaisedIn(
            error, QStringLiteral("CFirefoxExtCollection.Constructor.1")));
        throw;
    }
}

void CFirefoxExtCollection::AddDefaultProfileExtensionsFolder(const FileItem& library,
                                                              QList<Place>& foldersToWalk) {
    try {
        if (!library.IsNull()) {
            const FileItem profiles(library.NativePath() +
                                    QStringLiteral("/Application Support/Firefox/Profiles/"));
            if (profiles.Exists()) {
                const int count = profiles.Count();
                for (int i = 1; i <= count; ++i) {
                    const FileItem profile = profiles.Item(i);
                    if (Text::EndsWith(profile.Name(), QStringLiteral(".default"))) {
                        const FileItem extensions = profile.Child(QStringLiteral("extensions"));
                        if (extensions.Exists()) {
                            foldersToWalk.append({extensions, NamesOf(profile)});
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

void CFirefoxExtCollection::AddOtherProfilesExtensionsFolders(QList<Place>& foldersToWalk) const {
    try {
        QSet<QString> taken;
        for (const Place& place : foldersToWalk) {
            taken.insert(RealLocation::OfFolder(place.folder.NativePath()));
        }
        for (const FileItem& profile : FirefoxProfiles::List(pFolders)) {
            const FileItem extensions = profile.Child(QStringLiteral("extensions"));
            const QString real = RealLocation::OfFolder(extensions.NativePath());
            if (!real.isEmpty() && !taken.contains(real)) {
                taken.insert(real);
                foldersToWalk.append({extensions, NamesOf(profile)});
            }
            PumpEvents();
        }
    } catch (const std::exception& error) {
        // The other profiles add to what the default one gives; the scan goes on without them.
        Console::Write(ExtensionSupport::RaisedIn(
            error, QStringLiteral("CFirefoxExtCollection.Constructor.3")));
    }
}

void CFirefoxExtCollection::ListExtensionsIn(const QList<Place>& foldersToWalk) {
    try {
        for (const auto& [folder, addonNames] : foldersToWalk) {
            const int count = folder.Count();
            for (int i = 1; i <= count; ++i) {
                const FileItem item = folder.Item(i);
                if (!ShouldFileBeIgnored(item)) {
                    pExtensionList.push_back(
                        std::make_shared<CFirefoxExtension>(item, pFolders, addonNames));
                }
                PumpEvents();
            }
        }
    } catch (const std::exception& error) {
        // The extensions listed so far stay listed.
        Console::Write(RuntimeExceptionExtensions::ErrorLine(
            error, QStringLiteral("CFirefoxExtCollection.Constructor")));
    }
}

CFirefoxExtCollection::CFirefoxExtCollection(const SpecialFolders& folders)
    : CBrowserExtCollection(folders) {
    QList<Place> foldersToWalk;
    const FileItem library = pFolders.userLibrary;
    AddMozillaExtensionsFolder(library, foldersToWalk);
    AddDefaultProfileExtensionsFolder(library, foldersToWalk);
    AddOtherProfilesExtensionsFolders(foldersToWalk);
    ListExtensionsIn(foldersToWalk);
}
