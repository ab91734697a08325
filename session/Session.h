// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ScanCoverage.h"
#include "platform/SpecialFolders.h"
#include "report/CSystemReporter.h"
#include "scanner/ScanResult.h"
#include "signatures/SignatureStore.h"

#include <memory>

class BrowserInventory;
class CAdwareScanner;
class CLogger;
class HelperScripts;
class NetworkAccess;
class RemovalRun;
class ScanProgress;
class UserInterface;

// What a session runs on. The front end owns the user interface, the network and the helper
// scripts, and keeps them alive as long as the session.
struct SessionServices {
    SpecialFolders folders;
    UserInterface* ui = nullptr;
    NetworkAccess* network = nullptr; // null: no signature server
    HelperScripts* scripts = nullptr;
    SignatureStore::Settings signatures;
    // Bytes of file and archive contents one scan searches at most (see ScanCoverage).
    qint64 contentByteBudget = ScanCoverage::kDefaultByteBudget;
};

// One home's work, as both front ends do it: the signature store, the scanner with its log, the
// browsers' inventory and the removal run, made once and wired together: the scanner reads the
// store's signatures, the run writes its lines into the scanner's log. Making it loads the
// signatures (an update from the server included unless offline).
class Session {
public:
    explicit Session(const SessionServices& services);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const SpecialFolders& Folders() const { return pServices.folders; }
    UserInterface& UI() const { return *pServices.ui; }
    HelperScripts& Scripts() const { return *pServices.scripts; }

    SignatureStore& Signatures() { return pSignatures; }
    const SignatureStore& Signatures() const { return pSignatures; }
    CAdwareScanner& Scanner() { return *pScanner; }
    const CAdwareScanner& Scanner() const { return *pScanner; }
    RemovalRun& Removal();

    // Scans the home (see CAdwareScanner::Scan).
    ScanResult Scan(ScanProgress* progress = nullptr);
    // What the browsers hold, as of the last scan; taken now when there was none.
    std::shared_ptr<BrowserInventory> Inventory();
    // The scan log, or null when it could not be made.
    CLogger* Logger() const;
    FileItem LogFile() const;
    // Whether a scan of this home has left its log.
    bool HasDoneScan() const;
    // What a system report of this home reads.
    ReportSources ForReport() const;

private:
    SessionServices pServices;
    SignatureStore pSignatures;
    std::unique_ptr<CAdwareScanner> pScanner;
    std::unique_ptr<RemovalRun> pRemoval;
};
