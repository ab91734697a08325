// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "content/ArchiveContents.h"
#include "content/ContentSearch.h"
#include "extensions/ExtensionFiles.h"
#include "platform/FileItem.h"
#include "platform/SpecialFolders.h"

#include <QString>
#include <memory>
#include <optional>

class ContentPatterns;

// How an extension came to be in its browser, as the inventory tells it.
enum class InstallKind {
    ProfileFolder, // the profile's (or Safari's) own extensions folder
    ExternalJson,  // a ".json" file of an "External Extensions" folder naming a packed file
    ExternalCrx,   // a packed ".crx" file in an "External Extensions" folder
    MachineFolder, // a machine-wide folder of the browser
    Policy,        // forced or installed by a browser policy
    Sideloaded,    // registered by the browser from a folder outside its profile
    Application,   // a Safari app extension, carried by an application
};
// "profile folder", "external JSON", ...: how people read the kind.
QString InstallKindName(InstallKind kind);

// One installed browser extension: its file or folder as found, its display name (worked out on
// demand and cached), and, for a packed extension, its contents read once into memory.
class CBrowserExtension {
public:
    CBrowserExtension(const FileItem& extFile, const SpecialFolders& folders);
    virtual ~CBrowserExtension();
    CBrowserExtension(const CBrowserExtension&) = delete;
    CBrowserExtension& operator=(const CBrowserExtension&) = delete;

    virtual QString GetName();
    FileItem GetFile() const { return pExtFile; }
    // The browser it belongs to, as the user is told it ("Safari", "Google Chrome", "Brave
    // Browser"); set by its collection, empty for an extension made outside one.
    QString GetBrowser() const { return pBrowser; }
    void SetBrowser(const QString& browser) { pBrowser = browser; }
    // The profile it was found in (its folder's name); empty where the browser has none.
    QString GetProfile() const { return pProfile; }
    void SetProfile(const QString& profile) { pProfile = profile; }
    InstallKind GetInstallKind() const { return pInstallKind; }
    void SetInstallKind(InstallKind kind) { pInstallKind = kind; }
    // The extension's id: a Chromium id, a Firefox add-on id or a Safari bundle identifier. The
    // one its collection gave, else what the entry names itself.
    QString GetId();
    void SetId(const QString& id) { pId = id; }
    // The version its manifest gives; empty when it gives none.
    QString GetVersion();
    // With an empty content pattern only the name is tested, with an empty name pattern only the
    // contents; with both, the contents are searched only after the name matched.
    bool MatchesSignature(const QString& namePattern, const QString& contentPattern);
    // Whether the last MatchesSignature said no only because part of the contents was not
    // searched (a file past its cap, the scan's byte budget spent): the answer is not known.
    bool LastContentTestWasCut() const { return pLastTestCut; }
    // The content patterns of the scan: the extension's files are then read once for all of them.
    void UseContentPatterns(std::shared_ptr<const ContentPatterns> patterns);
    // The extension's own files (its folder, or its packed file's contents) for reading what
    // names it; nil when a packed file could not be read.
    const ExtensionFiles* Files();

protected:
    virtual bool ContentsMatchPattern(const QString& pattern);
    bool NameMatchesPattern(const QString& pattern);
    // The content test of a browser whose entries are folders searched in place or packed files
    // that `ExtractExtension` reads; `className` names the browser's class in console lines.
    bool FolderOrUnpackedArchiveContains(const QString& pattern, const QString& className);
    // Reads the packed file into memory, once; pUnpacked stays empty when it cannot be read.
    virtual void ExtractExtension() {}
    // The id the entry stands for when its collection gave none.
    virtual QString ReadId();
    // Reads `packedFile` from `offset` on as an archive of `format`, with the scan's content
    // search when there is one; a damaged archive gets a warning naming `place`.
    void ReadArchive(const FileItem& packedFile, qint64 offset, ArchiveContents::Format format,
                     const QString& place);
    bool IsUnpacked() const { return pUnpacked.has_value(); }
    // Reads the packed file if that was not done yet (see ExtractExtension).
    void Unpack();

    FileItem pExtFile;
    QString pName;
    QString pBrowser;
    QString pProfile;
    InstallKind pInstallKind = InstallKind::ProfileFolder;
    QString pId;
    QString pVersion; // set by GetName where the manifest gives one
    SpecialFolders pFolders;
    std::optional<ArchiveContents> pUnpacked;

private:
    // Which patterns of the scan the extension's files match, read once.
    ContentMatches& ScanMatches();
    bool SearchFor(const QString& pattern);
    // Whether the pattern of that index matched, confirming the lines gathered for it first.
    bool Answer(const ContentPatterns& patterns, int index, ContentMatches& matches);
    void SearchFiles(ContentSearch& search);
    // Tells the scan that the extension's contents were searched only in part.
    void NoteCut(const ContentMatches& matches) const;
    static CandidateConfirmation Confirmer(const ContentPatterns& patterns);
    // Whether grep finds the pattern in one of the lines; nothing when grep failed or was ended
    // (the console says which).
    static std::optional<bool> ConfirmByGrep(const QString& pattern, const std::string& lines);

    std::unique_ptr<ExtensionFiles> pFiles;
    std::shared_ptr<const ContentPatterns> pPatterns;
    std::optional<ContentMatches> pMatches;
    // Set while a packed file is read for names, so the same pass feeds the content search.
    ContentSearch* pSearchDuringRead = nullptr;
    bool pLastTestCut = false;
};
