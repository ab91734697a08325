#include "removal/CAdwareFileRemovalAction.h"

// Placeholder bodies until the scan and removal issues land.
CAdwareFileRemovalAction::CAdwareFileRemovalAction(CAdwareScanner& scanner,
                                                   const QString& adwareName, const QString&,
                                                   const QString&, const QString&)
    : CAdwareRemovalAction(scanner, adwareName) {}

QString CAdwareFileRemovalAction::Description() const {
    return {};
}

void CAdwareFileRemovalAction::Remove() {}

QString CAdwareFileRemovalAction::GetDYLDInsertedLibraries() {
    return {};
}

bool CAdwareFileRemovalAction::FileContainsPattern(const FileItem&, const QString&) {
    return false;
}
