// SPDX-License-Identifier: GPL-3.0-or-later
#include "extensions/CChromeExtCollection.h"

#include "extensions/CChromeExtension.h"
#include "extensions/ExtensionSupport.h"
#include "platform/Console.h"
#include "platform/Events.h"
#include "platform/Text.h"

#include <QStringList>

namespace {
// Extensions that Chrome itself ships (its web store, documents, payments and the like).
const QStringList& BuiltInExtensionIds() {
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
    if (library.IsNull()) {
        return {};
    }
    return FileItem(library.NativePath() + relative);
}
} // namespace

CChromeExtCollection::CChromeExtCollection(const SpecialFolders& folders)
    : CBrowserExtCollection(folders) {
    try {
        const struct {
            FileItem library;
            QString relative;
        } stages[] = {
            {pFolders.userLibrary,
             QStringLiteral("/Application Support/Google/Chrome/Default/Extensions/")},
            {pFolders.userLibrary,
             QStringLiteral("/Application Support/Google/Chrome/External Extensions/")},
            {pFolders.localLibrary,
             QStringLiteral("/Application Support/Google/Chrome/External Extensions/")},
        };
        QList<FileItem> foldersToWalk;
        int stageNumber = 0;
        for (const auto& stage : stages) {
            ++stageNumber;
            try {
                const FileItem folder = FolderBelow(stage.library, stage.relative);
                if (folder.Exists()) {
                    foldersToWalk.append(folder);
                }
            } catch (const std::exception& error) {
                Console::Write(ExtensionSupport::RaisedIn(
                    error, QStringLiteral("CChromeExtCollection.Constructor.%1").arg(stageNumber)));
                throw;
            }
        }
        for (const FileItem& folder : foldersToWalk) {
            const int count = folder.Count();
            for (int i = 1; i <= count; ++i) {
                const FileItem item = folder.Item(i);
                if (!ShouldFileBeIgnored(item)) {
                    pExtensionList.push_back(std::make_shared<CChromeExtension>(item, pFolders));
                }
                PumpEvents();
            }
        }
    } catch (const std::exception& error) {
        Console::Write(RuntimeExceptionExtensions::ErrorLine(
            error, QStringLiteral("CChromeExtCollection.Constructor")));
        throw;
    }
}

bool CChromeExtCollection::ShouldFileBeIgnored(const FileItem& item) const {
    if (item.IsNull() || !item.Exists()) {
        return true;
    }
    for (const QString& id : BuiltInExtensionIds()) {
        if (Text::Same(item.Name(), id)) {
            return true;
        }
    }
    return CBrowserExtCollection::ShouldFileBeIgnored(item);
}
