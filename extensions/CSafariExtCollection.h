// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "extensions/CBrowserExtCollection.h"

// The installed Safari extensions of the user: the ".safariextz" archives of
// ~/Library/Safari/Extensions.
class CSafariExtCollection : public CBrowserExtCollection {
public:
    explicit CSafariExtCollection(const SpecialFolders& folders);

protected:
    bool ShouldFileBeIgnored(const FileItem& item) const override;
};
