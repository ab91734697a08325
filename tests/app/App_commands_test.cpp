// SPDX-License-Identifier: GPL-3.0-or-later
// The application's menu commands, its documentation command and its donation state.
#include "support/AppTestSupport.h"

#include "config/AppConfig.h"
#include "logging/CLogger.h"
#include "logging/RuntimeException.h"
#include "platform/Console.h"
#include "scanner/CAdwareScanner.h"
#include "session/Session.h"
#include "support/WindowTestSupport.h"
#include "ui/MainMenuBar.h"
#include "ui/MainWindow.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
const QString kLogNotFound = QStringLiteral(
    "Log file not found.\n\nIf you have not performed a scan yet, this is normal. If you have "
    "performed a scan, this is an unexpected condition, and should be reported to Blue Lantern.");

void Trigger(App& app, const char* itemName) {
    QAction* item = app.MenuBar()->Item(QString::fromLatin1(itemName));
    ASSERT_NE(item, nullptr) << itemName;
    item->trigger();
}
} // namespace

// Open Log file opens the log; Reveal Log File opens the folder that holds it. Without a scanner,
// before the first scan or when nothing could open what they handed on, they explain themselves. Each case goes through the menu item, so
// the handlers' registration is tested along with them.
TEST(AppCommands, LogCommands) {
    enum class State { NoScanner, NoLogYet, Logged, LoggedButNothingOpens };
    const QString notOpened = QStringLiteral(
        "message: The log file could not be opened.\n\nNo application on this computer opened it. "
        "The log file is at:\n%1/Purgewell_log.txt");
    const QString notShown = QStringLiteral(
        "message: The log file's folder could not be shown.\n\nNo application on this computer "
        "opened it. The log file is at:\n%1/Purgewell_log.txt");
    const struct {
        const char* item;
        State state;
        QString expectedEvent; // "%1" stands for the application folder
        QString thenEvent = {};
    } cases[] = {
        {"ScannerOpenLog", State::NoScanner,
         "message: Unknown error locating log file.\n\nApp.ScannerOpenLog -> pScanner = nil"},
        {"ScannerRevealLog", State::NoScanner,
         "message: Unknown error locating log file.\n\nApp.ScannerRevealLog -> pScanner = nil"},
        {"ScannerOpenLog", State::NoLogYet, "message: " + kLogNotFound},
        {"ScannerRevealLog", State::NoLogYet, "message: " + kLogNotFound},
        {"ScannerOpenLog", State::Logged, "open file: %1/Purgewell_log.txt"},
        {"ScannerRevealLog", State::Logged, "open file: %1"},
        {"ScannerOpenLog", State::LoggedButNothingOpens, "open file: %1/Purgewell_log.txt",
         notOpened},
        {"ScannerRevealLog", State::LoggedButNothingOpens, "open file: %1", notShown},
    };
    for (const auto& test : cases) {
        FakeUserInterface ui;
        AppFixture fixture(&ui);
        App app(fixture.options);
        if (test.state != State::NoScanner) {
            app.CreateScanner();
            ASSERT_NE(app.GetScanner(), nullptr);
        }
        ui.openFileSucceeds = test.state != State::LoggedButNothingOpens;
        if (test.state == State::Logged || test.state == State::LoggedButNothingOpens) {
            ASSERT_NE(app.GetScanner()->Logger(), nullptr);
            EXPECT_EQ(app.GetScanner()->Logger()->Log(QStringLiteral("a scan")), 0);
        }
        ui.events.clear();
        Trigger(app, test.item);
        const QString folder = fixture.home.PathOf(QStringLiteral("Library/Application Support/") +
                                                   AppConfig::ApplicationIdentifier());
        QStringList expected{QString(test.expectedEvent).replace("%1", folder)};
        if (!test.thenEvent.isEmpty()) {
            expected << QString(test.thenEvent).replace("%1", folder);
        }
        EXPECT_EQ(ui.events, expected) << test.item << " in state " << int(test.state);
    }
}

