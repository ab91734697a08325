#pragma once

#include "extensions/CBrowserExtension.h"

// One installed Firefox extension.
class CFirefoxExtension : public CBrowserExtension {
public:
    using CBrowserExtension::CBrowserExtension;
};
