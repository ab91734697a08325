// SPDX-License-Identifier: GPL-3.0-or-later
#include "extensions/CSafariAppExtension.h"

#include "extensions/ExtensionFiles.h"
#include "extensions/ExtensionSupport.h"
#include "platform/Console.h"
#include "platform/PropertyList.h"
#include "platform/Text.h"

#include <QVariantMap>

// The application's identity is taken here, once, so it records the application as it was when
// this extension was listed.
CSafariAppExtension::CSafariAppExtension(const FileItem& appex, const FileItem& application,
                                         const SpecialFolders& folders)
    : CBrowserExtension(appex, folders), pApplication(application),
      pApplicationIdentity(FileIdentity::Of(application.NativePath())) {
    SetBrowser(QStringLiteral("Safari"));
    SetInstallKind(InstallKind::Application);
}

QString CSafariAppExtension::GetName() {
    if (!pName.isEmpty()) {
        return pName;
    }
    // The folder's name is returned but never stored in pName, so every call that could not read a
    // name tries Info.plist again.
    const QString fallBackName = pExtFile.Name();
    try {
        const ExtensionFiles* files = Files();
        const auto bytes =
            files ? files->Read(QStringLiteral("Contents/Info.plist")) : std::nullopt;
        const auto plist = bytes ? PropertyList::Parse(*bytes) : std::nullopt;
        if (!plist) {
            return fallBackName;
        }
        const QVariantMap info = plist->toMap();
        // The version is read before the name keys are checked, so it is set even when neither
        // name is present.
        pVersion = info.value(QStringLiteral("CFBundleShortVersionString")).toString();
        // CFBundleDisplayName wins over CFBundleName; the first non-empty one is cached and
        // returned.
        for (const char* key : {"CFBundleDisplayName", "CFBundleName"}) {
            const QString name = info.value(QLatin1String(key)).toString();
            if (!name.isEmpty()) {
                pName = name;
                return pName;
            }
        }
        return fallBackName;
    } catch (const std::exception& error) {
        Console::Write(RuntimeExceptionExtensions::ErrorLine(
            error, QStringLiteral("CSafariAppExtension.GetName")));
        return fallBackName;
    }
}

QString CSafariAppExtension::GetHostApplicationName() const {
    const QString name = pApplication.Name();
    // "Notes.app" gives "Notes"; a name without the suffix is returned as it is.
    return Text::EndsWith(name, QStringLiteral(".app")) ? name.chopped(4) : name;
}

bool CSafariAppExtension::ContentsMatchPattern(const QString& pattern) {
    return FolderOrUnpackedArchiveContains(pattern, QStringLiteral("CSafariAppExtension"));
}
