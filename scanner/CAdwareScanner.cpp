// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanner/CAdwareScanner.h"

#include "content/ContentPatterns.h"
#include "extensions/BrowserInventory.h"
#include "extensions/CBrowserExtension.h"
#include "extensions/CChromeExtCollection.h"
#include "extensions/CFirefoxExtCollection.h"
#include "extensions/CSafariExtCollection.h"
#include "logging/CLogger.h"
#include "logging/MErrorLib.h"
#include "platform/Console.h"
#include "platform/Text.h"
#include "platform/UserInterface.h"
#include "removal/CAdwareExtensionRemovalAction.h"
#include "removal/CAdwareRemovalAction.h"
#include "scanner/CAdwareDetectionGroup.h"
#include "scripts/HelperScripts.h"

#include <set>


using RuntimeExceptionExtensions::ErrorLine;

CAdwareScanner::CAdwareScanner(SpecialFolders folders, UserInterface& ui, HelperScripts& scripts,
                               const SignatureStore& signatures)
    : pFolders(std::move(folders)), pUI(ui), pScripts(scripts), pSignatures(signatures) {
    try {
        const FileItem folder = Folders().ApplicationFolder();
        if (!folder) {
            throw IOException(0, QStringLiteral("unable to create the application folder"));
        }
        pLogger = std::make_unique<CLogger>(folder.Child(QStringLiteral("Purgewell_log.txt")));
    } catch (const std::exception& error) {
        Console::Write(ErrorLine(error, QStringLiteral("CAdwareScanner.Constructor")));
    }
}

CAdwareScanner::~CAdwareScanner() = default;

namespace {
const char* const kScanEnded = "----- Scan Ended -----";

// "<type> exception caught (error <n>)<where> in <place> : <message>", the scan's console line.
QString CaughtLine(const std::exception& error, const QString& where, const QString& place) {
    return QStringLiteral("%1 exception caught (error %2)%3 in %4 : %5")
        .arg(RuntimeExceptionExtensions::Type(error),
             QString::number(RuntimeExceptionExtensions::Number(error)), where, place,
             RuntimeExceptionExtensions::Message(error));
}

// The nodes of a signature document that count: families under the root, items under a family.
std::vector<pugi::xml_node> Elements(const pugi::xml_node& parent) {
    std::vector<pugi::xml_node> elements;
    for (const pugi::xml_node& child : parent.children()) {
        if (child.type() == pugi::node_element) {
            elements.push_back(child);
        }
    }
    return elements;
}

// Whether an extension finding names an extension not shown yet (and notes those it names); any
// other finding is new.
bool AddsExtensions(const CAdwareRemovalAction& action, std::set<const CBrowserExtension*>& shown) {
    const auto* extensions = dynamic_cast<const CAdwareExtensionRemovalAction*>(&action);
    if (!extensions) {
        return true;
    }
    bool added = false;
    for (const auto& extension : extensions->Extensions()) {
        added = shown.insert(extension.get()).second || added;
    }
    return added;
}

// The patterns the extensions' files are searched for: the extContent values and the
// havingContent of the extName and extId items, read as the items themselves read them.
QStringList ContentPatternsOf(const pugi::xml_node& root) {
    QStringList patterns;
    for (const pugi::xml_node& family : Elements(root)) {
        for (const pugi::xml_node& item : Elements(family)) {
            const QString type = QString::fromUtf8(item.attribute("type").value());
            if (Text::Same(type, QStringLiteral("extContent"))) {
                patterns << QString::fromUtf8(item.first_child().value());
            } else if (Text::Same(type, QStringLiteral("extName")) ||
                       Text::Same(type, QStringLiteral("extId"))) {
                patterns << QString::fromUtf8(item.attribute("havingContent").value());
            }
        }
    }
    patterns.removeAll(QString());
    patterns.removeDuplicates();
    return patterns;
}
} // namespace

