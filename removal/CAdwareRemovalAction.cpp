#include "removal/CAdwareRemovalAction.h"

#include "scanner/CAdwareScanner.h"

CAdwareRemovalAction::CAdwareRemovalAction(CAdwareScanner& scanner, const QString& adwareName)
    : pScanner(scanner), pAdwareName(adwareName) {}

void CAdwareRemovalAction::RemoveFile(const FileItem& file) {
    pScanner.AppendFileToRemove(file);
}

void CAdwareRemovalAction::RemoveFile(const FileItem& file, const FileIdentity& seen) {
    pScanner.AppendFileToRemove(file, seen);
}
