#include "extensions/CSafariExtCollection.h"

// Placeholder until the extensions issue lands: no extensions listed.
CSafariExtCollection::CSafariExtCollection(const SpecialFolders& folders)
    : CBrowserExtCollection(folders) {}