std::shared_ptr<CAdwareDetectionGroup> CAdwareScanner::ScanFamily(const pugi::xml_node& family,
                                                                  ScanProgress* progress) {
    std::vector<std::shared_ptr<CAdwareRemovalAction>> deferred;
    const QString name = QString::fromUtf8(family.attribute("name").value());
    if (progress) {
        progress->ScanningFamily(name);
    }
    auto group = std::make_shared<CAdwareDetectionGroup>(name);
    group->DamagesFirefox(Text::Same(QString::fromUtf8(family.attribute("ffdamage").value()),
                                     QStringLiteral("true")));
    // The extensions already shown in the family: a copy that an id names is not shown again
    // when the family's name or content items found it already.
    std::set<const CBrowserExtension*> shown;
    for (const pugi::xml_node& item : Elements(family)) {
        if (pPart && pPart->wanted && !pPart->wanted(item)) {
            continue;
        }
        const bool byId = Text::Same(QString::fromUtf8(item.attribute("type").value()),
                                     QStringLiteral("extId"));
        for (const auto& action : ParseAdwareItemNodes(item, name)) {
            if (!action || !action->Exists() || (!AddsExtensions(*action, shown) && byId)) {
                continue;
            }
            // Optional findings are legitimate items adware may have altered: they only
            // matter next to a real finding of the same family, and are not logged.
            if (action->IsOptional()) {
                deferred.push_back(action);
            } else {
                group->AppendAdware(action);
                LogDetection(action.get());
            }
        }
    }
    if (group->AdwareCount() == 0) {
        return nullptr;
    }
    for (const auto& action : deferred) {
        group->AppendAdware(action);
    }
    return group;
}

void CAdwareScanner::EndScanLog(const ScanResult& result) {
    // A check of a part is no scan of the home: the log keeps only the scans.
    if (pPart) {
        return;
    }
    // What the scan could not look at is part of its record, found or not.
    for (const ScanCoverage::Gap& gap : result.gaps) {
        LogDetection(gap.Line());
    }
    if (result.cancelled) {
        LogDetection(QStringLiteral("Scan cancelled"));
    } else if (result.groups.empty()) {
        LogDetection(QStringLiteral("No adware found"));
    }
    LogDetection(QString::fromLatin1(kScanEnded));
    // The record of the scan is complete on disk before the user decides on removal.
    if (!result.groups.empty() && pLogger) {
        pLogger->StopLogging();
    }
}

const pugi::xml_node CAdwareScanner::SignatureRoot() const {
    const std::shared_ptr<pugi::xml_document> signatures = GetSignatures();
    if (!signatures) {
        MErrorLib::MErrRaiseException(
            QStringLiteral("Adware signatures missing, unable to perform scan.") + Text::Gap() +
            QStringLiteral("CAdwareScanner.Scan"));
    }
    const pugi::xml_node root = signatures->document_element();
    if (!root) {
        MErrorLib::MErrRaiseException(QStringLiteral(
            "Adware signatures missing, unable to perform scan. (CAdwareScanner.Scan)"));
    }
    return root;
}

void CAdwareScanner::PrepareScan(const pugi::xml_node& root, ScanResult& result) {
    LogDetection(QStringLiteral("----- Scan Started -----"));
    LoadBrowserExtensionsList();
    pGlobCache = PathGlob::FolderCache();
    pPatternsSource.reset();
    CompileContentPatterns(root);
    result.signaturesVersion = GetLoadedSigsVersion();
    LogDetection(QStringLiteral("Scanning with signatures version ") +
                 QString::number(GetLoadedSigsVersion()));
    ReadLoginItems();
}

void CAdwareScanner::PreparePart(const pugi::xml_node& root, ScanResult& result) {
    if (pPart->freshInventory || !pInventory) {
        LoadBrowserExtensionsList();
        pPatternsSource.reset();
    }
    pGlobCache = PathGlob::FolderCache();
    CompileContentPatterns(root);
    result.signaturesVersion = GetLoadedSigsVersion();
    if (pPart->loginItems) {
        ReadLoginItems();
    }
}

