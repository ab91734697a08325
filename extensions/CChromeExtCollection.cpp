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

QString DataFolderPath(const ChromiumBrowser& browser) {
    return QStringLiteral("/Application Support/") + browser.dataFolder + u'/';
}

// A profile is a folder of the data folder that holds the profile's "Preferences"; "Default" is
// one whatever it holds. The browser's own system and guest profiles are not the user's.
bool IsProfileFolder(const FileItem& item) {
    if (!item.IsFolder() || Text::Same(item.Name(), QStringLiteral("System Profile")) ||
        Text::Same(item.Name(), QStringLiteral("Guest Profile"))) {
        return false;
    }
    return Text::Same(item.Name(), QStringLiteral("Default")) ||
           item.Child(QStringLiteral("Preferences")).Exists();
}
} // namespace

const std::vector<ChromiumBrowser>& CChromeExtCollection::Family() {
    static const std::vector<ChromiumBrowser> family = {
        {QStringLiteral("Google Chrome"), QStringLiteral("Google/Chrome"), false},
        {QStringLiteral("Chromium"), QStringLiteral("Chromium"), false},
        {QStringLiteral("Brave Browser"), QStringLiteral("BraveSoftware/Brave-Browser"), false},
        {QStringLiteral("Microsoft Edge"), QStringLiteral("Microsoft Edge"), false},
        {QStringLiteral("Vivaldi"), QStringLiteral("Vivaldi"), false},
        {QStringLiteral("Arc"), QStringLiteral("Arc/User Data"), false},
        {QStringLiteral("Yandex"), QStringLiteral("Yandex/YandexBrowser"), false},
        {QStringLiteral("Opera"), QStringLiteral("com.operasoftware.Opera"), true},
    };
    return family;
}

CChromeExtCollection::CChromeExtCollection(const SpecialFolders& folders)
    : CChromeExtCollection(folders, Family().front()) {}

CChromeExtCollection::CChromeExtCollection(const SpecialFolders& folders,
                                           const ChromiumBrowser& browser)
    : CBrowserExtCollection(folders), pBrowser(browser) {
    try {
        pBrowserFound = FolderBelow(pFolders.userLibrary, DataFolderPath(pBrowser)).Exists() ||
                        FolderBelow(pFolders.localLibrary, DataFolderPath(pBrowser)).Exists();
        ListExtensionsIn(FoldersToWalk());
    } catch (const std::exception& error) {
        Console::Write(RuntimeExceptionExtensions::ErrorLine(
            error, QStringLiteral("CChromeExtCollection.Constructor")));
        throw;
    }
}

QList<FileItem> CChromeExtCollection::ProfileExtensionFolders() const {
    const FileItem data = FolderBelow(pFolders.userLibrary, DataFolderPath(pBrowser));
    if (pBrowser.folderIsProfile) {
        return {data.Child(QStringLiteral("Extensions"))};
    }
    QList<FileItem> found;
    const int count = data.Count();
    for (int i = 1; i <= count; ++i) {
        const FileItem profile = data.Item(i);
        if (IsProfileFolder(profile)) {
            found.append(profile.Child(QStringLiteral("Extensions")));
        }
        PumpEvents();
    }
    return found;
}

QList<FileItem> CChromeExtCollection::StageFolders(int stage) const {
    const QString external = DataFolderPath(pBrowser) + QStringLiteral("External Extensions/");
    switch (stage) {
    case 1:
        return ProfileExtensionFolders();
    case 2:
        return {FolderBelow(pFolders.userLibrary, external)};
    default:
        return {FolderBelow(pFolders.localLibrary, external)};
    }
}

QList<FileItem> CChromeExtCollection::FoldersToWalk() const {
    QList<FileItem> foldersToWalk;
    for (int stage = 1; stage <= 3; ++stage) {
        try {
            for (const FileItem& folder : StageFolders(stage)) {
                if (folder.Exists()) {
                    foldersToWalk.append(folder);
                }
            }
        } catch (const std::exception& error) {
            Console::Write(ExtensionSupport::RaisedIn(
                error, QStringLiteral("CChromeExtCollection.Constructor.%1").arg(stage)));
            throw;
        }
    }
    return foldersToWalk;
}

void CChromeExtCollection::ListExtensionsIn(const QList<FileItem>& foldersToWalk) {
    for (const FileItem& folder : foldersToWalk) {
        const int count = folder.Count();
        for (int i = 1; i <= count; ++i) {
            const FileItem item = folder.Item(i);
            if (!ShouldFileBeIgnored(item)) {
                auto extension = std::make_shared<CChromeExtension>(item, pFolders);
                extension->SetBrowser(pBrowser.name);
                pExtensionList.push_back(std::move(extension));
            }
            PumpEvents();
        }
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
