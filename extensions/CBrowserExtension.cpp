#include "extensions/CBrowserExtension.h"

// Placeholder bodies until the extensions issue lands.
CBrowserExtension::CBrowserExtension(const FileItem& extFile, const SpecialFolders& folders)
    : pExtFile(extFile), pFolders(folders) {}

CBrowserExtension::~CBrowserExtension() = default;

QString CBrowserExtension::GetName() {
    if (pName.isEmpty()) {
        pName = pExtFile.Name();
    }
    return pName;
}

bool CBrowserExtension::MatchesSignature(const QString&, const QString&) {
    return false;
}

bool CBrowserExtension::ContentsMatchPattern(const QString&) {
    return false;
}

bool CBrowserExtension::NameMatchesPattern(const QString&) {
    return false;
}

void CBrowserExtension::CreateExtractedFilesFolder() {}

void CBrowserExtension::DeleteExtractedFilesFolder() {}

bool CBrowserExtension::FolderContainsPattern(const FileItem&, const QString&) {
    return false;
}
