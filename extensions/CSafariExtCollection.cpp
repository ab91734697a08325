// SPDX-License-Identifier: GPL-3.0-or-later
#include "extensions/CSafariExtCollection.h"

#include "extensions/CSafariAppExtension.h"
#include "extensions/CSafariExtension.h"
#include "extensions/ExtensionSupport.h"
#include "platform/Console.h"
#include "platform/Events.h"
#include "platform/PropertyList.h"
#include "platform/RealLocation.h"
#include "platform/RegularFile.h"
#include "platform/Text.h"

#include <QRegularExpression>
#include <QSet>
#include <QVariantMap>
#include <optional>

namespace {
// Safari's own lists of the app extensions and web extensions it runs, in the user's Library.
const char* const kExtensionLists[] = {
    "/Containers/com.apple.Safari/Data/Library/Safari/AppExtensions/Extensions.plist",
    "/Containers/com.apple.Safari/Data/Library/Safari/WebExtensions/Extensions.plist",
};

// Nothing comes back for a null, missing, unreadable or over-cap file, and for a property list
// whose top is not a dictionary (an array, say), so callers only ever see a map.
std::optional<QVariantMap> ReadPropertyList(const FileItem& file) {
    QByteArray bytes;
    QString error;
    if (file.IsNull() || !file.Exists() ||
        !RegularFile::ReadWhole(file.NativePath(), RegularFile::kSmallFileCap, bytes, error)) {
        return std::nullopt;
    }
    const auto plist = PropertyList::Parse(bytes);
    if (!plist || plist->typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    return plist->toMap();
}

// One ".appex" found on disk, kept with the application that holds it and its identifier, to be
// matched against the identifiers Safari lists.
struct AppExtensionBundle {
    FileItem appex;
    FileItem application;
    QString identifier;
};

// Every ".appex" in the Contents/PlugIns folder of the applications directly inside `folder`,
// with its CFBundleIdentifier.
void CollectBundles(const FileItem& folder, QList<AppExtensionBundle>& bundles) {
    if (folder.IsNull() || !folder.IsFolder()) {
        return;
    }
    const int count = folder.Count();
    // FileItem's items are numbered from 1, so the loop runs from 1 to Count().
    for (int i = 1; i <= count; ++i) {
        const FileItem application = folder.Item(i);
        if (!Text::EndsWith(application.Name(), QStringLiteral(".app")) ||
            !application.IsFolder()) {
            continue;
        }
        const FileItem plugIns =
            application.Child(QStringLiteral("Contents")).Child(QStringLiteral("PlugIns"));
        // An application with no Contents/PlugIns folder gives a count of 0 and adds nothing.
        const int plugInCount = plugIns.IsFolder() ? plugIns.Count() : 0;
        for (int j = 1; j <= plugInCount; ++j) {
            const FileItem appex = plugIns.Item(j);
            if (!Text::EndsWith(appex.Name(), QStringLiteral(".appex")) || !appex.IsFolder()) {
                continue;
            }
            const auto info = ReadPropertyList(
                appex.Child(QStringLiteral("Contents")).Child(QStringLiteral("Info.plist")));
            const QString identifier =
                info ? info->value(QStringLiteral("CFBundleIdentifier")).toString() : QString();
            // A bundle without a CFBundleIdentifier can never match a listed identifier, so it is
            // dropped here.
            if (!identifier.isEmpty()) {
                bundles.append({appex, application, identifier});
            }
        }
        // Events are pumped once per application examined, not once per bundle.
        PumpEvents();
    }
}
} // namespace

QStringList CSafariExtCollection::AppExtensionIdentifiers(const QByteArray& plist) {
    const auto parsed = PropertyList::Parse(plist);
    if (!parsed || parsed->typeId() != QMetaType::QVariantMap) {
        return {};
    }
    // "com.example.app.Extension (ABCDE12345)": the identifier, then the team in parentheses.
    static const QRegularExpression team(QStringLiteral("\\s*\\([^()]*\\)$"));
    QStringList identifiers;
    // QVariantMap keeps its keys sorted, so the identifiers come in key order, not in the file's
    // order.
    for (const QString& key : parsed->toMap().keys()) {
        const QString identifier = QString(key).remove(team).trimmed();
        if (!identifier.isEmpty()) {
            identifiers << identifier;
        }
    }
    return identifiers;
}

QStringList CSafariExtCollection::ListedAppExtensionIdentifiers() const {
    QStringList identifiers;
    // With no user Library there is no list to read, and AddAppExtensions then adds nothing.
    if (pFolders.userLibrary.IsNull()) {
        return identifiers;
    }
    for (const char* list : kExtensionLists) {
        QByteArray bytes;
        QString error;
        const FileItem file(pFolders.userLibrary.NativePath() + QLatin1String(list));
        // A missing or unreadable list is skipped; the other list is still read.
        if (!file.Exists() ||
            !RegularFile::ReadWhole(file.NativePath(), RegularFile::kSmallFileCap, bytes, error)) {
            continue;
        }
        for (const QString& identifier : AppExtensionIdentifiers(bytes)) {
            // Duplicates are dropped without regard to case, keeping the first spelling: "com.a.X"
            // from the app list and "com.a.x" from the web list give one entry.
            if (!identifiers.contains(identifier, Qt::CaseInsensitive)) {
                identifiers << identifier;
            }
        }
    }
    return identifiers;
}

void CSafariExtCollection::AddAppExtensions() {
    try {
        const QStringList identifiers = ListedAppExtensionIdentifiers();
        // Returning here spares the walk of both Applications folders when Safari lists nothing.
        if (identifiers.isEmpty()) {
            return;
        }
        QList<AppExtensionBundle> bundles;
        // The machine's Applications folder is walked first, then the user's, so bundles come in
        // that order.
        CollectBundles(pFolders.applications, bundles);
        if (!pFolders.home.IsNull()) {
            CollectBundles(pFolders.home.Child(QStringLiteral("Applications")), bundles);
        }
        QSet<QString> taken;
        // The identifier loop is outside, so extensions are listed in identifier order, and one
        // identifier may add several bundles, such as copies of an application in both folders.
        for (const QString& identifier : identifiers) {
            for (const AppExtensionBundle& bundle : bundles) {
                // Bundles are told apart by their resolved folder, so the same ".appex" reached by
                // two paths is listed once.
                const QString real = RealLocation::OfFolder(bundle.appex.NativePath());
                if (Text::Same(bundle.identifier, identifier) && !taken.contains(real)) {
                    taken.insert(real);
                    auto extension = std::make_shared<CSafariAppExtension>(
                        bundle.appex, bundle.application, pFolders);
                    // The id is the bundle's own spelling of the identifier, not the list's.
                    extension->SetId(bundle.identifier);
                    pExtensionList.push_back(std::move(extension));
                }
            }
        }
    } catch (const std::exception& error) {
        Console::Write(ExtensionSupport::RaisedIn(
            error, QStringLiteral("CSafariExtCollection.Constructor.2")));
    }
}

CSafariExtCollection::CSafariExtCollection(const SpecialFolders& folders)
    : CBrowserExtCollection(folders) {
    // AddArchives raises after logging, so an error there ends the constructor before any app
    // extension is looked for.
    AddArchives();
    AddAppExtensions();
}

void CSafariExtCollection::AddArchives() {
    FileItem extensionsFolder;
    try {
        if (!pFolders.userLibrary.IsNull()) {
            extensionsFolder = pFolders.userLibrary.Child(QStringLiteral("Safari"))
                                   .Child(QStringLiteral("Extensions"));
        }
    } catch (const std::exception& error) {
        Console::Write(
            ExtensionSupport::RaisedIn(error, QStringLiteral("CSafariExtCollection.Constructor")));
        // Raised again after logging, so the collection is not built.
        throw;
    }
    if (!extensionsFolder.Exists()) {
        return;
    }
    try {
        const int count = extensionsFolder.Count();
        // Items are numbered from 1.
        for (int i = 1; i <= count; ++i) {
            const FileItem item = extensionsFolder.Item(i);
            // CSafariExtension takes the base constructor, so the browser name is given here.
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
    // The suffix is checked first; only a ".safariextz" reaches the base class's rules.
    if (!Text::EndsWith(item.Name(), QStringLiteral(".safariextz"))) {
        return true;
    }
    return CBrowserExtCollection::ShouldFileBeIgnored(item);
}
