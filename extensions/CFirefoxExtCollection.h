// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "extensions/CBrowserExtCollection.h"

// The installed Firefox extensions of the user: the entries of the user's Mozilla extension folder
// for Firefox and of the "extensions" folder of the first default profile.
class CFirefoxExtCollection : public CBrowserExtCollection {
public:
    explicit CFirefoxExtCollection(const SpecialFolders& folders);
};
