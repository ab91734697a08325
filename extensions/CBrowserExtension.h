// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "extensions/ExtensionFiles.h"
#include "platform/FileItem.h"
#include "platform/Shell.h"
#include "platform/SpecialFolders.h"

#include <QString>
#include <memory>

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
    // The browser the extension belongs to, as the user knows it ("Safari", "Firefox", ...), as
    // its collection names it.
    QString GetBrowser() const { return pBrowser; }
    void SetBrowser(const QString& browser) { pBrowser = browser; }
    // With an empty content pattern only the name is tested, with an empty name pattern only the
    // contents; with both, the contents are searched only after the name matched.
    bool MatchesSignature(const QString& namePattern, const QString& contentPattern);
    // The extension's own files (its folder, or its packed file's contents) for reading what
    // names it; nil when a packed file could not be read.
    const ExtensionFiles* Files();

protected:
    virtual bool ContentsMatchPattern(const QString& pattern);
    bool NameMatchesPattern(const QString& pattern);
    void CreateExtractedFilesFolder();
    void DeleteExtractedFilesFolder();
    // True when any file below the folder holds a line matching the extended regular expression,
    // letter case ignored. An empty pattern matches any existing folder.
    bool FolderContainsPattern(const FileItem& folder, const QString& pattern);

    // The private temporary-items folder, checked again as it stands now (see PrivateFolder).
    FileItem TemporaryItemsFolder() const;
    // A new, empty folder for the unpacked contents of the archive named `archiveName`: the name
    // followed by " contents" and a part that no other run or object uses, inside the private
    // temporary-items folder. Nil when it could not be made.
    FileItem FreshExtractionFolder(const QString& archiveName) const;
    // Whether an unpacker's run into `folder` counts: a clean exit, or a warning exit that
    // unpacked something (with a console line naming `tool` and `place`). A run ended by the
    // time-out never counts, and sets pUnpackingTimedOut.
    bool UnpackedSomething(const ShellResult& result, const FileItem& folder, const QString& tool,
                           const QString& place);
    // Removes a file or folder of the temporary-items folder ("rm -rf", which never follows a
    // link inside it).
    static void RemoveTemporaryItem(const FileItem& item);
    // The content test of a browser whose entries are folders searched in place or archives that
    // `ExtractExtension` unpacks; `className` names the browser's class in console lines.
    bool FolderOrUnpackedArchiveContains(const QString& pattern, const QString& className);
    virtual void ExtractExtension() {}

    FileItem pExtFile;
    QString pName;
    FileItem pExtractedFiles;
    std::unique_ptr<ExtensionFiles> pFiles;
    // True once an unpacking of this object's archive was ended by the time-out; it is not tried
    // again.
    bool pUnpackingTimedOut = false;
    SpecialFolders pFolders;
    QString pBrowser;
};
