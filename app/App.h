// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/SingleInstance.h"
#include "platform/SpecialFolders.h"
#include "ui/DesktopActions.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class AboutWindow;
class QThread;
class AdwareDetectionWindow;
class CAdwareScanner;
class Session;
class CLogger;
class DonationRequestWindow;
class HelperScripts;
class MainMenuBar;
class MainWindow;
class MySUUpdater;
class NetworkAccess;
class NextStepsWindow;
class ReportSendWindow;
class RestoreWindow;
class SysReportWindow;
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
    bool scanAtStart = false; // --scan: a scan once the main window is shown ("Scan now")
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

// The desktop session, one per run, made by main: start-up, the one scanner, the windows and the
// application-level commands of the menu bar. It makes each window when it is first needed, keeps
// it while it is open, and hands it what it needs: itself as the window's DesktopActions (the
// commands a window triggers, the facts it shows), and the Qt user interface reaches the main and
// detection windows through it as DesktopWindows. Only the session calls the scanner.
// Creating it installs the menu bar and its command handlers; Start() then runs the start-up
// sequence from the event loop.
class App : public QObject, public DesktopActions, public DesktopWindows {
    Q_OBJECT
public:
    explicit App(const AppOptions& options);
    ~App() override;

    // The core session of the home, made by CreateScanner; null until then.
    Session* GetSession() const { return pSession.get(); }
    CAdwareScanner* GetScanner() const;
    UserInterface& UI() override { return *pUI; }
    const SpecialFolders& Folders() const override { return pFolders; }
    HelperScripts& Scripts() const override { return *pScripts; }

    // Start-up step 2: creates the one scanner (which loads the signatures). Public so that tests
    // of single windows can have a scanner without the rest of the start-up.
    virtual void CreateScanner();

    // Raises the open event once the event loop runs; the event runs the start-up sequence.
    void Start();
    void Event_Open();
    // The start-up steps taken so far, in order: "donation request", "scanner", "update check",
    // "main window". Each is also announced by StartupStep as it begins.
    const QStringList& StartupSteps() const { return pStartupSteps; }

    void Quit(int exitCode) override;
    bool QuitRequested() const { return pQuitRequested; }
    int ExitCode() const { return pExitCode; }

    // Handlers of the application's menu commands; each answers true (handled).
    bool ScannerUpdate();
    bool ScannerRestore();
    // Scanner > Watch for Adware in the Background: the watch's user unit turned on or off.
    void ScannerWatch(bool on);
    void ShowWatchState();
    bool HelpHelp();
    bool ScannerOpenLog();
    bool ScannerRevealLog();
    bool AppAbout();
    bool HelpSupport();
    bool AppUpdates();

    QString GetCachedLoginItems() const { return pCachedLoginItems; }
    void SetCachedLoginItems(const QString& loginItems) { pCachedLoginItems = loginItems; }

    bool HasNetworkConnection() override;
    QByteArray GetDataViaSynchronousHTTP(const QString& url);

    // Opens the documentation PDF of the Resources folder with its default application.
    void OpenHelp() override;
    // Whether the user has said that they donated: the "Donated" marker in the application folder.
    bool AlreadyDonated() const;
    // Records the donation (true) by creating the marker. Nothing takes a donation back, so false
    // changes nothing.
    void AlreadyDonated(bool donated);

    // The updater, made by the first update check; null until then.
    MySUUpdater* Updater() const { return pUpdater.get(); }
    // Whether the quiet check of the start-up still waits for the feed on its worker.
    bool QuietUpdateCheckRunning() const { return pQuietCheck != nullptr; }

