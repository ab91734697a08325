// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileIdentity.h"
#include "platform/FileItem.h"
#include "removal/CAdwareRemovalAction.h"
#include "removal/FindingContext.h"

// A file or folder named by a signature item, placed in the home, a Firefox profile or at a full
// path, optionally only when its content matches a pattern.
class CAdwareFileRemovalAction : public CAdwareRemovalAction {
public:
    // `firefoxProfile`: the profile folder an item "relativeTo ffprofile" is placed in (the scan
    // makes one finding per profile); without it such an item names nothing.
    CAdwareFileRemovalAction(const FindingContext& context, const QString& adwareName,
                             const QString& path, const QString& relativeTo,
                             const QString& havingContent,
                             const FileItem& firefoxProfile = FileItem());

    Kind kind() const override { return Kind::File; }

    bool Exists() const override { return static_cast<bool>(pAdwareFile); }
    QString Description() const override;
    // In order: the launchd safeguard (checklaunchd), unloading (unload), stopping a user unit
    // of the running user's home, quitting (quit), the restart (restart), then the move.
    std::vector<RemovalStep> Steps() const override;

    bool FileContainsPattern(const FileItem& file, const QString& pattern);

    FileItem AdwareFile() const { return pAdwareFile; }

protected:
    FileItem pAdwareFile;
    // What the path named when the scan found it; only that is ever moved.
    FileIdentity pAdwareIdentity;
    // The user unit the file is, when it lies in the running user's own unit folder.
    QString pUserUnit;
};
