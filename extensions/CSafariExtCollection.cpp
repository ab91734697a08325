// SPDX-License-Identifier: GPL-3.0-or-later
#include "extensions/CSafariExtCollection.h"

#include "extensions/CSafariExtension.h"
#include "extensions/ExtensionSupport.h"
#include "platform/Console.h"
#include "platform/Events.h"
#include "platform/Text.h"

CSafariExtCollection::CSafariExtCollection(const SpecialFolders& folders)
    : CBrowserExtCollection(folders) {
    FileItem extensionsFolder;
    try {
        if (!pFolders.userLibrary.IsNull()) {
            extensionsFolder = pFolders.userLibrary.Child(QStringLiteral("Safari"))
                                   .Child(QStringLiteral("Extensions"));
        }
    } catch (const std::exception& error) {
        Console::Write(
            ExtensionSupport::RaisedIn(error, QStringLiteral("CSafariExtCollection.Constructor")));
        throw;
    }
    if (!extensionsFolder.Exists()) {
        return;
    }
    try {
        const int count = extensionsFolder.Count();
        for (int i = 1; i <= count; ++i) {
            const FileItem item = extensionsFolder.Item(i);
            if (!ShouldFileBeIgnored(item)) {
                auto extension = std::make_shared<CSafariExtension>(item, pFolders);
                extension->SetBrowser(QStringLiteral("Safari"));
                pExtensionList.push_back(std::move(extension));
            }
            PumpEvents();
        }
    } catch (const std::exception& error) {
        Console::Write(RuntimeExceptionExtensions::ErrorLine(
            error, QStringLiteral("CSafariExtCollection.Constructor")));
        throw;
    }
}

bool CSafariExtCollection::ShouldFileBeIgnored(const FileItem& item) const {
    if (!Text::EndsWith(item.Name(), QStringLiteral(".safariextz"))) {
        return true;
    }
    return CBrowserExtCollection::ShouldFileBeIgnored(item);
}
