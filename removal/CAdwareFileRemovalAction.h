// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileIdentity.h"
#include "removal/CAdwareRemovalAction.h"

// A file or folder named by a signature item, placed in the home, a Firefox profile or at a full
// path, optionally only when its content matches a pattern.
class CAdwareFileRemovalAction : public CAdwareRemovalAction {
public:
    // `firefoxProfile`: the profile folder an item "relativeTo ffprofile" is placed in (the scan
    // makes one finding per profile); without it such an item names nothing.
    CAdwareFileRemovalAction(RemovalContext& context, const QString& adwareName,
                             const QString& path, const QString& relativeTo,
                             const QString& havingContent,
                             const FileItem& firefoxProfile = FileItem());

    Kind kind() const override { return Kind::File; }

    bool Exists() const override { return static_cast<bool>(pAdwareFile); }
    QString Description() const override;
    void Remove() override;

    // What launchd inserts into the processes it starts (DYLD_INSERT_LIBRARIES), or empty text.
    QString GetDYLDInsertedLibraries();
    bool FileContainsPattern(const FileItem& file, const QString& pattern);

    FileItem AdwareFile() const { return pAdwareFile; }

protected:
    FileItem pAdwareFile;
    // What the path named when the scan found it; only that is ever moved.
    FileIdentity pAdwareIdentity;
};
