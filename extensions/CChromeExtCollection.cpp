#include "extensions/CChromeExtCollection.h"

// Placeholder until the extensions issue lands: no extensions listed.
CChromeExtCollection::CChromeExtCollection(const SpecialFolders& folders)
    : CBrowserExtCollection(folders) {}