void CAdwareScanner::CompileContentPatterns(const pugi::xml_node& root) {
    const std::shared_ptr<pugi::xml_document> source = GetSignatures();
    if (pContentPatterns && pPatternsSource && pPatternsSource == source) {
        return;
    }
    pPatternsSource = source;
    pContentPatterns = std::make_shared<const ContentPatterns>(
        ContentPatternsOf(root), ContentPatterns::BackReferences::Leave);
    // Before anything reads an extension: a packed file is then read once, for its id, its
    // name and every pattern.
    for (const InventoryExtension& entry : pInventory->Extensions()) {
        if (entry.extension) {
            entry.extension->UseContentPatterns(pContentPatterns);
        }
    }
}

void CAdwareScanner::ReadLoginItems() {
    try {
        pLoginItemsAtLastScan = Scripts().GetLoginItems();
    } catch (const std::exception& error) {
        // One entry adware made unreadable must not hide everything else from the scan: the
        // rest goes on, and no login item counts as present.
        pLoginItemsAtLastScan.clear();
        Console::Write(QStringLiteral("Unable to get login items. (CAdwareScanner.Scan) : ") +
                       RuntimeExceptionExtensions::Message(error) +
                       QStringLiteral("; the scan goes on without them"));
        LogDetection(QStringLiteral("Login items could not be read"));
    }
}

void CAdwareScanner::ScanFamilies(const pugi::xml_node& root, ScanProgress* progress,
                                  ScanResult& result) {
    const std::vector<pugi::xml_node> families = Elements(root);
    if (progress) {
        progress->Started(static_cast<int>(families.size()));
    }
    for (const pugi::xml_node& family : families) {
        if (progress && progress->CancelRequested()) {
            // What a stopped scan found is no verdict on the home: none of it is handed on.
            result.cancelled = true;
            result.groups.clear();
            return;
        }
        if (auto group = ScanFamily(family, progress)) {
            result.groups.push_back(std::move(group));
        }
    }
    result.completed = true;
}

ScanResult CAdwareScanner::Scan(ScanProgress* progress) {
    ScanResult result;
    // Every reader below notes here what it could not read or searched only in part.
    ScanCoverage coverage(pContentByteBudget);
    const ScanCoverage::Scope coverageScope(coverage);
    // A failure to log is told once the scan is over, by the front end.
    pLogProblem.clear();
    pScanning = true;
    struct ScanningEnds {
        CAdwareScanner& scanner;
        ScanProgress* progress;
        ~ScanningEnds() {
            scanner.pScanning = false;
            if (progress) {
                progress->Finished();
            }
        }
    } scanningEnds{*this, progress};
    try {
        const pugi::xml_node root = SignatureRoot();
        if (pPart) {
            PreparePart(root, result);
        } else {
            PrepareScan(root, result);
        }
        if (progress && progress->CancelRequested()) {
            result.cancelled = true;
        } else {
            try {
                ScanFamilies(root, progress, result);
            } catch (const std::exception& error) {
                Console::Write(CaughtLine(error, QStringLiteral(" building list of detected adware"),
                                          QStringLiteral("CAdwareScanner.Scan")));
                result.error = RuntimeExceptionExtensions::Message(error);
                result.groups.clear();
                result.completed = false;
            }
        }
        result.gaps = coverage.Gaps();
        result.partial = !result.gaps.empty();
        if (result.error.isEmpty()) {
            EndScanLog(result);
        } else {
            LogDetection(QString::fromLatin1(kScanEnded));
        }
    } catch (const std::exception& error) {
        Console::Write(CaughtLine(error, QString(), QStringLiteral("CAdwareScanner.Scan")));
        throw;
    }
    result.logProblem = pLogProblem;
    return result;
}

