#pragma once

#include "extensions/CBrowserExtCollection.h"

// The installed Safari extensions of the user.
class CSafariExtCollection : public CBrowserExtCollection {
public:
    explicit CSafariExtCollection(const SpecialFolders& folders);
};
