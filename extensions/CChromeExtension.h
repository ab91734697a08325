// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "extensions/CBrowserExtension.h"
#include "platform/FileIdentity.h"

// One installed Chrome extension: an extension-id folder (one folder per installed version), an
// external ".json" file naming a packed extension elsewhere, or a packed ".crx" file itself.
//
// An external ".json" entry is read once, when the object is made during the scan: the packed
// file it names then is the one shown with the finding, searched and removed, even if the JSON
// file is rewritten afterwards.
class CChromeExtension : public CBrowserExtension {
public:
    CChromeExtension(const FileItem& extFile, const SpecialFolders& folders);

    // The name from the extension's manifest.json, localised; cached once found.
    QString GetName() override;
    // The packed file that an external ".json" entry named at the scan, for removal beside the
    // entry itself; nil for every other entry, and when the entry names a folder.
    FileItem GetExternalExtensionFile();
    // What that packed file was at the scan; unknown when it did not exist then.
    FileIdentity GetExternalExtensionIdentity() const { return pExternalCRXIdentity; }

protected:
    bool ContentsMatchPattern(const QString& pattern) override;
    QString GetNameFromManifestFile(const ExtensionFiles& files, const QString& manifestPath);
    QString GetNameFromCRX(const FileItem& crxFile);
    QString GetNameFromExternalJSON();
    FileItem GetExternalCRXFile();
    // Reads the ZIP archive after the packed file's header into memory, once.
    void ExtractExtension() override;
    // The id folder's name, or the external entry's name less ".json" or ".crx".
    QString ReadId() override;

private:
    // Reads the external ".json" entry: the packed file it names, resolved where it really lies.
    FileItem ReadExternalCRXFile();

    FileItem pExternalCRXFile;
    FileIdentity pExternalCRXIdentity;
};
