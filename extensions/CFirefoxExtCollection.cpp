#include "extensions/CFirefoxExtCollection.h"

// Placeholder until the extensions issue lands: no extensions listed.
CFirefoxExtCollection::CFirefoxExtCollection(const SpecialFolders& folders)
    : CBrowserExtCollection(folders) {}
