// SPDX-License-Identifier: GPL-3.0-or-later
#include "extensions/CFirefoxExtCollection.h"

#include "extensions/CFirefoxExtension.h"
#include "extensions/ExtensionSupport.h"
#include "platform/Console.h"
#include "platform/Events.h"
#include "platform/Text.h"

void CFirefoxExtCollection::AddMozillaExtensionsFolder(const FileItem& library,
                                                       QList<FileItem>& foldersToWalk) {
    try {
        if (!library.IsNull()) {
            const FileItem folder(library.NativePath() +
                                  QStringLiteral("/Application Support/Mozilla/Extensions/"
                                                 "{ec8030f7-c20a-464f-9b0e-13a3a9e97384}/"));
            if (folder.Exists()) {
                foldersToWalk.append(folder);
            }
        }
    } catch (const std::exception& error) {
        Console::Write(ExtensionSupport::RaisedIn(
            error, QStringLiteral("CFirefoxExtCollection.Constructor.1")));
        throw;
    }
}

void CFirefoxExtCollection::AddDefaultProfileExtensionsFolder(const FileItem& library,
                                                              QList<FileItem>& foldersToWalk) {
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
                            foldersToWalk.append(extensions);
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

void CFirefoxExtCollection::ListExtensionsIn(const QList<FileItem>& foldersToWalk) {
    try {
        for (const FileItem& folder : foldersToWalk) {
            const int count = folder.Count();
            for (int i = 1; i <= count; ++i) {
                const FileItem item = folder.Item(i);
                if (!ShouldFileBeIgnored(item)) {
                    auto extension = std::make_shared<CFirefoxExtension>(item, pFolders);
                    extension->SetBrowser(QStringLiteral("Firefox"));
                    pExtensionList.push_back(std::move(extension));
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
    QList<FileItem> foldersToWalk;
    const FileItem library = pFolders.userLibrary;
    AddMozillaExtensionsFolder(library, foldersToWalk);
    AddDefaultProfileExtensionsFolder(library, foldersToWalk);
    ListExtensionsIn(foldersToWalk);
}