// The desktop's own opener, on a machine where nothing can open a file: no opener on the PATH and
// no desktop settings (the offscreen platform has no opener at all; a real display's would look on
// the PATH). The log's commands say so in a message box instead of doing nothing.
TEST(AppCommands, LogCommandsSayWhenNothingOpensTheLog) {
    AppFixture fixture;
    App app(fixture.options);
    app.CreateScanner(); // before the PATH is emptied: the signatures are checked with openssl
    ASSERT_NE(app.GetScanner(), nullptr);
    ASSERT_EQ(app.GetScanner()->Logger()->Log(QStringLiteral("a scan")), 0);
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    const QByteArray emptyFolder = QFile::encodeName(empty.path());
    ScopedEnvironment path("PATH", emptyFolder);
    ScopedEnvironment configHome("XDG_CONFIG_HOME", emptyFolder);
    ScopedEnvironment configDirs("XDG_CONFIG_DIRS", emptyFolder);
    ScopedEnvironment dataHome("XDG_DATA_HOME", emptyFolder);
    ScopedEnvironment dataDirs("XDG_DATA_DIRS", emptyFolder);
    const QString log = fixture.home.PathOf(QStringLiteral("Library/Application Support/") +
                                            AppConfig::ApplicationIdentifier() +
                                            QStringLiteral("/Purgewell_log.txt"));
    const struct {
        const char* item;
        QString subject;
    } cases[] = {
        {"ScannerOpenLog", QStringLiteral("The log file could not be opened.")},
        {"ScannerRevealLog", QStringLiteral("The log file's folder could not be shown.")},
    };
    for (const auto& test : cases) {
        MessageBoxResponder responder;
        Trigger(app, test.item);
        ASSERT_EQ(responder.seen.size(), 1) << test.item;
        EXPECT_EQ(responder.seen[0].text, test.subject);
        EXPECT_TRUE(responder.seen[0].informativeText.endsWith(log))
            << responder.seen[0].informativeText.toStdString();
    }
}

TEST(AppCommands, OtherMenuCommandsReachTheirHandlers) {
    const struct {
        const char* item;
        QString expectedStart;
    } cases[] = {
        {"HelpSupport", "open url: mailto:" + AppConfig::SupportEmail()},
        // A bundle without the updater's feed and key cannot check.
        {"AppUpdates", "alert: Update check failed | Unable to check for updates | The Sparkle "
                       "update framework could not be initialized."},
        // The bundle of the test build carries no documentation.
        {"HelpHelp", "message: Unknown error opening documentation."},
    };
    for (const auto& test : cases) {
        FakeUserInterface ui;
        AppFixture fixture(&ui);
        QTemporaryDir resources;
        fixture.options.folders->resources = FileItem(resources.path());
        App app(fixture.options);
        Trigger(app, test.item);
        ASSERT_EQ(ui.events.size(), 1) << test.item;
        EXPECT_TRUE(ui.events[0].startsWith(test.expectedStart))
            << test.item << ": " << ui.events[0].toStdString();
    }
}

TEST(AppCommands, UpdateSignaturesRepeatsTheLoadingOnlyWithAScanner) {
    FakeUserInterface ui;
    AppFixture fixture(&ui);
    QTemporaryDir emptyResources;
    fixture.options.folders->resources = FileItem(emptyResources.path());
    App app(fixture.options);
    Trigger(app, "ScannerUpdate"); // no scanner yet: nothing happens
    EXPECT_TRUE(ui.events.isEmpty());

    app.CreateScanner();
    const QStringList atStart = ui.events;
    ASSERT_FALSE(atStart.isEmpty()); // the unusable signatures were reported
    ui.events.clear();
    Trigger(app, "ScannerUpdate");
    // The whole loading runs again, with the same messages; then, since this run is offline, the
    // user is told that updates are off rather than left guessing.
    QStringList expected = atStart;
    expected << QStringLiteral("message: Signature updates are off\n\nPurgewell was started with "
                               "--offline, so it does not download signatures in this run.");
    EXPECT_EQ(ui.events, expected);
}

// Offline with signatures at hand, the command names the version in use.
TEST(AppCommands, UpdateSignaturesOfflineSaysUpdatesAreOffAndTheVersionInUse) {
    FakeUserInterface ui;
    AppFixture fixture(&ui);
    App app(fixture.options);
    app.CreateScanner();
    ASSERT_NE(app.GetSession()->Signatures().GetSignatures(), nullptr);
    const qint32 version = app.GetSession()->Signatures().LastUpdate().version;
    ASSERT_GT(version, 0);
    ui.events.clear();
    Trigger(app, "ScannerUpdate");
    EXPECT_EQ(ui.messages.size(), 1) << ui.messages.join(u'\n').toStdString();
    EXPECT_EQ(ui.messages.value(0),
              QStringLiteral("Signature updates are off\n\nPurgewell was started with --offline, "
                             "so it does not download signatures in this run. The signatures in "
                             "use are version %1.")
                  .arg(version));
}

