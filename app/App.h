#pragma once

#include "platform/SpecialFolders.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class CAdwareScanner;
class HelperScripts;
class NetworkAccess;
class UserInterface;

// How the application is started: over which home, with which user interface.
struct AppOptions {
    QString home;                          // --home DIR; empty: the user's own home
    std::optional<SpecialFolders> folders; // tests: the folders to use instead of those of `home`
    UserInterface* ui = nullptr;           // tests: a fake; null: the Qt user interface
    bool offline = false;                  // skip the signature server
};

// The application object: start-up, the one scanner, and the application-level commands.
// (Partial until the application issue lands: the parts that windows rely on.)
class App : public QObject {
    Q_OBJECT
public:
    explicit App(const AppOptions& options);
    ~App() override;

    // The running application object, or null when none exists.
    static App* Instance();
    CAdwareScanner* GetScanner() const { return pScanner.get(); }
    UserInterface& UI() const { return *pUI; }
    const SpecialFolders& Folders() const { return pFolders; }

    // Start-up step 2: creates the one scanner (which loads the signatures). Public so that tests
    // of single windows can have a scanner without the rest of the start-up.
    void CreateScanner();

protected:
    SpecialFolders pFolders;
    bool pOffline = false;
    std::unique_ptr<UserInterface> pOwnUI;
    UserInterface* pUI = nullptr;
    std::unique_ptr<NetworkAccess> pNetwork;
    std::unique_ptr<HelperScripts> pScripts;
    std::unique_ptr<CAdwareScanner> pScanner;
};