ScanResult CAdwareScanner::Scan(const Part& part) {
    pPart = &part;
    struct PartEnds {
        const Part*& part;
        ~PartEnds() { part = nullptr; }
    } partEnds{pPart};
    return Scan(nullptr);
}

void CAdwareScanner::LoadBrowserExtensionsList() {
    try {
        pInventory = std::make_shared<BrowserInventory>(Folders());
    } catch (const std::exception& error) {
        Console::Write(CaughtLine(error, QString(),
                                  QStringLiteral("CAdwareScanner.LoadBrowserExtensionsList")));
        MErrorLib::MErrRaiseException(
            QStringLiteral("Unknown error identifying all browser extensions.") + Text::Gap() +
            QStringLiteral("CAdwareScanner.LoadBrowserExtensionsList"));
    }
}

std::shared_ptr<BrowserInventory> CAdwareScanner::Inventory() {
    if (!pInventory) {
        LoadBrowserExtensionsList();
    }
    return pInventory;
}

std::vector<std::shared_ptr<CBrowserExtension>>
CAdwareScanner::FindMatchingExtensions(const QString& namePattern, const QString& contentPattern,
                                       std::vector<std::shared_ptr<CBrowserExtension>>* unsure) {
    try {
        std::vector<std::shared_ptr<CBrowserExtension>> matches;
        for (const InventoryExtension& entry : Inventory()->Extensions()) {
            const auto& extension = entry.extension;
            if (extension && pContentPatterns) {
                extension->UseContentPatterns(pContentPatterns);
            }
            if (!extension) {
                continue;
            }
            if (extension->MatchesSignature(namePattern, contentPattern)) {
                matches.push_back(extension);
            } else if (unsure && extension->LastContentTestWasCut()) {
                unsure->push_back(extension);
            }
        }
        return matches;
    } catch (const std::exception& error) {
        Console::Write(ErrorLine(error, QStringLiteral("CAdwareScanner.FindMatchingExtensions")));
        return {};
    }
}

void CAdwareScanner::LogDetection(const CAdwareRemovalAction* action) {
    if (pLoggingFailure != 0) {
        return;
    }
    if (!action) {
        pLoggingFailure = -1;
        Console::Write(QStringLiteral("Error (%1) in CAdwareScanner.LogDetection : bad parameter "
                                      "passed to method")
                           .arg(pLoggingFailure));
        return;
    }
    LogDetection(action->AdwareName() + QStringLiteral(" : ") + action->Description() +
                 (action->NeedsReview() ? QStringLiteral(" (not fully searched: to review)")
                                        : QString()));
}

void CAdwareScanner::LogDetection(const QString& text) {
    if (pLoggingFailure != 0 || pPart) {
        return;
    }
    if (!pLogger) {
        pLoggingFailure = -1;
        Console::Write(QStringLiteral("Error (%1) in CAdwareScanner.LogDetection : pLogger = nil")
                           .arg(pLoggingFailure));
    } else {
        const int code = pLogger->Log(text);
        if (code == 0) {
            return;
        }
        pLoggingFailure = code;
        Console::Write(QStringLiteral("Error (%1) in CAdwareScanner.LogDetection").arg(code));
    }
    // Reported once: the scan and the removal go on without a log for the rest of the run. During
    // a scan the front end tells it, once the scan is over.
    const QString message = (QStringLiteral("Error logging detected adware: %1").arg(pLoggingFailure) +
                     Text::Gap() +
                     QStringLiteral("There was a problem logging the adware detections. This is "
                                    "probably the result of corrupt home folder permissions. See "
                                    "the FAQ in the Purgewell help for assistance."));
    if (pScanning) {
        pLogProblem = message;
    } else {
        UI().ShowMessage(message);
    }
}

bool CAdwareScanner::HasDoneScan() const {
    return pLogger && pLogger->LogFileExists();
}

FileItem CAdwareScanner::GetLogFile() const {
    return pLogger ? pLogger->LogFile() : FileItem();
}
