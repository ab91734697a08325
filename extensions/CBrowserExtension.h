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
    // With an empty content pattern only the name is tested, with an empty name pattern only the
    // contents; with both, the contents are searched only after the name matched.
    bool MatchesSignature(const QString& namePattern, const QString& contentPattern);

protected:
    virtual bool ContentsMatchPattern(const QString& pattern);
    bool NameMatchesPattern(const QString& pattern);
    void CreateExtractedFilesFolder();
    void DeleteExtractedFilesFolder();
    // True when any file below the folder holds a line matching the extended regular expression,
    // letter case ignored. An empty pattern matches any existing folder.
    bool FolderContainsPattern(const FileItem& folder, const QString& pattern);

    // The folder that holds the unpacked contents of the archive named `archiveName`, inside the
    // private temporary-items folder (which is made again, private, when it has gone missing).
    FileItem ExtractionFolderFor(const QString& archiveName) const;
    FileItem TemporaryItemsFolder() const;
    // The extraction folder of `archiveName`, emptied of anything an earlier run left there and
    // made anew. Nil when it could not be made.
    FileItem FreshExtractionFolder(const QString& archiveName) const;
    // The content test of a browser whose entries are folders searched in place or archives that
    // `ExtractExtension` unpacks; `className` names the browser's class in console lines.
    bool FolderOrUnpackedArchiveContains(const QString& pattern, const QString& className);
    virtual void ExtractExtension() {}

    FileItem pExtFile;
    QString pName;
    FileItem pExtractedFiles;
    SpecialFolders pFolders;
};
