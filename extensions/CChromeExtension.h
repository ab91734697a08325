#pragma once

#include "extensions/CBrowserExtension.h"

// One installed Chrome extension.
class CChromeExtension : public CBrowserExtension {
public:
    using CBrowserExtension::CBrowserExtension;
};
