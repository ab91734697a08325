#pragma once

#include "extensions/CBrowserExtension.h"

// One installed Chrome extension: an extension-id folder (one folder per installed version), an
// external ".json" file naming a packed extension elsewhere, or a packed ".crx" file itself.
class CChromeExtension : public CBrowserExtension {
public:
    using CBrowserExtension::CBrowserExtension;

    // The name from the extension's manifest.json, localised; cached once found.
    QString GetName() override;
    // The packed file that an external ".json" entry names, for removal beside the entry itself;
    // nil for every other entry.
    FileItem GetExternalExtensionFile();

protected:
    bool ContentsMatchPattern(const QString& pattern) override;
    QString GetNameFromManifestFile(const FileItem& manifestFile);
    QString GetNameFromCRX(const FileItem& crxFile);
    QString GetNameFromExternalJSON();
    FileItem GetExternalCRXFile();
    // Strips the packed file's header into a ZIP file and unzips it, once.
    void ExtractExtension() override;
};
