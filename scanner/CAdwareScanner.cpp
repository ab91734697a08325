#include "scanner/CAdwareScanner.h"

#include "extensions/CBrowserExtension.h"
#include "extensions/CChromeExtCollection.h"
#include "extensions/CFirefoxExtCollection.h"
#include "extensions/CSafariExtCollection.h"
#include "logging/CLogger.h"
#include "logging/MErrorLib.h"
#include "platform/Console.h"
#include "removal/CAdwareRemovalAction.h"
#include "scanner/CAdwareDetectionGroup.h"

using RuntimeExceptionExtensions::ErrorLine;

CAdwareScanner::CAdwareScanner(const ScannerServices& services) : pServices(services) {
    try {
        LoadSignatures();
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

// Placeholder bodies until the scan issue lands.
void CAdwareScanner::Scan() {}

void CAdwareScanner::LoadBrowserExtensionsList() {
    pSafariExtensions = std::make_shared<CSafariExtCollection>(Folders());
    pChromeExtensions = std::make_shared<CChromeExtCollection>(Folders());
    pFirefoxExtensions = std::make_shared<CFirefoxExtCollection>(Folders());
}

std::shared_ptr<CSafariExtCollection> CAdwareScanner::GetSafariExtCollection() {
    if (!pSafariExtensions) {
        LoadBrowserExtensionsList();
    }
    return pSafariExtensions;
}

std::shared_ptr<CChromeExtCollection> CAdwareScanner::GetChromeExtCollection() {
    if (!pChromeExtensions) {
        LoadBrowserExtensionsList();
    }
    return pChromeExtensions;
}

std::shared_ptr<CFirefoxExtCollection> CAdwareScanner::GetFirefoxExtCollection() {
    if (!pFirefoxExtensions) {
        LoadBrowserExtensionsList();
    }
    return pFirefoxExtensions;
}

std::vector<std::shared_ptr<CBrowserExtension>>
CAdwareScanner::FindMatchingExtensions(const QString&, const QString&) {
    return {};
}

void CAdwareScanner::LogDetection(const CAdwareRemovalAction*) {}

void CAdwareScanner::LogDetection(const QString&) {}

bool CAdwareScanner::HasDoneScan() const {
    return pLogger && pLogger->LogFileExists();
}

FileItem CAdwareScanner::GetLogFile() const {
    return pLogger ? pLogger->LogFile() : FileItem();
}
