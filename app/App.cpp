#include "app/App.h"

#include "app/NetworkAccess.h"
#include "platform/UserInterface.h"
#include "scanner/CAdwareScanner.h"
#include "scripts/HelperScripts.h"

namespace {
App* gInstance = nullptr;
}

App::App(const AppOptions& options)
    : pFolders(options.folders ? *options.folders : SpecialFolders::ForHome(options.home)),
      pOffline(options.offline), pUI(options.ui) {
    pNetwork = std::make_unique<NetworkAccess>();
    pScripts = std::make_unique<HelperScripts>(pFolders.resources, pFolders.home);
    gInstance = this;
}

App::~App() {
    pScanner.reset();
    if (gInstance == this) {
        gInstance = nullptr;
    }
}

App* App::Instance() {
    return gInstance;
}

void App::CreateScanner() {
    ScannerServices services;
    services.folders = pFolders;
    services.ui = pUI;
    services.network = pNetwork.get();
    services.scripts = pScripts.get();
    services.offline = pOffline;
    pScanner = std::make_unique<CAdwareScanner>(services);
}
