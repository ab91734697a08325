// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "extensions/CBrowserExtCollection.h"

// The installed Chrome extensions of the user: the extension-id folders of Chrome's default
// profile and the entries of the user's and the machine's "External Extensions" folders.
class CChromeExtCollection : public CBrowserExtCollection {
public:
    explicit CChromeExtCollection(const SpecialFolders& folders);

protected:
    bool ShouldFileBeIgnored(const FileItem& item) const override;
};
