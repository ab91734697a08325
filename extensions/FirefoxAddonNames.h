// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileItem.h"

#include <QList>
#include <QPair>
#include <QString>

// The names that Firefox recorded for the add-ons of one profile, in the profile's
// "extensions.json" ("addons", each with its "id" and "defaultLocale"."name"). The file is read
// once, when a name is first asked for.
class FirefoxAddonNames {
public:
    explicit FirefoxAddonNames(const FileItem& profile) : pProfile(profile) {}

    // The recorded name of the add-on `id` (compared without regard to case); empty when the
    // profile lists no such add-on or its file cannot be read.
    QString NameOf(const QString& id);

private:
    void Load();

    FileItem pProfile;
    bool pLoaded = false;
    QList<QPair<QString, QString>> pNames; // id, name
};
