// The removal run: the list of files handed over by the chosen findings, the browsers to quit,
// and the one move into the Trash.
#include "scanner/CAdwareScanner.h"

// Placeholder bodies until the removal issue lands.
void CAdwareScanner::AppendFileToRemove(const FileItem& file) {
    if (file && file.Exists()) {
        pFileRemovalList.push_back(file);
    }
}

bool CAdwareScanner::PathIsInRemovalList(const QString&) const {
    return false;
}

void CAdwareScanner::RemoveFiles() {}

bool CAdwareScanner::CloseBrowsers() {
    return false;
}
