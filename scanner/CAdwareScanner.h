#pragma once

#include "platform/FileIdentity.h"
#include "platform/FileItem.h"
#include "scanner/ScannerServices.h"

#include <QString>
#include <memory>
#include <pugixml.hpp>
#include <vector>

class CAdwareDetectionGroup;
class CAdwareRemovalAction;
class CBrowserExtension;
class CChromeExtCollection;
class CFirefoxExtCollection;
class CLogger;
class CSafariExtCollection;

// The one scanner: the signatures, the installed extensions, the scan, the removal run and the
// scan log. Its operations are spread over several sources by concern: the scan itself, reading
// signatures, keeping the signature store current, and the removal run.
class CAdwareScanner {
public:
    // Loads the signatures, then prepares the scan log. Never raises: failures are logged and
    // leave the scanner without signatures or without a logger.
    explicit CAdwareScanner(const ScannerServices& services);
    virtual ~CAdwareScanner();
    CAdwareScanner(const CAdwareScanner&) = delete;
    CAdwareScanner& operator=(const CAdwareScanner&) = delete;

    // --- the scan ------------------------------------------------------------------------------
    void Scan();
    void LoadBrowserExtensionsList();
    std::shared_ptr<CSafariExtCollection> GetSafariExtCollection();
    std::shared_ptr<CChromeExtCollection> GetChromeExtCollection();
    std::shared_ptr<CFirefoxExtCollection> GetFirefoxExtCollection();
    QString GetLoginItemsFromLastScan() const { return pLoginItemsAtLastScan; }
    bool HasDoneScan() const;
    FileItem GetLogFile() const;
    CLogger* Logger() const { return pLogger.get(); }

    // --- signatures ----------------------------------------------------------------------------
    std::shared_ptr<pugi::xml_document> GetSignatures() const { return pSignatures; }
    qint32 GetLoadedSigsVersion() const { return pLoadedSigVersion; }
    qint32 GetLoadedAdwareSigCount() const { return pLoadedAdwareSigCount; }
    void LoadSignatures();
    bool VerifySignatures();

    // --- the removal run -----------------------------------------------------------------------
    // Takes the file as it is now.
    void AppendFileToRemove(const FileItem& file);
    // Takes the file only as the item `seen` when the scan found it: should the path name another
    // file by the time of the move, it stays where it is.
    void AppendFileToRemove(const FileItem& file, const FileIdentity& seen);
    qint32 CountFilesToRemove() const { return static_cast<qint32>(pFileRemovalList.size()); }
    // The files handed over so far, in the order received.
    const std::vector<FileItem>& FilesToRemove() const { return pFileRemovalList; }
    bool PathIsInRemovalList(const QString& nativePath) const;
    void RefreshFileRemovalList() {
        pFileRemovalList.clear();
        pFileRemovalIdentities.clear();
    }
    void RemoveFiles();
    bool IsRemovingSafariExtension() const { return pRemovingSafariExtension; }
    void IsRemovingSafariExtension(bool removing) { pRemovingSafariExtension = removing; }
    bool IsRemovingChromeExtension() const { return pRemovingChromeExtension; }
    void IsRemovingChromeExtension(bool removing) { pRemovingChromeExtension = removing; }
    bool IsRemovingFirefoxExtension() const { return pRemovingFirefoxExtension; }
    void IsRemovingFirefoxExtension(bool removing) { pRemovingFirefoxExtension = removing; }

    // --- what findings and windows reach through the scanner ----------------------------------
    const ScannerServices& Services() const { return pServices; }
    const SpecialFolders& Folders() const { return pServices.folders; }
    UserInterface& UI() const { return *pServices.ui; }
    HelperScripts& Scripts() const { return *pServices.scripts; }

protected:
    // signatures
    FileItem GetSignatureFile();
    FileItem GetSignatureSHA1File();
    FileItem GetPublicKeyFile() const;
    qint32 GetCurrentSigVersion();
    // Fetches the server's pair and makes it the local pair, but only when it verifies and its
    // root version is `announced` and above `local`; anything else is refused (false).
    bool DownloadSignatureFile(qint32 announced, qint32 local);
    bool InstallInternalSigFile();
    bool ReadSignaturesFromFile();
    // Reads the pair shipped in Resources where it lies, for a home where no local pair can be
    // kept. False when the shipped pair is missing, fails verification or does not parse.
    bool ReadShippedSignatures();
    // The local pair and its safe replacement.
    SignaturePairStore PairStore() const;
    // The "Signatures invalid!" text that a pair failing verification shows the user.
    static QString SignaturesInvalidMessage();
    // Whether the sequence may go to the server: not offline, and the network is usable.
    bool CanReachServer();
    std::shared_ptr<CAdwareRemovalAction> ParseAdwareItemNode(const pugi::xml_node& node,
                                                              const QString& adwareName);
    // Puts the document of `file` into the scanner; a file that does not parse is deleted when
    // `deleteUnparsable`, and gives false.
    bool ParseSignatures(const FileItem& file, bool deleteUnparsable);
    // the scan
    std::vector<std::shared_ptr<CBrowserExtension>>
    FindMatchingExtensions(const QString& namePattern, const QString& contentPattern);
    void LogDetection(const CAdwareRemovalAction* action);
    void LogDetection(const QString& text);
    // the removal run
    bool CloseBrowsers();

    ScannerServices pServices;
    std::shared_ptr<pugi::xml_document> pSignatures;
    std::shared_ptr<CSafariExtCollection> pSafariExtensions;
    std::shared_ptr<CFirefoxExtCollection> pFirefoxExtensions;
    std::shared_ptr<CChromeExtCollection> pChromeExtensions;
    std::vector<FileItem> pFileRemovalList;
    // What each entry of the list was when it was handed over, entry by entry.
    std::vector<FileIdentity> pFileRemovalIdentities;
    QString pLoginItemsAtLastScan;
    std::unique_ptr<CLogger> pLogger;
    bool pRemovingSafariExtension = false;
    bool pRemovingChromeExtension = false;
    bool pRemovingFirefoxExtension = false;
    qint32 pLoggingFailure = 0;
    qint32 pLoadedSigVersion = 0;
    qint32 pLoadedAdwareSigCount = 0;
};
