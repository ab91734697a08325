// SPDX-License-Identifier: GPL-3.0-or-later
#include "extensions/CBrowserExtCollection.h"

#include "extensions/CBrowserExtension.h"
#include "platform/Text.h"

// An index out of range gives an empty name rather than failing.
QString CBrowserExtCollection::GetExtensionName(int index) const {
    const auto extension = GetExtension(index);
    return extension ? extension->GetName() : QString();
}

FileItem CBrowserExtCollection::GetExtensionFile(int index) const {
    const auto extension = GetExtension(index);
    return extension ? extension->GetFile() : FileItem();
}

std::shared_ptr<CBrowserExtension> CBrowserExtCollection::GetExtension(int index) const {
    // Valid indexes run from 0 to count - 1: with three extensions, -1 and 3 both give nullptr.
    if (index < 0 || index >= GetExtensionCount()) {
        return nullptr;
    }
    return pExtensionList[static_cast<size_t>(index)];
}

bool CBrowserExtCollection::ShouldFileBeIgnored(const FileItem& item) const {
    // The Finder's folder-settings file sits beside extensions and is never one itself.
    return Text::Same(item.Name(), QStringLiteral(".DS_Store"));
}
