#pragma once

#include "extensions/CBrowserExtCollection.h"

// The installed Firefox extensions of the user.
class CFirefoxExtCollection : public CBrowserExtCollection {
public:
    explicit CFirefoxExtCollection(const SpecialFolders& folders);
};
