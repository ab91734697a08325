// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/Session.h"

#include "logging/CLogger.h"
#include "removal/RemovalRun.h"
#include "scanner/CAdwareScanner.h"

// services.ui, services.scripts and services.folders are used at once, so ui and scripts must not
// be null. The network may be null.
Session::Session(const SessionServices& services)
    : pServices(services),
      pSignatures(services.folders, *services.ui, services.network, services.signatures) {
    // The signatures are loaded before the scanner and the removal run are made. Any
    // std::exception that LoadSignatures rethrows leaves the constructor, and no session is made.
    pSignatures.LoadSignatures();
    pScanner = std::make_unique<CAdwareScanner>(pServices.folders, *pServices.ui,
                                                *pServices.scripts, pSignatures);
    pScanner->ContentByteBudget(pServices.contentByteBudget);
    // Both callbacks hold the scanner by reference. pScanner is declared before pRemoval, so it is
    // destroyed after the run, and the scanner outlives the run that holds these callbacks.
    CAdwareScanner& scanner = *pScanner;
    pRemoval = std::make_unique<RemovalRun>(
        pServices.folders, pServices.ui, pServices.scripts,
        [&scanner](const QString& line) { scanner.LogDetection(line); },
        [&scanner] {
            // The logger is null when the scan log could not be made; stopping the log is then
            // skipped.
            if (CLogger* logger = scanner.Logger()) {
                logger->StopLogging();
            }
        });
}

Session::~Session() = default;

// The version is refreshed on every call, so a run that is fetched again after a reload records
// the signatures then loaded.
RemovalRun& Session::Removal() {
    // The signatures in use now (an update may have loaded newer ones), for the run's journal.
    pRemoval->SetSignaturesVersion(pSignatures.GetLoadedSigsVersion());
    return *pRemoval;
}

ScanResult Session::Scan(ScanProgress* progress) {
    return pScanner->Scan(progress);
}

std::shared_ptr<BrowserInventory> Session::Inventory() {
    return pScanner->Inventory();
}

CLogger* Session::Logger() const {
    return pScanner->Logger();
}

FileItem Session::LogFile() const {
    return pScanner->GetLogFile();
}

bool Session::HasDoneScan() const {
    return pScanner->HasDoneScan();
}

// The report receives copies of the folders and the script pointer, and the log file as the
// scanner reports it now.
ReportSources Session::ForReport() const {
    ReportSources sources;
    sources.folders = pServices.folders;
    sources.scripts = pServices.scripts;
    sources.logFile = LogFile();
    return sources;
}
