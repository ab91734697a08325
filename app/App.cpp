#include "app/App.h"

#include "app/HandlerGuard.h"
#include "config/AppConfig.h"
#include "logging/RuntimeException.h"
#include "network/NetworkAccess.h"
#include "platform/AppVersion.h"
#include "platform/Console.h"
#include "platform/Events.h"
#include "platform/HomeLock.h"
#include "platform/Shell.h"
#include "platform/Text.h"
#include "platform/UserInterface.h"
#include "scanner/CAdwareScanner.h"
#include "scripts/HelperScripts.h"
#include "ui/MainMenuBar.h"
#include "ui/MainWindow.h"
#include "ui/QtUserInterface.h"

#include <QAction>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>

namespace {
App* gInstance = nullptr;
} // namespace

// ---------------------------------------------------------------------------------------------
// Command line

AppCommandLine AppCommandLine::Parse(const QStringList& arguments) {
    AppCommandLine result;
    QStringList given;
    for (const QString& argument : arguments) {
        // The Mac's process serial number, passed by older versions of the Finder.
        if (!argument.startsWith(QStringLiteral("-psn_"))) {
            given << argument;
        }
    }
    const QString needsFolder = QStringLiteral("--home needs a folder");
    if (!given.isEmpty() && given.last() == u"--home") {
        result.error = needsFolder;
        return result;
    }
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption home(QStringLiteral("home"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption offline(QStringLiteral("offline"));
    const QCommandLineOption version(QStringLiteral("version"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    parser.addOptions({home, offline, version, help});
    if (!parser.parse(QStringList{QStringLiteral("Purgewell")} + given)) {
        const QStringList unknown = parser.unknownOptionNames();
        QString shown = unknown.isEmpty() ? parser.errorText() : unknown.first();
        // The argument as it was written, dashes included.
        for (const QString& argument : given) {
            QString name = argument.section(u'=', 0, 0);
            while (name.startsWith(u'-')) {
                name.remove(0, 1);
            }
            if (argument.startsWith(u'-') && !unknown.isEmpty() && name == unknown.first()) {
                shown = argument;
                break;
            }
        }
        result.error = QStringLiteral("unknown argument \"%1\"").arg(shown);
        return result;
    }
    if (!parser.positionalArguments().isEmpty()) {
        result.error =
            QStringLiteral("unknown argument \"%1\"").arg(parser.positionalArguments().first());
        return result;
    }
    if (parser.isSet(home)) {
        result.options.home = parser.value(home);
        if (result.options.home.isEmpty()) {
            result.error = needsFolder;
            return result;
        }
    }
    result.options.offline = parser.isSet(offline);
    result.version = parser.isSet(version);
    result.help = parser.isSet(help);
    return result;
}

QString AppCommandLine::Usage() {
    return QStringLiteral("usage: Purgewell [--home DIR] [--offline]\n"
                          "       Purgewell --version\n"
                          "  --home DIR   work on the home folder DIR instead of your own\n"
                          "  --offline    use the signatures at hand; do not ask the server\n");
}

// ---------------------------------------------------------------------------------------------
// The object and its start-up

App::App(const AppOptions& options)
    : pFolders(options.folders ? *options.folders : SpecialFolders::ForHome(options.home)),
      pOffline(options.offline), pUI(options.ui), pQuit(options.quit) {
    if (!pUI) {
        pOwnUI = std::make_unique<QtUserInterface>();
        pUI = pOwnUI.get();
    }
    pNetwork = std::make_unique<NetworkAccess>();
    pScripts = std::make_unique<HelperScripts>(pFolders.resources, pFolders.home);
    gInstance = this;
    // The application's one menu bar, and the handlers of the application's own commands.
    MainMenuBar::Instance();
    RegisterMenuHandlers();
}

App::~App() {
    // The windows go first: they reach the scanner through this object while they close.
    delete MainWindow::ExistingInstance();
    delete MainMenuBar::ExistingInstance();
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

void App::RegisterMenuHandlers() {
    MainMenuBar* menuBar = MainMenuBar::Instance();
    const struct {
        const char* item;
        bool (App::*handler)();
    } handlers[] = {
        {"ScannerUpdate", &App::ScannerUpdate},
        {"HelpHelp", &App::HelpHelp},
        {"ScannerOpenLog", &App::ScannerOpenLog},
        {"ScannerRevealLog", &App::ScannerRevealLog},
        {"AppAbout", &App::AppAbout},
        {"HelpSupport", &App::HelpSupport},
        {"AppUpdates", &App::AppUpdates},
    };
    for (const auto& entry : handlers) {
        const auto handler = entry.handler;
        const QString place = QStringLiteral("App.") + QString::fromLatin1(entry.item);
        connect(menuBar->Item(QString::fromLatin1(entry.item)), &QAction::triggered, this,
                [this, handler, place] {
                    HandlerGuard::Run(place, [this, handler] { (this->*handler)(); });
                });
    }
    connect(menuBar->Item(QStringLiteral("FileQuit")), &QAction::triggered, this,
            [this] { HandlerGuard::Run(QStringLiteral("App.FileQuit"), [this] { Quit(0); }); });
}

void App::Start() {
    QTimer::singleShot(0, this, [this] {
        bool finished = false;
        HandlerGuard::Run(QStringLiteral("App.Event_Open"), [this, &finished] {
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
    pStartupSteps << step;
    emit StartupStep(step);
}

void App::Initialize() {
    if (!AlreadyDonated()) {
        RecordStartupStep(QStringLiteral("donation request"));
        ShowDonationRequest();
    }

    RecordStartupStep(QStringLiteral("scanner"));
    try {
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
    CheckForUpdates(true);

    RecordStartupStep(QStringLiteral("main window"));
    MainWindow* window = MainWindow::Instance();
    window->show();
    window->raise();
    window->activateWindow();
}

void App::Quit(int exitCode) {
    pQuitRequested = true;
    pExitCode = exitCode;
    if (pQuit) {
        pQuit(exitCode);
    } else {
        QCoreApplication::exit(exitCode);
    }
}

void App::ShowDonationRequest() {
    // The donation request window is not part of this version yet; start-up goes straight on.
}

void App::CheckForUpdates(bool inBackground) {
    // The updater is not part of this version yet. The quiet check at start-up says nothing; the
    // user's own command gets an answer.
    if (!inBackground) {
        UI().ShowMessage(QStringLiteral("Checking for updates is coming later.") + Text::Gap() +
                         QStringLiteral("This version of Purgewell cannot yet look for a newer "
                                        "version of itself."));
    }
}

// ---------------------------------------------------------------------------------------------
// Menu commands

bool App::ScannerUpdate() {
    if (pScanner) {
        // Never two updates of one home's signatures at once.
        HomeLock lock(pScanner->Folders().ApplicationFolder());
        if (lock.Acquire(HomeLock::kDefaultTimeoutSeconds, PumpEvents) == HomeLock::Outcome::Busy) {
            UI().ShowMessage(HomeLock::BusyMessage());
            return true;
        }
        pScanner->LoadSignatures();
    }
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
    if (!pScanner) {
        UI().ShowMessage(QStringLiteral("Unknown error locating log file.") + Text::Gap() + place +
                         QStringLiteral(" -> pScanner = nil"));
        return;
    }
    const FileItem logFile = pScanner->GetLogFile();
    if (logFile && logFile.Exists()) {
        UI().OpenFile(revealFolder ? logFile.Parent() : logFile);
        return;
    }
    UI().ShowMessage(QStringLiteral("Log file not found.") + Text::Gap() +
                     QStringLiteral("If you have not performed a scan yet, this is normal. If you "
                                    "have performed a scan, this is an unexpected condition, and "
                                    "should be reported to Blue Lantern."));
}

bool App::AppAbout() {
    // The about window is not part of this version yet: name and version in a notice.
    UI().ShowMessage(QStringLiteral("About Purgewell") + Text::Gap() +
                     QStringLiteral("Purgewell ") + AppVersion::Long() + u'\n' +
                     QStringLiteral("The about window is coming later."));
    return true;
}

bool App::HelpSupport() {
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
    return pNetwork->HasNetworkConnection();
}

QByteArray App::GetDataViaSynchronousHTTP(const QString& url) {
    return pNetwork->GetDataViaSynchronousHTTP(url);
}

QString App::HTTPUserAgent() {
    return NetworkAccess::HTTPUserAgent();
}

void App::OpenHelp() {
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
    if (!donated) {
        return;
    }
    try {
        if (!pFolders.appData) {
            throw IOException(0, QStringLiteral("no application data folder"));
        }
        const FileItem folder = pFolders.appData.Child(AppConfig::ApplicationIdentifier());
        if (!folder.Exists() && !folder.CreateAsFolder()) {
            throw IOException(0, QStringLiteral("unable to create ") + folder.NativePath());
        }
        const FileItem marker = folder.Child(QStringLiteral("Donated"));
        if (!marker.Exists()) {
            Shell::Run(QStringLiteral("touch ") + marker.ShellPath());
        }
    } catch (const std::exception& error) {
        Console::Write(
            RuntimeExceptionExtensions::ErrorLine(error, QStringLiteral("App.AlreadyDonated")));
    }
}
