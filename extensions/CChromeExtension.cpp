#include "extensions/CChromeExtension.h"

// Placeholder until the extensions issue lands.
FileItem CChromeExtension::GetExternalExtensionFile() {
    return {};
}