// The documentation ships in the bundle's Resources folder and opens from there.
TEST(AppCommands, HelpOpensTheDocumentationOfTheResourcesFolder) {
    FakeUserInterface ui;
    AppFixture fixture(&ui);
    App app(fixture.options);
    const QString pdf =
        QStringLiteral(PURGEWELL_BUNDLE_RESOURCES) + QStringLiteral("/Purgewell documentation.pdf");
    ASSERT_TRUE(QFileInfo(pdf).isFile());
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5) == "%PDF-");
    app.OpenHelp();
    EXPECT_EQ(ui.events, QStringList{"open file: " + pdf});
}

TEST(AppCommands, DonationState) {
    FakeUserInterface ui;
    AppFixture fixture(&ui);
    const QString folder = fixture.home.PathOf(QStringLiteral("Library/Application Support/") +
                                               AppConfig::ApplicationIdentifier());
    App app(fixture.options);

    // No application folder yet: not donated; recording makes the folder, then the marker.
    ASSERT_FALSE(QFileInfo::exists(folder));
    EXPECT_FALSE(app.AlreadyDonated());
    app.AlreadyDonated(false);
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Donated")));
    app.AlreadyDonated(true);
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/Donated")).isFile());
    EXPECT_TRUE(app.AlreadyDonated());

    // Only existence counts: a folder of that name is a donation too.
    QFile::remove(folder + QStringLiteral("/Donated"));
    EXPECT_FALSE(app.AlreadyDonated());
    QDir().mkdir(folder + QStringLiteral("/Donated"));
    EXPECT_TRUE(app.AlreadyDonated());
    app.AlreadyDonated(true); // an existing marker is left as it is
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/Donated")).isDir());
}

TEST(AppCommands, DonationMarkerWithAwkwardHomePath) {
    // The marker is made by a shell command: the home's path must stay one word on it.
    FakeUserInterface ui;
    QTemporaryDir root;
    const QString home = root.filePath(QStringLiteral("it's a $HOME `x`"));
    QDir().mkpath(home + QStringLiteral("/Library/Application Support"));
    AppOptions options;
    options.folders = SpecialFolders::Build(home, QStringLiteral(PURGEWELL_BUNDLE_RESOURCES),
                                            root.filePath(QStringLiteral("L")),
                                            root.filePath(QStringLiteral("S")));
    options.ui = &ui;
    App app(options);
    app.AlreadyDonated(true);
    EXPECT_TRUE(app.AlreadyDonated());
}

TEST(AppCommands, DonationRecordingFailureIsLogged) {
    FakeUserInterface ui;
    AppFixture fixture(&ui);
    // Application Support is a file: the application folder cannot be made.
    QDir(fixture.home.PathOf(QStringLiteral("Library/Application Support"))).removeRecursively();
    fixture.home.WriteFile(QStringLiteral("Library/Application Support"));
    ConsoleCapture console;
    App app(fixture.options);
    app.AlreadyDonated(true);
    EXPECT_FALSE(app.AlreadyDonated());
    ASSERT_EQ(console.Lines().size(), 1);
    EXPECT_TRUE(
        console.Lines()[0].startsWith(QStringLiteral("Error (0) in App.AlreadyDonated : ")));
    EXPECT_TRUE(ui.events.isEmpty()); // the user is not told
}

namespace {
// A user interface whose progress window and browser fail once armed, as a broken system would.
class FailingUserInterface : public FakeUserInterface {
public:
    bool failing = false;
    std::unique_ptr<ProgressReporter> CreateProgressWindow() override {
        if (failing) {
            throw IOException(7, QStringLiteral("no window can be shown"));
        }
        return FakeUserInterface::CreateProgressWindow();
    }
    void OpenURL(const QString& url) override {
        if (failing) {
            throw IOException(8, QStringLiteral("no browser can be opened"));
        }
        FakeUserInterface::OpenURL(url);
    }
};
} // namespace

