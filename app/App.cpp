// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/App.h"

#include "app/BackgroundScan.h"
#include "config/AppConfig.h"
#include "logging/CLogger.h"
#include "logging/RuntimeException.h"
#include "network/NetworkAccess.h"
#include "platform/AppVersion.h"
#include "platform/Console.h"
#include "platform/Events.h"
#include "platform/HomeLock.h"
#include "platform/ServiceManager.h"
#include "platform/Shell.h"
#include "platform/Text.h"
#include "platform/UserInterface.h"
#include "removal/RemovalResult.h"
#include "removal/RemovalRun.h"
#include "report/CSystemReporter.h"
#include "scanner/CAdwareScanner.h"
#include "scripts/HelperScripts.h"
#include "session/Session.h"
#include "ui/AboutWindow.h"
#include "ui/AdwareDetectionWindow.h"
#include "ui/DonationRequestWindow.h"
#include "ui/HandlerGuard.h"
#include "ui/MainMenuBar.h"
#include "ui/MainWindow.h"
#include "ui/NextStepsWindow.h"
#include "ui/ScanOutcome.h"
#include "ui/SignatureUpdateOutcome.h"
#include "ui/QtUserInterface.h"
#include "ui/ReportSendWindow.h"
#include "ui/ResourcePicture.h"
#include "ui/RestoreWindow.h"
#include "ui/SysReportWindow.h"
#include "ui/UpdateWindow.h"
#include "update/MySUUpdater.h"

#include <QAction>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>

// ---------------------------------------------------------------------------------------------
// Command line

namespace {
// The error for an unknown option or argument, naming it as it was written, dashes included.
QString UnknownArgument(const QCommandLineParser& parser, const QStringList& given) {
    // Qt lists unknown option names without their dashes, so the loop looks for the argument as
    // typed. For example, given "--frob=1", unknownOptionNames() gives "frob". The text before '='
    // is "--frob", which strips to "frob" and matches, so the error shows "--frob=1". When Qt
    // names no unknown option, as for a missing value, its own error text is shown.
    const QStringList unknown = parser.unknownOptionNames();
    QString shown = unknown.isEmpty() ? parser.errorText() : unknown.first();
    for (const QString& argument : given) {
        // Only the text before the first '=' is compared, so "--name=value" matches the bare name
        // Qt reports.
        QString name = argument.section(u'=', 0, 0);
        while (name.startsWith(u'-')) {
            name.remove(0, 1);
        }
        // The leading-dash test keeps a positional word that happens to equal the unknown name
        // from being shown in its place.
        if (argument.startsWith(u'-') && !unknown.isEmpty() && name == unknown.first()) {
            shown = argument;
            break;
        }
    }
    return QStringLiteral("unknown argument \"%1\"").arg(shown);
}

// The folder an option names into `folder`; false (with the error set) when it is set empty.
bool ReadFolderOption(const QCommandLineParser& parser, const QCommandLineOption& option,
                      QString& folder, QString& error) {
    // An option that was not given leaves `folder` as it was and is not an error.
    if (!parser.isSet(option)) {
        return true;
    }
    folder = parser.value(option);
    // "--home=" reaches here with an empty value, which is refused rather than read as the user's
    // own home.
    if (folder.isEmpty()) {
        error = QStringLiteral("--%1 needs a folder").arg(option.names().first());
        return false;
    }
    return true;
}
} // namespace

