#include "removal/CAdwareExtensionRemovalAction.h"

// Placeholder bodies until the scan and removal issues land.
CAdwareExtensionRemovalAction::CAdwareExtensionRemovalAction(
    CAdwareScanner& scanner, const QString& adwareName,
    const std::vector<std::shared_ptr<CBrowserExtension>>& extensions)
    : CAdwareRemovalAction(scanner, adwareName), pAdwareExtensions(extensions) {}

QString CAdwareExtensionRemovalAction::Description() const {
    return {};
}

void CAdwareExtensionRemovalAction::Remove() {}