// An error inside a handler reaches the user and the console and goes no further: through Qt's
// event loop it would end the program.
TEST(AppCommands, AnErrorInAHandlerIsToldAndTheApplicationGoesOn) {
    const struct {
        const char* name;
        std::function<void(App&)> act;
        QString consoleLine;
        QString message;
    } cases[] = {
        {"update signatures", [](App& app) { Trigger(app, "ScannerUpdate"); },
         "Error (7) in App.ScannerUpdate : no window can be shown",
         "Unknown error in App.ScannerUpdate\n\nno window can be shown"},
        {"support", [](App& app) { Trigger(app, "HelpSupport"); },
         "Error (8) in App.HelpSupport : no browser can be opened",
         "Unknown error in App.HelpSupport\n\nno browser can be opened"},
        {"scan button",
         [](App& app) {
             app.TheMainWindow().findChild<QToolButton*>(QStringLiteral("btnScan"))->click();
         },
         "Unknown error in scanning process : IOException (7) - no window can be shown",
         "Unknown error in scanning process\n\nIOException (7) - no window can be shown"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        FailingUserInterface ui;
        AppFixture fixture(&ui);
        App app(fixture.options);
        app.CreateScanner();
        ASSERT_NE(app.GetScanner(), nullptr);
        ui.events.clear();
        ui.messages.clear();
        ui.failing = true;
        ConsoleCapture console;
        test.act(app);
        EXPECT_TRUE(console.Lines().contains(test.consoleLine))
            << console.Lines().join(u'\n').toStdString();
        EXPECT_EQ(ui.messages, QStringList{test.message});
        EXPECT_FALSE(app.QuitRequested());
    }
}

// The application's folder replaced by a file: the update command used to raise through the menu
// and end the program. It now works in a private folder of this run instead, leaves the file as it
// is, and scanning stays available.
TEST(AppCommands, UpdateSignaturesWithTheApplicationFolderReplacedByAFile) {
    FakeUserInterface ui;
    AppFixture fixture(&ui);
    App app(fixture.options);
    app.CreateScanner();
    ASSERT_NE(app.GetScanner(), nullptr);
    const QString folder = fixture.home.PathOf(QStringLiteral("Library/Application Support/") +
                                               AppConfig::ApplicationIdentifier());
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    ui.events.clear();
    ConsoleCapture console;
    Trigger(app, "ScannerUpdate");
    EXPECT_NE(app.GetSession()->Signatures().GetSignatures(), nullptr);
    EXPECT_FALSE(ui.scanningDisabled);
    // Only the word that this offline run updates nothing: no error.
    ASSERT_EQ(ui.messages.size(), 1) << ui.messages.join(u'\n').toStdString();
    EXPECT_TRUE(ui.messages[0].startsWith(QStringLiteral("Signature updates are off")));
    const QString said =
        QStringLiteral("The application folder %1 is not used: %2 is a symbolic link or a file; "
                       "using the private temporary folder ")
            .arg(folder, AppConfig::ApplicationIdentifier());
    EXPECT_TRUE(std::any_of(console.Lines().begin(), console.Lines().end(),
                            [&said](const QString& l) { return l.startsWith(said); }))
        << console.Lines().join(u'\n').toStdString();
    EXPECT_TRUE(QFileInfo(folder).isFile());
    EXPECT_EQ(QFileInfo(folder).size(), 0);
    EXPECT_FALSE(app.QuitRequested());
}

// A Save dialog (the system report's) opens in the home the application works on, never in the
// real home of whoever runs it with --home.
TEST(AppCommands, TheSaveDialogOpensInTheHomeInUse) {
    AppFixture fixture; // the Qt user interface
    // The dialog keeps its history in the user's settings: those of the test's home.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       fixture.home.PathOf(QStringLiteral(".config")));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       fixture.home.PathOf(QStringLiteral(".config")));
    App app(fixture.options);
    QString opened;
    WhenModal<QFileDialog>([&](QFileDialog* dialog) {
        opened = dialog->directory().absolutePath();
        dialog->reject();
    });
    EXPECT_EQ(app.UI().AskSaveFileName(QStringLiteral("Report.txt"), QStringLiteral("Text"),
                                       {QStringLiteral("txt")}),
              QString());
    EXPECT_EQ(opened, QDir(fixture.home.folders.home.NativePath()).absolutePath());
    EXPECT_NE(opened, QDir::homePath());
}
