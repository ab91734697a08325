#pragma once

#include "extensions/CBrowserExtension.h"

// One installed Safari extension.
class CSafariExtension : public CBrowserExtension {
public:
    using CBrowserExtension::CBrowserExtension;
};
