// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "extensions/BrowserSetting.h"
#include "platform/FileIdentity.h"
#include "platform/FileItem.h"
#include "platform/SpecialFolders.h"
#include "removal/RemovalsFolder.h"

#include <QString>

class HelperScripts;
class UserInterface;

// What a finding reaches while it is made and removed: the folders, the user interface, the
// helper scripts, the login items of the last scan, and the removal list it hands its files to.
// The scanner provides it; findings know nothing more of the scanner.
class RemovalContext {
public:
    virtual ~RemovalContext() = default;

    virtual const SpecialFolders& Folders() const = 0;
    virtual UserInterface& UI() const = 0;
    virtual HelperScripts& Scripts() const = 0;
    virtual QString GetLoginItemsFromLastScan() const = 0;

    // Takes the file as it is now.
    virtual void AppendFileToRemove(const FileItem& file) = 0;
    // Takes the file only as the item `seen` when the scan found it.
    virtual void AppendFileToRemove(const FileItem& file, const FileIdentity& seen) = 0;
    virtual bool PathIsInRemovalList(const QString& nativePath) const = 0;
    // Takes one browser setting to reset once the browsers are closed, while it still holds
    // `expected`; `description` names it to the user.
    virtual void AppendSettingToReset(const SettingSource& source, const QString& expected,
                                      const QString& description) = 0;
    // Notes whether an extension of `browser` (its name in Browsers::Table) is being removed, so
    // that the removal run asks for that browser to be quit first.
    virtual void IsRemovingExtensionOf(const QString& browser, bool removing) = 0;
    // Moves the item at `path` into the removal folder now, while it is still the item `seen`,
    // through the one checked removal folder; the run's result tells what became of it.
    virtual RemovalsFolder::Outcome MoveIntoRemovalFolder(const QString& path,
                                                          const FileIdentity& seen) = 0;

protected:
    RemovalContext() = default;
    RemovalContext(const RemovalContext&) = default;
    RemovalContext& operator=(const RemovalContext&) = default;
};
