// Reading the signature file into the scanner and turning its items into findings.
#include "scanner/CAdwareScanner.h"

#include "removal/CAdwareRemovalAction.h"

// Placeholder bodies until the scan issue lands.
bool CAdwareScanner::ReadSignaturesFromFile() {
    return false;
}

std::shared_ptr<CAdwareRemovalAction> CAdwareScanner::ParseAdwareItemNode(const pugi::xml_node&,
                                                                          const QString&) {
    return nullptr;
}
