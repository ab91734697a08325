#include "removal/CAdwareLoginRemovalAction.h"

// Placeholder bodies until the scan and removal issues land.
CAdwareLoginRemovalAction::CAdwareLoginRemovalAction(CAdwareScanner& scanner,
                                                     const QString& adwareName,
                                                     const QString& loginItemName)
    : CAdwareRemovalAction(scanner, adwareName), pLoginItemName(loginItemName) {}

bool CAdwareLoginRemovalAction::Exists() const {
    return false;
}

QString CAdwareLoginRemovalAction::Description() const {
    return {};
}

void CAdwareLoginRemovalAction::Remove() {}
