// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileIdentity.h"
#include "platform/FileItem.h"
#include "platform/PathGlob.h"
#include "platform/ScanCoverage.h"
#include "platform/SpecialFolders.h"
#include "removal/FindingContext.h"
#include "scanner/ScanProgress.h"
#include "scanner/ScanResult.h"
#include "signatures/SignatureStore.h"

#include <QString>
#include <functional>
#include <memory>
#include <pugixml.hpp>
#include <vector>

class BrowserInventory;
class CAdwareDetectionGroup;
class CAdwareRemovalAction;
class CBrowserExtension;
class ContentPatterns;
class CLogger;
class HelperScripts;
class UserInterface;

// The scan: the signatures matched against the home and what the browser inventory holds, and the
// scan log. The signatures are read from the store the session hands it; findings are made from a
// FindingContext value and never reach back.
class CAdwareScanner {
public:
    // Prepares the scan log. Never raises: a log that cannot be made is reported on the console
    // and leaves the scanner without a logger. `ui`, `scripts` and `signatures` outlive it.
    CAdwareScanner(SpecialFolders folders, UserInterface& ui, HelperScripts& scripts,
                   const SignatureStore& signatures);
    ~CAdwareScanner();
    CAdwareScanner(const CAdwareScanner&) = delete;
    CAdwareScanner& operator=(const CAdwareScanner&) = delete;

    // Bytes of file and archive contents one scan searches at most (see ScanCoverage).
    void ContentByteBudget(qint64 bytes) { pContentByteBudget = bytes; }

    // --- the scan ------------------------------------------------------------------------------
    // Scans the home and returns what it found; shows nothing. `progress`, when given, hears each
    // family and may stop the scan. Raises when the scan cannot start (no signatures); an error
    // during the scan is returned.
    ScanResult Scan(ScanProgress* progress = nullptr);
    // A check of part of the home, for a watch that looks again only where something changed:
    // the signature items `wanted` accepts, the same matching as a scan, nothing in the scan log.
    struct Part {
        std::function<bool(const pugi::xml_node& item)> wanted;
        bool freshInventory = true; // take stock of the browsers anew; else keep the last one
        bool loginItems = false;    // read the login items anew; else those of the last look
    };
    ScanResult Scan(const Part& part);
    // Takes stock of the browsers anew (see BrowserInventory).
    void LoadBrowserExtensionsList();
    // What the browsers hold, as of the last scan; taken now when there is none.
    std::shared_ptr<BrowserInventory> Inventory();
    QString GetLoginItemsFromLastScan() const { return pLoginItemsAtLastScan; }
    // What findings are made from: the folders and the login items of the last scan.
    FindingContext FindingsContext() const { return {Folders(), pLoginItemsAtLastScan}; }
    bool HasDoneScan() const;
    FileItem GetLogFile() const;
    CLogger* Logger() const { return pLogger.get(); }

    // --- the scan log --------------------------------------------------------------------------
    // One line of the scan log; the removal run writes its lines through here.
    void LogDetection(const QString& text);

    // --- what findings are made with -----------------------------------------------------------
    const SpecialFolders& Folders() const { return pFolders; }
    UserInterface& UI() const { return pUI; }
    HelperScripts& Scripts() const { return pScripts; }

protected:
    // The first finding of an item, or nil.
    std::shared_ptr<CAdwareRemovalAction> ParseAdwareItemNode(const pugi::xml_node& node,
                                                              const QString& adwareName);
    // Every finding of an item: one for most kinds; one per copy of an extension named by its id,
    // per address, per match of a glob and per Firefox profile.
    std::vector<std::shared_ptr<CAdwareRemovalAction>>
    ParseAdwareItemNodes(const pugi::xml_node& node, const QString& adwareName);
    // the scan
    // `unsure`, when given, receives the extensions whose content test was cut short (see
    // CBrowserExtension::LastContentTestWasCut): neither found nor clean.
    std::vector<std::shared_ptr<CBrowserExtension>>
    FindMatchingExtensions(const QString& namePattern, const QString& contentPattern,
                           std::vector<std::shared_ptr<CBrowserExtension>>* unsure = nullptr);
    void LogDetection(const CAdwareRemovalAction* action);
    std::shared_ptr<pugi::xml_document> GetSignatures() const { return pSignatures.GetSignatures(); }
    qint32 GetLoadedSigsVersion() const { return pSignatures.GetLoadedSigsVersion(); }

    SpecialFolders pFolders;
    UserInterface& pUI;
    HelperScripts& pScripts;
    const SignatureStore& pSignatures;
    qint64 pContentByteBudget = ScanCoverage::kDefaultByteBudget;
    std::shared_ptr<BrowserInventory> pInventory;
    // The folders glob items list, each read once a scan.
    PathGlob::FolderCache pGlobCache;
    // Every content pattern of the loaded signatures, compiled once at the start of a scan.
    std::shared_ptr<const ContentPatterns> pContentPatterns;
    QString pLoginItemsAtLastScan;
    std::unique_ptr<CLogger> pLogger;
    qint32 pLoggingFailure = 0;
    // Set while Scan runs: a failure to log is then returned with the result, not shown.
    bool pScanning = false;
    QString pLogProblem;
    // Set while Scan(Part) runs: its items, and the scan log left alone.
    const Part* pPart = nullptr;
    // The signatures the content patterns were compiled from, so a check of a part compiles them
    // only when the signatures changed.
    std::shared_ptr<pugi::xml_document> pPatternsSource;

private:
    // The steps of Scan. One family of the signatures: its group when it holds a real finding
    // (with the family's optional findings added), else nothing.
    std::shared_ptr<CAdwareDetectionGroup> ScanFamily(const pugi::xml_node& family,
                                                      ScanProgress* progress);
    // The signatures' root element; raises when there are no signatures to scan with.
    const pugi::xml_node SignatureRoot() const;
    // The scan log's first lines, the browsers' inventory, the content patterns, the login items.
    void PrepareScan(const pugi::xml_node& root, ScanResult& result);
    // The same for a check of a part: only what `pPart` asks for is read anew.
    void PreparePart(const pugi::xml_node& root, ScanResult& result);
    void CompileContentPatterns(const pugi::xml_node& root);
    void ReadLoginItems();
    // Every family in turn, until the end or until `progress` asks to stop.
    void ScanFamilies(const pugi::xml_node& root, ScanProgress* progress, ScanResult& result);
    // The kinds of item that make several findings.
    std::vector<std::shared_ptr<CAdwareRemovalAction>> ExtensionsWithId(const pugi::xml_node& node,
                                                                        const QString& adwareName,
                                                                        const QString& id);
    std::vector<std::shared_ptr<CAdwareRemovalAction>>
    HijackedAddresses(const QString& adwareName, const QString& pattern);
    std::vector<std::shared_ptr<CAdwareRemovalAction>> PathFindings(const pugi::xml_node& node,
                                                                    const QString& adwareName,
                                                                    const QString& path);
    // Ends the scan log with what the scan missed and its outcome.
    void EndScanLog(const ScanResult& result);
    // An extName or extContent item: the extensions it names, and those to review.
    std::vector<std::shared_ptr<CAdwareRemovalAction>>
    ExtensionsMatching(const QString& adwareName, const QString& namePattern,
                       const QString& contentPattern);
};
