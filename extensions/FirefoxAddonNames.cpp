// SPDX-License-Identifier: GPL-3.0-or-later
#include "extensions/FirefoxAddonNames.h"

#include "extensions/ExtensionSupport.h"
#include "platform/Console.h"
#include "platform/Text.h"

#include <QJsonArray>

using ExtensionSupport::Member;

// An empty id returns at once, without reading the profile's file. Otherwise the names are
// searched in file order, so when two entries share an id without regard to case, the first one's
// name is returned.
QString FirefoxAddonNames::NameOf(const QString& id) {
    if (id.isEmpty()) {
        return {};
    }
    Load();
    for (const auto& [addonId, name] : pNames) {
        if (Text::Same(addonId, id)) {
            return name;
        }
    }
    return {};
}

void FirefoxAddonNames::Load() {
    if (pLoaded) {
        return;
    }
    // The flag is set before the file is read, so a missing or unreadable file is tried only once
    // and later calls find the list empty.
    pLoaded = true;
    const FileItem file = pProfile.Child(QStringLiteral("extensions.json"));
    if (file.IsNull() || !file.Exists()) {
        return;
    }
    try {
        const QJsonObject root = ExtensionSupport::ReadJsonObject(file);
        // Member ignores case; a missing "addons" is undefined and gives an empty array, hence no
        // names.
        for (const QJsonValue addon : Member(root, QStringLiteral("addons")).toArray()) {
            const QJsonObject entry = addon.toObject();
            const QString id = Member(entry, QStringLiteral("id")).toString();
            const QString name = Member(Member(entry, QStringLiteral("defaultLocale")).toObject(),
                                        QStringLiteral("name"))
                                     .toString();
            if (!id.isEmpty() && !name.isEmpty()) {
                pNames.append({id, name});
            }
        }
    } catch (const std::exception& error) {
        // An error is logged, and the names appended before it stay usable.
        Console::Write(ExtensionSupport::RaisedIn(error, QStringLiteral("FirefoxAddonNames.Load")));
    }
}