// The arguments go through three filters before Qt parses them: Finder serial numbers are dropped,
// a value-taking option left last is caught, and after parsing no positional argument is allowed.
// On the first failure, `error` is set and the options read so far are returned unfinished.
AppCommandLine AppCommandLine::Parse(const QStringList& arguments) {
    AppCommandLine result;
    QStringList given;
    for (const QString& argument : arguments) {
        // The Mac's process serial number, passed by older versions of the Finder.
        if (!argument.startsWith(QStringLiteral("-psn_"))) {
            given << argument;
        }
    }
    // Only the last argument is checked. A folder option with nothing after it gets this specific
    // message instead of Qt's missing-value text. For example, ["--offline", "--home"] yields
    // "--home needs a folder".
    for (const char* folderOption : {"--home", "--system-root"}) {
        if (!given.isEmpty() && given.last() == QLatin1String(folderOption)) {
            result.error = QStringLiteral("%1 needs a folder").arg(QLatin1String(folderOption));
            return result;
        }
    }
    QCommandLineParser parser;
    // With this mode, "-home" and "-scan" are read like "--home" and "--scan"; "-h" still matches
    // the short help name.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption home(QStringLiteral("home"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption systemRoot(QStringLiteral("system-root"), QString(),
                                        QStringLiteral("DIR"));
    const QCommandLineOption offline(QStringLiteral("offline"));
    const QCommandLineOption scan(QStringLiteral("scan"));
    const QCommandLineOption version(QStringLiteral("version"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    parser.addOptions({home, systemRoot, offline, scan, version, help});
    // QCommandLineParser::parse takes the first element as the program name, so a name is put in
    // front of the filtered arguments.
    if (!parser.parse(QStringList{QStringLiteral("Purgewell")} + given)) {
        result.error = UnknownArgument(parser, given);
        return result;
    }
    // The program takes no positional arguments: the first one is reported as unknown.
    if (!parser.positionalArguments().isEmpty()) {
        result.error =
            QStringLiteral("unknown argument \"%1\"").arg(parser.positionalArguments().first());
        return result;
    }
    // The || stops at the first failure, so with both options empty only the --home error is
    // reported.
    if (!ReadFolderOption(parser, home, result.options.home, result.error) ||
        !ReadFolderOption(parser, systemRoot, result.options.systemRoot, result.error)) {
        return result;
    }
    result.options.offline = parser.isSet(offline);
    result.options.scanAtStart = parser.isSet(scan);
    result.version = parser.isSet(version);
    result.help = parser.isSet(help);
    return result;
}

// The help text lists every option except --help itself.
QString AppCommandLine::Usage() {
    return QStringLiteral(
        "usage: Purgewell [--home DIR] [--system-root DIR] [--offline] [--scan]\n"
        "       Purgewell --version\n"
        "  --home DIR          work on the home folder DIR instead of your own\n"
        "  --system-root DIR   read the machine's folders below DIR (a Mac disk mounted there)\n"
        "  --offline           use the signatures at hand; do not ask the server\n"
        "  --scan              scan as soon as the main window is shown\n");
}

// ---------------------------------------------------------------------------------------------
// The object and its start-up

App::App(const AppOptions& options)
    : pFolders(options.folders ? *options.folders
                               : SpecialFolders::ForHome(options.home, options.systemRoot)),
      pOffline(options.offline), pScanAtStart(options.scanAtStart), pUI(options.ui),
      pUpdaterUI(options.updaterUI), pQuit(options.quit) {
    // Tests pass their own interfaces. Otherwise the Qt ones are made and owned here, and
    // pUI/pUpdaterUI always point to whichever is in use.
    if (!pUI) {
        pOwnUI = std::make_unique<QtUserInterface>(*this, pFolders.home.NativePath());
        pUI = pOwnUI.get();
    }
    if (!pUpdaterUI) {
        pOwnUpdaterUI = std::make_unique<QtUpdaterUserInterface>();
        pUpdaterUI = pOwnUpdaterUI.get();
    }
    pNetwork = std::make_unique<NetworkAccess>();
    pScripts = std::make_unique<HelperScripts>(pFolders.resources, pFolders.home);
    // The picture folder is process-wide state; the destructor clears it again.
    ResourcePicture::UseFolder(pFolders.resources.NativePath());
    // The application's one menu bar, and the handlers of the application's own commands.
    pMenuBar = new MainMenuBar(pUI);
    RegisterMenuHandlers();
}

// The steps run in a fixed order. Later starts are refused, the worker is joined, windows close
// while the session still exists, and then the session goes.
App::~App() {
    // No later start is handed to a session that is going.
    pSingleInstance.reset();
    // The quiet check's worker holds a raw pointer to pUpdater. It is joined here, before the
    // members are destroyed after this body.
    CancelQuietUpdateCheck();
    // The windows go first: they reach the scanner through this object while they close.
    CloseWindows();
    // Resetting before member destruction ends the session while pNetwork and pScripts, whose
    // pointers it was given, still exist.
    pSession.reset();
    ResourcePicture::UseFolder(QString());
}

// Deleting through a QPointer that has become null does nothing, so windows already gone are
// skipped. If deleting the main window also takes the menu bar, the next delete sees null.
void App::CloseWindows() {
    // The main window holds the menu bar where it shows it.
    delete pMainWindow;
    delete pMenuBar;
    delete pDetectionWindow;
    delete pAboutWindow;
    delete pNextStepsWindow;
    delete pReportSendWindow;
    delete pRestoreWindow;
    // Each SysReportWindow is kept in the list; entries for windows already destroyed are null and
    // skipped.
    for (const QPointer<SysReportWindow>& window : pReportWindows) {
        delete window;
    }
    pReportWindows.clear();
}

// Null until CreateScanner has succeeded, or after the destructor has reset the session.
CAdwareScanner* App::GetScanner() const {
    return pSession ? &pSession->Scanner() : nullptr;
}

// The session gets copies of the folders and raw pointers to the network and scripts owned here.
// If Session's constructor throws, pSession stays null; Initialize catches that.
void App::CreateScanner() {
    SessionServices services;
    services.folders = pFolders;
    services.ui = pUI;
    services.network = pNetwork.get();
    services.scripts = pScripts.get();
    services.signatures.offline = pOffline;
    pSession = std::make_unique<Session>(services);
}

// The table pairs each menu item name with its handler. The same name is used to look up the
// action and to build the place ("App.ScannerUpdate") that HandlerGuard::Run is given. The
// handlers' bool results are not used.
void App::RegisterMenuHandlers() {
    MainMenuBar* menuBar = pMenuBar;
    const struct {
        const char* item;
        bool (App::*handler)();
    } handlers[] = {
        {"ScannerUpdate", &App::ScannerUpdate},
        {"ScannerRestore", &App::ScannerRestore},
        {"HelpHelp", &App::HelpHelp},
        {"ScannerOpenLog", &App::ScannerOpenLog},
        {"ScannerRevealLog", &App::ScannerRevealLog},
        {"AppAbout", &App::AppAbout},
        {"HelpSupport", &App::HelpSupport},
        {"AppUpdates", &App::AppUpdates},
    };
    for (const auto& entry : handlers) {
        // The member pointer and place are copied into the lambda because `entry` and the table
        // end with this function.
        const auto handler = entry.handler;
        const QString place = QStringLiteral("App.") + QString::fromLatin1(entry.item);
        connect(menuBar->Item(QString::fromLatin1(entry.item)), &QAction::triggered, this,
                [this, handler, place] {
                    HandlerGuard::Run(pUI, place, [this, handler] { (this->*handler)(); });
                });
    }
    // Watch is connected on its own because its handler needs the checked state that
    // QAction::triggered carries.
    connect(menuBar->Item(QStringLiteral("ScannerWatch")), &QAction::triggered, this,
            [this](bool on) {
                HandlerGuard::Run(pUI, QStringLiteral("App.ScannerWatch"),
                                  [this, on] { ScannerWatch(on); });
            });
    // The unit may be turned on or off outside the application: asked each time the menu opens.
    connect(menuBar->Menu(QStringLiteral("ScannerMenu")), &QMenu::aboutToShow, this,
            [this] { ShowWatchState(); });
    // Quitting from the menu ends with exit code 0.
    connect(menuBar->Item(QStringLiteral("FileQuit")), &QAction::triggered, this, [this] {
        HandlerGuard::Run(pUI, QStringLiteral("App.FileQuit"), [this] { Quit(0); });
    });
}

void App::Start() {
    // The zero-delay timer runs start-up only once the event loop is running, so Quit can end that
    // loop.
    QTimer::singleShot(0, this, [this] {
        bool finished = false;
        HandlerGuard::Run(pUI, QStringLiteral("App.Event_Open"), [this, &finished] {
            Event_Open();
            finished = true;
        });
        // A start-up that broke off has no window to go on with.
        if (!finished && !pQuitRequested) {
            Quit(1);
        }
    });
}

void App::Event_Open() {
    Initialize();
}

void App::RecordStartupStep(const QString& step) {
    // Steps are recorded before the step runs, so a step that breaks off is still the last one
    // listed.
    pStartupSteps << step;
    emit StartupStep(step);
}

void App::Initialize() {
    // The donation request is modal: start-up waits here until it closes.
    if (!AlreadyDonated()) {
        RecordStartupStep(QStringLiteral("donation request"));
        ShowDonationRequest();
    }

    RecordStartupStep(QStringLiteral("scanner"));
    try {
        // A failure here ends start-up before any update check or window. The error goes to the
        // console and to a message, and the exit code is 1.
        CreateScanner();
    } catch (const std::exception& error) {
        using namespace RuntimeExceptionExtensions;
        Console::Write(ErrorLine(error, QStringLiteral("App.Initialize")));
        UI().ShowMessage(QStringLiteral("Error %1").arg(Number(error)) + Text::Gap() +
                         Message(error));
        Quit(1);
        return;
    }

    RecordStartupStep(QStringLiteral("update check"));
    // Offline runs skip the update check entirely, though its step is still recorded.
    if (!pOffline) {
        // After the main window is up: the check waits for the network, the user does not.
        QTimer::singleShot(0, this, [this] {
            HandlerGuard::Run(pUI, QStringLiteral("App.CheckForUpdates"),
                              [this] { StartQuietUpdateCheck(); });
        });
    }

    RecordStartupStep(QStringLiteral("main window"));
    MainWindow& window = TheMainWindow();
    window.show();
    window.raise();
    window.activateWindow();
    // Listening begins only after the window exists, because a later start is answered by raising
    // that window.
    ListenForLaterStarts();
    if (pScanAtStart) {
        // As the menu's Scan does it: the window's own command.
        pMenuBar->Item(QStringLiteral("ScannerScan"))->trigger();
    }
}

void App::ListenForLaterStarts() {
    // The listener is keyed by this home's path, so only starts over the same home reach this
    // session. A failed Listen is only logged; the session carries on without it.
    pSingleInstance = std::make_unique<SingleInstance>(pFolders.home.NativePath());
    connect(pSingleInstance.get(), &SingleInstance::Requested, this,
            &App::TakeLaterStart);
    if (!pSingleInstance->Listen()) {
        Console::Write(
            QStringLiteral("Purgewell: a later start over this home cannot reach this window"));
    }
}

void App::TakeLaterStart(SingleInstance::Request request) {
    MainWindow& window = TheMainWindow();
    window.show();
    window.raise();
    window.activateWindow();
    emit BroughtToFront(request);
    // A scan request while a scan runs is ignored; the window is still raised and the signal still
    // sent.
    if (request == SingleInstance::Request::Scan && !pScanning) {
        // From the event loop, not from inside the socket's handler: the scan runs its own loop.
        QTimer::singleShot(0, this, [this] {
            // pScanning is checked again because a scan may have begun between the request and
            // this deferred call.
            if (!pScanning) {
                pMenuBar->Item(QStringLiteral("ScannerScan"))->trigger();
            }
        });
    }
}

void App::ScannerWatch(bool on) {
    const QString unit = QStringLiteral("purgewell-watch.service");
    // The outcome of enabling or disabling the user unit is read from the bool each call returns.
    const bool done =
        on ? ServiceManager::EnableUserUnit(unit) : ServiceManager::DisableUserUnit(unit);
    if (!done) {
        UI().ShowMessage(on ? QStringLiteral("The background watch could not be turned on.")
                            : QStringLiteral("The background watch could not be turned off."));
    }
    // The check mark is re-read from the service state, so after a failed change it shows what is
    // really set, not what was clicked.
    ShowWatchState();
}

void App::ShowWatchState() {
    pMenuBar->Item(QStringLiteral("ScannerWatch"))
        ->setChecked(ServiceManager::IsUserUnitEnabled(QStringLiteral("purgewell-watch.service")));
}

void App::Quit(int exitCode) {
    // The request and code are kept first, so QuitRequested() and ExitCode() report them even when
    // a test's pQuit only records them.
    pQuitRequested = true;
    pExitCode = exitCode;
    if (pQuit) {
        pQuit(exitCode);
    } else {
        // QCoreApplication::exit takes effect only when control returns to the event loop; code
        // after this call still runs.
        QCoreApplication::exit(exitCode);
    }
}

void App::ShowDonationRequest() {
    // While the modal request is up, a second call raises it instead of opening another.
    if (pDonationRequest) {
        pDonationRequest->raise();
        pDonationRequest->activateWindow();
        return;
    }
    // The window lives on this stack frame; when exec() returns it is destroyed and the QPointer
    // turns null again.
    DonationRequestWindow window(*this);
    pDonationRequest = &window;
    window.exec();
}

MySUUpdater* App::MakeUpdater() {
    // The updater is made once and then reused. A failed Load leaves pUpdater null, so each later
    // check alerts and tries again.
    if (!pUpdater) {
        UpdaterSettings settings;
        if (!UpdaterSettings::Load(pFolders.resources, pFolders.home, pFolders.ApplicationFolder(),
                                   settings)) {
            // Nothing is kept, so the next check tries again.
            UI().ShowAlert(QStringLiteral("Update check failed"),
                           QStringLiteral("Unable to check for updates"),
                           QStringLiteral("The Sparkle update framework could not be "
                                          "initialized."));
            return nullptr;
        }
        pUpdater = std::make_unique<MySUUpdater>(settings, UI(), pUpdaterUI);
    }
    return pUpdater.get();
}

void App::StartQuietUpdateCheck() {
    // While a quiet check runs, no updater is fetched and no second worker starts.
    MySUUpdater* updater = pQuietCheck ? nullptr : MakeUpdater();
    if (!updater) {
        return;
    }
    // `found` is shared by the worker and the finished handler; the shared_ptr keeps it alive for
    // whichever uses it last.
    auto found = std::make_shared<MySUUpdater::Check>();
    pQuietCheck.reset(QThread::create([updater, found] {
        try {
            *found = updater->FetchUpdate();
        } catch (const std::exception& error) {
            found->status = MySUUpdater::Check::Status::Unreachable;
            found->error = RuntimeExceptionExtensions::Message(error);
        }
    }));
    // Queued to this thread; dropped with this object.
    connect(pQuietCheck.get(), &QThread::finished, this, [this, found] {
        // A cancelled check has already reset pQuietCheck; the handler then has nothing to
        // present.
        if (!pQuietCheck) {
            return;
        }
        // wait() makes sure the thread has fully ended before its QThread is destroyed by reset().
        pQuietCheck->wait();
        pQuietCheck.reset();
        HandlerGuard::Run(pUI, QStringLiteral("App.CheckForUpdates"),
                          [this, found] { pUpdater->Present(*found, false); });
    });
    pQuietCheck->start();
}

void App::CancelQuietUpdateCheck() {
    if (pQuietCheck) {
        // requestInterruption only sets a flag the worker may read; wait() then blocks until
        // FetchUpdate returns, however long that takes.
        pQuietCheck->requestInterruption();
        pQuietCheck->wait();
        pQuietCheck.reset();
    }
}

void App::CheckForUpdates(bool inBackground) {
    const QString title = QStringLiteral("Update check failed");
    const QString subject = QStringLiteral("Unable to check for updates");
    try {
        // MakeUpdater has already alerted when it returns null, so this returns silently.
        if (!MakeUpdater()) {
            return;
        }
        if (inBackground) {
            pUpdater->checkForUpdatesInBackground();
        } else {
            pUpdater->checkForUpdates();
        }
    } catch (const std::exception& error) {
        using namespace RuntimeExceptionExtensions;
        // Any exception is written to the console with its type, number and message; the user sees
        // only a general alert.
        Console::Write(Type(error) + QStringLiteral(" raised in App.CheckForUpdates : (%1) %2")
                                         .arg(Number(error))
                                         .arg(Message(error)));
        UI().ShowAlert(title, subject,
                       QStringLiteral("An unknown error occurred while checking for updates."));
    }
}

// ---------------------------------------------------------------------------------------------
// Menu commands

bool App::ScannerUpdate() {
    // Without a session the command does nothing, and it still answers true like every handler.
    if (pSession) {
        // Never two updates of one home's signatures at once.
        HomeLock lock(pSession->Folders().ApplicationFolder());
        // Only Busy stops the update; any other outcome goes on to load. Busy shows the lock's own
        // text.
        if (lock.Acquire(HomeLock::kDefaultTimeoutSeconds, PumpEvents) == HomeLock::Outcome::Busy) {
            UI().ShowMessage(lock.BusyText());
            return true;
        }
        const SignatureUpdateResult result = pSession->Signatures().LoadSignatures();
        // An empty message means there is nothing to tell, so no dialog is shown.
        if (const QString said = SignatureUpdateOutcome::Message(result, pOffline);
            !said.isEmpty()) {
            UI().ShowMessage(said);
        }
    }
    return true;
}

bool App::ScannerRestore() {
    ShowRestore();
    return true;
}

bool App::HelpHelp() {
    OpenHelp();
    return true;
}

bool App::ScannerOpenLog() {
    OpenLogFile(false, QStringLiteral("App.ScannerOpenLog"));
    return true;
}

bool App::ScannerRevealLog() {
    OpenLogFile(true, QStringLiteral("App.ScannerRevealLog"));
    return true;
}

void App::OpenLogFile(bool revealFolder, const QString& place) {
    // The message names the caller's place so the two log commands can be told apart.
    if (!pSession) {
        UI().ShowMessage(QStringLiteral("Unknown error locating log file.") + Text::Gap() + place +
                         QStringLiteral(" -> pScanner = nil"));
        return;
    }
    const FileItem logFile = pSession->LogFile();
    // The log must both be set and exist on disk. Revealing opens its parent folder rather than
    // the file.
    if (logFile && logFile.Exists()) {
        const FileItem shown = revealFolder ? logFile.Parent() : logFile;
        if (!UI().OpenFile(shown)) {
            // Without this the command would do nothing at all: say so, and where the log is, so
            // the user can open it by hand.
            UI().ShowMessage((revealFolder ? QStringLiteral("The log file's folder could not be shown.")
                                           : QStringLiteral("The log file could not be opened.")) +
                             Text::Gap() +
                             QStringLiteral("No application on this computer opened it. The log "
                                            "file is at:\n") +
                             logFile.NativePath());
        }
        return;
    }
    // Reached when there is no log file or it does not exist yet.
    UI().ShowMessage(QStringLiteral("Log file not found.") + Text::Gap() +
                     QStringLiteral("If you have not performed a scan yet, this is normal. If you "
                                    "have performed a scan, this is an unexpected condition, and "
                                    "should be reported to Blue Lantern."));
}

bool App::AppAbout() {
    ShowAbout();
    return true;
}

bool App::HelpSupport() {
    // A mailto link opens the user's mail program addressed to support.
    UI().OpenURL(QStringLiteral("mailto:") + AppConfig::SupportEmail());
    return true;
}

bool App::AppUpdates() {
    CheckForUpdates(false);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Network, documentation and donation state

bool App::HasNetworkConnection() {
    // Both network calls forward to the NetworkAccess made in the constructor.
    return pNetwork->HasNetworkConnection();
}

QByteArray App::GetDataViaSynchronousHTTP(const QString& url) {
    return pNetwork->GetDataViaSynchronousHTTP(url);
}

void App::OpenHelp() {
    // A missing PDF and an exception show the same message; only the exception is also logged.
    const QString failure = QStringLiteral("Unknown error opening documentation.");
    try {
        const FileItem documentation =
            pFolders.resources.Child(QStringLiteral("Purgewell documentation.pdf"));
        if (documentation.Exists()) {
            UI().OpenFile(documentation);
        } else {
            UI().ShowMessage(failure);
        }
    } catch (const std::exception& error) {
        Console::Write(
            RuntimeExceptionExtensions::ErrorLine(error, QStringLiteral("App.OpenHelp")));
        UI().ShowMessage(failure);
    }
}

bool App::AlreadyDonated() const {
    try {
        // The marker path is appData/<application identifier>/Donated. Any missing folder or
        // exception counts as not donated, so the request is shown again.
        if (!pFolders.appData) {
            return false;
        }
        return pFolders.appData.Child(AppConfig::ApplicationIdentifier())
            .Child(QStringLiteral("Donated"))
            .Exists();
    } catch (const std::exception&) {
        return false;
    }
}

void App::AlreadyDonated(bool donated) {
    // Nothing removes the marker, so false leaves it as it is.
    if (!donated) {
        return;
    }
    try {
        if (!pFolders.appData) {
            throw IOException(0, QStringLiteral("no application data folder"));
        }
        const FileItem folder = pFolders.appData.Child(AppConfig::ApplicationIdentifier());
        // The per-application folder is created only if it is missing; a failed create is thrown
        // to the catch below.
        if (!folder.Exists() && !folder.CreateAsFolder()) {
            throw IOException(0, QStringLiteral("unable to create ") + folder.NativePath());
        }
        const FileItem marker = folder.Child(QStringLiteral("Donated"));
        if (!marker.Exists()) {
            // The empty marker file is created by running touch through Shell::Run with the path's
            // shell form.
            Shell::Run(QStringLiteral("touch ") + marker.ShellPath());
        }
    } catch (const std::exception& error) {
        // A failure is only logged: the user is not told, and the next start asks again.
        Console::Write(
            RuntimeExceptionExtensions::ErrorLine(error, QStringLiteral("App.AlreadyDonated")));
    }
}

// ---------------------------------------------------------------------------------------------
// The windows

namespace {
// A window that has closed may wait for its deletion; it no longer counts as open.
template <typename Window> Window* IfOpen(const QPointer<Window>& window) {
    // A hidden window counts as closed, so the next Show* call makes a new one and replaces the
    // pointer.
    return window && window->isVisible() ? window.data() : nullptr;
}

template <typename Window> void BringToFront(Window& window) {
    window.show();
    window.raise();
    window.activateWindow();
}

// The place named in removal errors and log-write failures.
const char* const kRemovalPlace = "AdwareDetectionWindow.RemoveSelectedAdware";
} // namespace

MainWindow& App::TheMainWindow() {
    // The main window is made on first use with the menu bar it shows.
    if (!pMainWindow) {
        pMainWindow = new MainWindow(*this, pMenuBar);
    }
    return *pMainWindow;
}

MainMenuBar* App::MenuBar() const {
    return pMenuBar;
}

MainWindow* App::ExistingMainWindow() const {
    return pMainWindow;
}

DonationRequestWindow* App::OpenDonationRequest() const {
    return pDonationRequest;
}

AdwareDetectionWindow& App::DetectionWindow() {
    // Only a newly made window is shown here; an open one is returned as it is, without being
    // raised.
    AdwareDetectionWindow* window = OpenDetectionWindow();
    if (!window) {
        window = new AdwareDetectionWindow(*this);
        pDetectionWindow = window;
        window->show();
    }
    return *window;
}

AdwareDetectionWindow* App::OpenDetectionWindow() const {
    return IfOpen(pDetectionWindow);
}

bool App::HasOpenResults() const {
    const AdwareDetectionWindow* results = OpenDetectionWindow();
    // Results count only while the window is visible and lists at least one detection.
    return results && results->isVisible() && !results->AdwareDetections().empty();
}

AboutWindow* App::OpenAboutWindow() const {
    return IfOpen(pAboutWindow);
}

NextStepsWindow* App::OpenNextStepsWindow() const {
    return IfOpen(pNextStepsWindow);
}

ReportSendWindow* App::OpenReportSendWindow() const {
    return IfOpen(pReportSendWindow);
}

RestoreWindow* App::OpenRestoreWindow() const {
    return IfOpen(pRestoreWindow);
}

RestoreWindow& App::ShowRestore() {
    // An existing open window is reused; either way it is shown, raised and activated.
    RestoreWindow* window = OpenRestoreWindow();
    if (!window) {
        window = new RestoreWindow(*this);
        pRestoreWindow = window;
    }
    BringToFront(*window);
    return *window;
}

AboutWindow& App::ShowAbout() {
    AboutWindow* window = OpenAboutWindow();
    if (!window) {
        // The signature facts are taken when the window is made. An About window that stays open
        // keeps the facts it got then.
        window = new AboutWindow(LoadedSignatures());
        pAboutWindow = window;
    }
    BringToFront(*window);
    return *window;
}

void App::ShowNextSteps() {
    NextStepsWindow* window = OpenNextStepsWindow();
    if (!window) {
        auto made = std::make_unique<NextStepsWindow>(*this);
        // If Load fails, the unique_ptr deletes the new window: nothing is shown and nothing is
        // recorded.
        if (!made->Load()) {
            return;
        }
        window = made.release();
        pNextStepsWindow = window;
    }
    BringToFront(*window);
}

void App::ShowSystemReport() {
    // Report windows are not reused; each call may add one. Entries whose window was destroyed are
    // pruned first. ShowNew may return null, and then nothing is added.
    pReportWindows.removeAll(nullptr);
    if (SysReportWindow* window = SysReportWindow::ShowNew(*this)) {
        pReportWindows << window;
    }
}

void App::ShowReportSendWindow(const QString& report) {
    ReportSendWindow* window = OpenReportSendWindow();
    if (!window) {
        window = new ReportSendWindow(*this);
        pReportSendWindow = window;
    }
    // An open send window is reused, and its text is replaced with the new report before it is
    // shown modally.
    window->SetReportText(report);
    window->ShowModal();
}

// ---------------------------------------------------------------------------------------------
// What the windows ask of the session

void App::Scan() {
    // A missing session is an exception here, left for the caller's handler guard to deal with.
    if (!pSession) {
        throw RuntimeException(-1, QStringLiteral("The scanner has not been made."));
    }
    // The windows wait for the scan in its progress window; a second request meanwhile is none.
    if (pScanning) {
        // A second request while a scan runs returns at once, with no error.
        return;
    }
    ProgressWindowHolder progress;
    progress.Hold(UI().CreateProgressWindow());
    if (!progress) {
        throw RuntimeException(-1, QStringLiteral("The progress window could not be made."));
    }
    pScanning = true;
    // The guard's destructor clears pScanning on every exit from this function, including an
    // exception thrown by Run.
    struct ScanningEnds {
        bool& scanning;
        ~ScanningEnds() { scanning = false; }
    } scanningEnds{pScanning};
    const ScanResult result = BackgroundScan::Run(*pSession, *progress);
    // The progress window closes before the outcome is shown.
    progress.Close();
    ScanOutcome::Present(UI(), result);
}

SignatureFacts App::LoadedSignatures() const {
    // Without a session the facts are default-constructed.
    if (!pSession) {
        return {};
    }
    const SignatureStore& signatures = pSession->Signatures();
    return {signatures.GetLoadedSigsVersion(), signatures.GetLoadedAdwareSigCount()};
}

QString App::SystemReport() {
    if (!pSession) {
        throw RuntimeException(-1, QStringLiteral("The scanner has not been made."));
    }
    // The reporter is a snapshot of this moment and is not kept.
    CSystemReporter reporter(pSession->ForReport());
    return reporter.GetReport();
}

bool App::HasDoneScan() const {
    return pSession && pSession->HasDoneScan();
}

void App::SendEmail(const QString& subject, const QString& body) {
    pScripts->SendEmailToMe(subject, body);
}

bool App::RemoveFindings(const std::vector<std::shared_ptr<CAdwareRemovalAction>>& findings) {
    // Without a session, nothing is removed: the error is logged and shown, and false is returned.
    if (!pSession) {
        Console::Write(
            QStringLiteral("Error in %1 : scanner = nil").arg(QLatin1String(kRemovalPlace)));
        UI().ShowMessage(QStringLiteral("Unknown error in %1").arg(QLatin1String(kRemovalPlace)) +
                         Text::Gap() +
                         QStringLiteral("Adware could not be removed due to an unexpected "
                                        "internal error."));
        return false;
    }
    CLogger* logger = pSession->Logger();
    // A missing logger is only logged; removal goes on, and OfferRestart skips its log lines.
    if (!logger) {
        Console::Write(
            QStringLiteral("Error in %1 : logger = nil").arg(QLatin1String(kRemovalPlace)));
    }

    // One removal at a time in a home, whichever Purgewell runs it; the window stays open for a
    // later try when another one keeps working.
    HomeLock lock(pSession->Folders().ApplicationFolder());
    // Returning false when busy keeps the detection window open for a later try.
    if (lock.Acquire(HomeLock::kDefaultTimeoutSeconds, PumpEvents) == HomeLock::Outcome::Busy) {
        UI().ShowMessage(lock.BusyText());
        return false;
    }

    // The desktop tells what the run did once, from its result, rather than notice by notice.
    auto* desktop = dynamic_cast<QtUserInterface*>(pUI);
    if (desktop) {
        desktop->HoldRemovalNotices();
    }
    RemovalResult result;
    try {
        result = pSession->Removal().Run(findings);
    } catch (...) {
        if (desktop) {
            // On an exception the held notices are released with an empty result before the
            // exception is passed on.
            desktop->ShowRemovalOutcome(RemovalResult{}, {}, {});
        }
        throw;
    }
    bool errorTold = false;
    if (desktop) {
        // The destination is copied because the callback may run after `result` has gone.
        const QString removals = result.destination;
        errorTold = desktop->ShowRemovalOutcome(
            result, [this, removals] { UI().OpenFile(FileItem(removals)); },
            [this] { ShowRestore(); });
    }
    // An error is shown here only when the desktop did not already report it.
    if (!result.error.isEmpty() && !errorTold) {
        UI().ShowMessage(result.error);
    }
    // The run's result says whether a removed finding asks for a restart.
    if (result.restartNeeded) {
        OfferRestart(logger);
    }
    // True means the removal ran, even when `result.error` holds an error.
    return true;
}

void App::OfferRestart(CLogger* logger) {
    // No is the default answer, so dismissing the question does not restart.
    const bool restart =
        UI().AskYesNo(QStringLiteral("Some items that were removed require a restart.") +
                          Text::Gap() + QStringLiteral("Do you want to restart your computer now?"),
                      DefaultAnswer::No);
    // Lines are written only when there is a logger; a nonzero code from Log goes to the console.
    auto log = [&](const QString& line) {
        if (!logger) {
            return;
        }
        const int code = logger->Log(line);
        if (code != 0) {
            Console::Write(QStringLiteral("Error (%1) writing to log in %2")
                               .arg(QString::number(code), QLatin1String(kRemovalPlace)));
        }
    };
    if (restart) {
        log(QStringLiteral("===== Attempting restart ====="));
        try {
            // A failed restart is logged and shown instead of being passed to the caller.
            pScripts->RestartComputer();
        } catch (const std::exception& error) {
            // The restart could not be started: say so rather than end the program.
            Console::Write(
                RuntimeExceptionExtensions::ErrorLine(error, QLatin1String(kRemovalPlace)));
            UI().ShowMessage(RuntimeExceptionExtensions::Message(error));
        }
    } else {
        log(QStringLiteral("===== User declined restart ====="));
    }
    // Logging stops after either answer, whether the restart began or not.
    if (logger) {
        logger->StopLogging();
    }
}
