#pragma once

#include "extensions/CBrowserExtCollection.h"

// The installed Chrome extensions of the user.
class CChromeExtCollection : public CBrowserExtCollection {
public:
    explicit CChromeExtCollection(const SpecialFolders& folders);
};
