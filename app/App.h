// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/SpecialFolders.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class CAdwareScanner;
class Session;
class HelperScripts;
class MySUUpdater;
class NetworkAccess;
class UpdaterUserInterface;
class UserInterface;

// How the application is started: over which home, with which user interface.
struct AppOptions {
    QString home;                          // --home DIR; empty: the user's own home
    QString systemRoot;                    // --system-root DIR; empty: the machine's own "/"
    std::optional<SpecialFolders> folders; // tests: the folders to use instead of those of `home`
    UserInterface* ui = nullptr;           // tests: a fake; null: the Qt user interface
    UpdaterUserInterface* updaterUI = nullptr; // tests: a fake; null: the Qt update windows
    bool offline = false;                      // skip the signature server and the update feed
    // What quitting does with the exit code; null: the event loop ends. Tests that have no event
    // loop to end record the request instead.
    std::function<void(int)> quit;
};

// The desktop application's command line: "--home DIR", "--system-root DIR", "--offline",
// "--version", "--help".
struct AppCommandLine {
    AppOptions options;
    bool version = false;
    bool help = false;
    QString error; // not empty when the arguments could not be read

    // `arguments` without the program's own name.
    static AppCommandLine Parse(const QStringList& arguments);
    static QString Usage();
};

// The application object: start-up, the one scanner, and the application-level commands of the
// menu bar. Creating it installs the menu bar and its command handlers; Start() then runs the
// start-up sequence from the event loop.
class App : public QObject {
    Q_OBJECT
public:
    explicit App(const AppOptions& options);
    ~App() override;

    // The running application object, or null when none exists.
    static App* Instance();
    // The core session of the home, made by CreateScanner; null until then.
    Session* GetSession() const { return pSession.get(); }
    CAdwareScanner* GetScanner() const;
    UserInterface& UI() const { return *pUI; }
    const SpecialFolders& Folders() const { return pFolders; }
    HelperScripts& Scripts() const { return *pScripts; }

    // Start-up step 2: creates the one scanner (which loads the signatures). Public so that tests
    // of single windows can have a scanner without the rest of the start-up.
    virtual void CreateScanner();

    // Raises the open event once the event loop runs; the event runs the start-up sequence.
    void Start();
    void Event_Open();
    // The start-up steps taken so far, in order: "donation request", "scanner", "update check",
    // "main window". Each is also announced by StartupStep as it begins.
    const QStringList& StartupSteps() const { return pStartupSteps; }

    // Ends the run with `exitCode` once control returns to the event loop.
    void Quit(int exitCode);
    bool QuitRequested() const { return pQuitRequested; }
    int ExitCode() const { return pExitCode; }

    // Handlers of the application's menu commands; each answers true (handled).
    bool ScannerUpdate();
    bool HelpHelp();
    bool ScannerOpenLog();
    bool ScannerRevealLog();
    bool AppAbout();
    bool HelpSupport();
    bool AppUpdates();

    QString GetCachedLoginItems() const { return pCachedLoginItems; }
    void SetCachedLoginItems(const QString& loginItems) { pCachedLoginItems = loginItems; }

    bool HasNetworkConnection();
    QByteArray GetDataViaSynchronousHTTP(const QString& url);
    static QString HTTPUserAgent();

    // Opens the documentation PDF of the Resources folder with its default application.
    void OpenHelp();
    // Whether the user has said that they donated: the "Donated" marker in the application folder.
    bool AlreadyDonated() const;
    // Records the donation (true) by creating the marker. Nothing takes a donation back, so false
    // changes nothing.
    void AlreadyDonated(bool donated);

    // The updater, made by the first update check; null until then.
    MySUUpdater* Updater() const { return pUpdater.get(); }

signals:
    void StartupStep(const QString& step);

protected:
    void Initialize();
    void CheckForUpdates(bool inBackground);
    void ShowDonationRequest();
    void RegisterMenuHandlers();
    void OpenLogFile(bool revealFolder, const QString& place);
    void RecordStartupStep(const QString& step);

    SpecialFolders pFolders;
    bool pOffline = false;
    std::unique_ptr<UserInterface> pOwnUI;
    UserInterface* pUI = nullptr;
    std::unique_ptr<NetworkAccess> pNetwork;
    std::unique_ptr<HelperScripts> pScripts;
    std::unique_ptr<Session> pSession;
    std::unique_ptr<UpdaterUserInterface> pOwnUpdaterUI;
    UpdaterUserInterface* pUpdaterUI = nullptr;
    std::unique_ptr<MySUUpdater> pUpdater;
    QString pCachedLoginItems;
    QStringList pStartupSteps;
    std::function<void(int)> pQuit;
    bool pQuitRequested = false;
    int pExitCode = 0;
};