    // The windows. A window is made when first needed and kept while it is open; once it has
    // closed, the next use makes a new one. The main window and the menu bar live as long as the
    // session.
    MainMenuBar* MenuBar() const;
    MainWindow& TheMainWindow() override;
    MainWindow* ExistingMainWindow() const;
    AdwareDetectionWindow& DetectionWindow() override;
    // Each of these is the open window of its kind, else null.
    AdwareDetectionWindow* OpenDetectionWindow() const;
    AboutWindow* OpenAboutWindow() const;
    NextStepsWindow* OpenNextStepsWindow() const;
    ReportSendWindow* OpenReportSendWindow() const;
    RestoreWindow* OpenRestoreWindow() const;
    DonationRequestWindow* OpenDonationRequest() const;
    // Opens the About window, or brings the open one to the front.
    AboutWindow& ShowAbout();
    // Opens the Restore Removed Items window, or brings the open one to the front.
    RestoreWindow& ShowRestore();
    // Asks for a donation, modally (or brings the request that is up to the front); returns when
    // it closes.
    void ShowDonationRequest();

    // What the windows ask of the session.
    void Scan() override;
    void ShowSystemReport() override;
    void ShowNextSteps() override;
    SignatureFacts LoadedSignatures() const override;
    void RecordDonation() override { AlreadyDonated(true); }
    QString SystemReport() override;
    bool HasDoneScan() const override;
    bool HasOpenResults() const override;
    void ShowReportSendWindow(const QString& report) override;
    void SendEmail(const QString& subject, const QString& body) override;
    bool
    RemoveFindings(const std::vector<std::shared_ptr<CAdwareRemovalAction>>& findings) override;

    // Whether a later start over this home is handed to this session (listening since the main
    // window was shown).
    bool TakesLaterStarts() const { return pSingleInstance && pSingleInstance->Listening(); }

signals:
    void StartupStep(const QString& step);
    // A later start over this home brought the main window to the front (and asked for a scan).
    void BroughtToFront(SingleInstance::Request request);

protected:
    void Initialize();
    void CheckForUpdates(bool inBackground);
    // The updater, made on first use; null (after an alert) when its settings are missing.
    MySUUpdater* MakeUpdater();
    // The start-up's quiet check: the feed is read on a worker thread while the windows go on,
    // and what it found is told on this thread once it is back.
    void StartQuietUpdateCheck();
    // Asks a running quiet check to stop and waits for its worker: at quit, nothing is left
    // running into a session that is gone.
    void CancelQuietUpdateCheck();
    void RegisterMenuHandlers();
    void OpenLogFile(bool revealFolder, const QString& place);
    void RecordStartupStep(const QString& step);
    // Asks whether to restart now, and starts the restart when the user agrees.
    void OfferRestart(CLogger* logger);
    void CloseWindows();
    // From the main window on, a later start over the same home comes here instead of opening a
    // second session.
    void ListenForLaterStarts();
    void TakeLaterStart(SingleInstance::Request request);

    SpecialFolders pFolders;
    bool pOffline = false;
    bool pScanAtStart = false;
    std::unique_ptr<UserInterface> pOwnUI;
    UserInterface* pUI = nullptr;
    std::unique_ptr<NetworkAccess> pNetwork;
    std::unique_ptr<HelperScripts> pScripts;
    std::unique_ptr<Session> pSession;
    bool pScanning = false; // a scan runs on its worker
    std::unique_ptr<UpdaterUserInterface> pOwnUpdaterUI;
    UpdaterUserInterface* pUpdaterUI = nullptr;
    std::unique_ptr<MySUUpdater> pUpdater;
    std::unique_ptr<QThread> pQuietCheck;
    QPointer<MainMenuBar> pMenuBar;
    QPointer<MainWindow> pMainWindow;
    QPointer<AdwareDetectionWindow> pDetectionWindow;
    QPointer<AboutWindow> pAboutWindow;
    QPointer<NextStepsWindow> pNextStepsWindow;
    QPointer<ReportSendWindow> pReportSendWindow;
    QPointer<RestoreWindow> pRestoreWindow;
    QPointer<DonationRequestWindow> pDonationRequest;
    QList<QPointer<SysReportWindow>> pReportWindows;
    QString pCachedLoginItems;
    QStringList pStartupSteps;
    std::function<void(int)> pQuit;
    std::unique_ptr<SingleInstance> pSingleInstance;
    bool pQuitRequested = false;
    int pExitCode = 0;
};
