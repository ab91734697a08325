#pragma once

#include "platform/FileItem.h"
#include "platform/SpecialFolders.h"

#include <QString>

// One installed browser extension: its file or folder as found, its display name (worked out on
// demand and cached), and its unpacked contents in a private temporary folder that goes away with
// the object.
class CBrowserExtension {
public:
    CBrowserExtension(const FileItem& extFile, const SpecialFolders& folders);
    virtual ~CBrowserExtension();
    CBrowserExtension(const CBrowserExtension&) = delete;
    CBrowserExtension& operator=(const CBrowserExtension&) = delete;

    virtual QString GetName();
    FileItem GetFile() const { return pExtFile; }
    bool MatchesSignature(const QString& namePattern, const QString& contentPattern);

protected:
    virtual bool ContentsMatchPattern(const QString& pattern);
    bool NameMatchesPattern(const QString& pattern);
    void CreateExtractedFilesFolder();
    void DeleteExtractedFilesFolder();
    bool FolderContainsPattern(const FileItem& folder, const QString& pattern);

    FileItem pExtFile;
    QString pName;
    FileItem pExtractedFiles;
    SpecialFolders pFolders;
};
