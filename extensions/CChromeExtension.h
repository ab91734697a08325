#pragma once

#include "extensions/CBrowserExtension.h"

// One installed Chrome extension.
class CChromeExtension : public CBrowserExtension {
public:
    using CBrowserExtension::CBrowserExtension;

    // The packed file that an external ".json" entry names, for removal beside the entry itself;
    // nil for every other entry.
    FileItem GetExternalExtensionFile();
};
