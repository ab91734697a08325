// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileItem.h"
#include "platform/SpecialFolders.h"

#include <memory>
#include <vector>

class CBrowserExtension;

// The installed extensions of one browser, listed once by the browser's constructor and then read
// by index (from 0).
class CBrowserExtCollection {
public:
    virtual ~CBrowserExtCollection() = default;

    int GetExtensionCount() const { return static_cast<int>(pExtensionList.size()); }
    QString GetExtensionName(int index) const;
    FileItem GetExtensionFile(int index) const;
    std::shared_ptr<CBrowserExtension> GetExtension(int index) const;

protected:
    explicit CBrowserExtCollection(const SpecialFolders& folders) : pFolders(folders) {}
    virtual bool ShouldFileBeIgnored(const FileItem& item) const;

    std::vector<std::shared_ptr<CBrowserExtension>> pExtensionList;
    SpecialFolders pFolders;
};
