// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileIdentity.h"
#include "platform/FileItem.h"
#include "platform/PathGlob.h"
#include "removal/FindingContext.h"
#include "removal/RemovalRun.h"
#include "scanner/ScanResult.h"
#include "scanner/ScannerServices.h"
#include "signatures/SignatureStore.h"

#include <QString>
#include <memory>
#include <pugixml.hpp>
#include <vector>

class BrowserInventory;
class CAdwareDetectionGroup;
class CAdwareRemovalAction;
class CBrowserExtension;
class CChromeExtCollection;
class ContentPatterns;
class CFirefoxExtCollection;
class CLogger;
class CSafariExtCollection;
class ProgressWindowHolder;

// The one scanner: the scan against what the browser inventory holds, and the scan log. It owns the home's
// signature store and the removal run, and forwards to them; findings are made from a
// FindingContext value and never reach back.
class CAdwareScanner {
public:
    // Loads the signatures, then prepares the scan log. Never raises: failures are logged and
    // leave the scanner without signatures or without a logger.
    explicit CAdwareScanner(const ScannerServices& services);
    ~CAdwareScanner();
    CAdwareScanner(const CAdwareScanner&) = delete;
    CAdwareScanner& operator=(const CAdwareScanner&) = delete;

    // --- the scan ------------------------------------------------------------------------------
    // Shows the findings (or that there are none) through the user interface, and returns them.
    // Raises when the scan cannot start; an error during the scan is shown and returned.
    ScanResult Scan();
    // Takes stock of the browsers anew (see BrowserInventory).
    void LoadBrowserExtensionsList();
    // What the browsers hold, as of the last scan or report; taken now when there is none.
    std::shared_ptr<BrowserInventory> Inventory();
    std::shared_ptr<CSafariExtCollection> GetSafariExtCollection();
    std::shared_ptr<CChromeExtCollection> GetChromeExtCollection();
    std::shared_ptr<CFirefoxExtCollection> GetFirefoxExtCollection();
    // The other browsers of the Chromium family (Chromium, Brave Browser, Microsoft Edge, ...), in
    // the order of CChromeExtCollection::Family, after Google Chrome.
    std::vector<std::shared_ptr<CChromeExtCollection>> GetChromiumFamilyExtCollections();
    QString GetLoginItemsFromLastScan() const { return pLoginItemsAtLastScan; }
    // What findings are made from: the folders and the login items of the last scan.
    FindingContext FindingsContext() const { return {Folders(), pLoginItemsAtLastScan}; }
    bool HasDoneScan() const;
    FileItem GetLogFile() const;
    CLogger* Logger() const { return pLogger.get(); }

    // --- signatures ----------------------------------------------------------------------------
    std::shared_ptr<pugi::xml_document> GetSignatures() const { return pStore.GetSignatures(); }
    qint32 GetLoadedSigsVersion() const { return pStore.GetLoadedSigsVersion(); }
    qint32 GetLoadedAdwareSigCount() const { return pStore.GetLoadedAdwareSigCount(); }
    SignatureUpdateResult LoadSignatures() { return pStore.LoadSignatures(); }
    // What the last loading of the signatures (the one at construction included) did.
    const SignatureUpdateResult& LastSignatureUpdate() const { return pStore.LastUpdate(); }
    bool VerifySignatures() { return pStore.VerifySignatures(); }
    SignatureStore& Store() { return pStore; }

    // --- the removal run -----------------------------------------------------------------------
    RemovalRun& Removal() { return pRemoval; }

    // --- what findings and windows reach through the scanner ----------------------------------
    const ScannerServices& Services() const { return pServices; }
    const SpecialFolders& Folders() const { return pServices.folders; }
    UserInterface& UI() const { return *pServices.ui; }
    HelperScripts& Scripts() const { return *pServices.scripts; }

protected:
    // signatures, for tests that reach into the store through the scanner
    FileItem GetSignatureFile() { return pStore.GetSignatureFile(); }
    FileItem GetSignatureSHA1File() { return pStore.GetSignatureSHA1File(); }
    bool ReadSignaturesFromFile() { return pStore.ReadSignaturesFromFile(); }
    // The first finding of an item, or nil.
    std::shared_ptr<CAdwareRemovalAction> ParseAdwareItemNode(const pugi::xml_node& node,
                                                              const QString& adwareName);
    // Every finding of an item: one for most kinds; one per copy of an extension named by its id,
    // per address, per match of a glob and per Firefox profile.
    std::vector<std::shared_ptr<CAdwareRemovalAction>>
    ParseAdwareItemNodes(const pugi::xml_node& node, const QString& adwareName);
    // Puts the document of `file` into the scanner; a file that does not parse is deleted when
    // `deleteUnparsable`, and gives false.
    bool ParseSignatures(const FileItem& file, bool deleteUnparsable);
    // the scan
    // `unsure`, when given, receives the extensions whose content test was cut short (see
    // CBrowserExtension::LastContentTestWasCut): neither found nor clean.
    std::vector<std::shared_ptr<CBrowserExtension>>
    FindMatchingExtensions(const QString& namePattern, const QString& contentPattern,
                           std::vector<std::shared_ptr<CBrowserExtension>>* unsure = nullptr);
    void LogDetection(const CAdwareRemovalAction* action);
    void LogDetection(const QString& text);
    ScannerServices pServices;
    SignatureStore pStore;
    std::shared_ptr<BrowserInventory> pInventory;
    // The folders glob items list, each read once a scan.
    PathGlob::FolderCache pGlobCache;
    // Every content pattern of the loaded signatures, compiled once at the start of a scan.
    std::shared_ptr<const ContentPatterns> pContentPatterns;
    QString pLoginItemsAtLastScan;
    std::unique_ptr<CLogger> pLogger;
    qint32 pLoggingFailure = 0;
    RemovalRun pRemoval;

private:
    // The steps of Scan. One family of the signatures: its group when it holds a real finding
    // (with the family's optional findings added), else nothing.
    std::shared_ptr<CAdwareDetectionGroup> ScanFamily(const pugi::xml_node& family,
                                                      ProgressWindowHolder& progress);
    // The kinds of item that make several findings.
    std::vector<std::shared_ptr<CAdwareRemovalAction>> ExtensionsWithId(const pugi::xml_node& node,
                                                                        const QString& adwareName,
                                                                        const QString& id);
    std::vector<std::shared_ptr<CAdwareRemovalAction>>
    HijackedAddresses(const QString& adwareName, const QString& pattern);
    std::vector<std::shared_ptr<CAdwareRemovalAction>> PathFindings(const pugi::xml_node& node,
                                                                    const QString& adwareName,
                                                                    const QString& path);
    // Tells the user what the scan found, or that it found nothing, and ends the scan log.
    void ReportScanOutcome(const std::vector<std::shared_ptr<CAdwareDetectionGroup>>& groups,
                           const std::vector<ScanCoverage::Gap>& gaps);
    // An extName or extContent item: the extensions it names, and those to review.
    std::vector<std::shared_ptr<CAdwareRemovalAction>>
    ExtensionsMatching(const QString& adwareName, const QString& namePattern,
                       const QString& contentPattern);
};
