// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up of the desktop application: the order of its steps, the main window at the end, and
// the two ways start-up can go wrong (no usable signatures, no scanner at all).
#include "support/AppTestSupport.h"

#include "config/AppConfig.h"
#include "logging/RuntimeException.h"
#include "platform/AppVersion.h"
#include "platform/Console.h"
#include "scanner/CAdwareScanner.h"
#include "session/Session.h"
#include "support/WindowTestSupport.h"
#include "ui/DonationRequestWindow.h"
#include "ui/MainWindow.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Runs the start-up; a donation request that comes up is answered Not Now.
QStringList RunStartup(App& app) {
    if (!app.AlreadyDonated()) {
        WhenModal<DonationRequestWindow>(
            [](DonationRequestWindow* window) { window->NotNowButton()->click(); });
    }
    app.Start();
    EXPECT_TRUE(WaitUntil([&] {
        return app.StartupSteps().contains(QStringLiteral("main window")) || app.QuitRequested();
    }));
    return app.StartupSteps();
}

} // namespace

// The whole start-up with the desktop's own user interface, as a user meets it the first time.
TEST(Startup, RunsItsStepsInOrderAndEndsWithTheMainWindow) {
    AppFixture fixture; // the Qt user interface
    MessageBoxResponder responder;
    App app(fixture.options);

    EXPECT_EQ(RunStartup(app),
              (QStringList{"donation request", "scanner", "update check", "main window"}));
    ASSERT_NE(app.GetScanner(), nullptr);
    EXPECT_GT(app.GetSession()->Signatures().GetLoadedAdwareSigCount(), 0);
    MainWindow* window = app.ExistingMainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->ScanningEnabled());
    EXPECT_FALSE(app.QuitRequested());
    EXPECT_TRUE(responder.seen.isEmpty()) << responder.seen.value(0).text.toStdString();
    // The application's folder is made over the given home, not the user's.
    EXPECT_TRUE(QFileInfo(fixture.home.PathOf(QStringLiteral("Library/Application Support/") +
                                              AppConfig::ApplicationIdentifier()))
                    .isDir());
}

TEST(Startup, SkipsTheDonationRequestOnceTheUserHasDonated) {
    FakeUserInterface ui;
    AppFixture fixture(&ui);
    fixture.home.WriteFile(QStringLiteral("Library/Application Support/") +
                           AppConfig::ApplicationIdentifier() + QStringLiteral("/Donated"));
    App app(fixture.options);
    EXPECT_EQ(RunStartup(app), (QStringList{"scanner", "update check", "main window"}));
}

// Signatures that cannot be used turn scanning off while the scanner is made; the main window
// still opens afterwards, with scanning off.
TEST(Startup, UnusableSignaturesDisableScanningBeforeTheMainWindowShows) {
    QTemporaryDir emptyResources;
    AppFixture fixture; // the Qt user interface, so DisableScanning reaches the real window
    fixture.options.folders->resources = FileItem(emptyResources.path());
    MessageBoxResponder responder;
    App app(fixture.options);

    bool disabledWhenShown = false;
    bool hiddenUntilShown = false;
    QObject::connect(&app, &App::StartupStep, [&](const QString& step) {
        if (step == u"main window") {
            MainWindow* window = app.ExistingMainWindow();
            disabledWhenShown = window && !window->ScanningEnabled();
            hiddenUntilShown = window && !window->isVisible();
        }
    });
    EXPECT_EQ(RunStartup(app),
              (QStringList{"donation request", "scanner", "update check", "main window"}));
    EXPECT_TRUE(disabledWhenShown);
    EXPECT_TRUE(hiddenUntilShown);
    ASSERT_NE(app.ExistingMainWindow(), nullptr);
    EXPECT_TRUE(app.ExistingMainWindow()->isVisible());
    EXPECT_FALSE(app.ExistingMainWindow()->ScanningEnabled());
    EXPECT_FALSE(responder.seen.isEmpty()); // the signature loader told the user why
    EXPECT_FALSE(app.QuitRequested());
}

namespace {
class AppWithoutScanner : public App {
public:
    using App::App;
    void CreateScanner() override {
        throw RuntimeException(12, QStringLiteral("not enough memory for the scanner"));
    }
};
} // namespace

TEST(Startup, QuitsWithTheErrorWhenTheScannerCannotBeMade) {
    FakeUserInterface ui;
    AppFixture fixture(&ui);
    ConsoleCapture console;
    AppWithoutScanner app(fixture.options);

    EXPECT_EQ(RunStartup(app), (QStringList{"donation request", "scanner"}));
    EXPECT_TRUE(app.QuitRequested());
    EXPECT_EQ(app.ExitCode(), 1);
    EXPECT_EQ(ui.messages,
              QStringList{QStringLiteral("Error 12\n\nnot enough memory for the scanner")});
    EXPECT_TRUE(console.Contains(
        QStringLiteral("Error (12) in App.Initialize : not enough memory for the scanner")));
    EXPECT_EQ(app.ExistingMainWindow(), nullptr);
}

// The program itself, started over a home of its own: --home decides where it works.
TEST(Startup, TheProgramWorksOverTheHomeGivenOnItsCommandLine) {
    QTemporaryDir root;
    const QString home = root.filePath(QStringLiteral("home"));
    QDir().mkpath(home + QStringLiteral("/Library/Application Support"));
    const QString program = QStringLiteral(PURGEWELL_BUNDLE_MACOS) + QStringLiteral("/Purgewell");

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("elsewhere")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.path());
    process.setProcessEnvironment(environment);
    // A user who has donated: no request holds up the start.
    QDir().mkpath(home + QStringLiteral("/Library/Application Support/") +
                  AppConfig::ApplicationIdentifier());
    QFile(home + QStringLiteral("/Library/Application Support/") +
          AppConfig::ApplicationIdentifier() + QStringLiteral("/Donated"))
        .open(QIODevice::WriteOnly);
    process.start(program, {QStringLiteral("--home"), home, QStringLiteral("--offline")});
    ASSERT_TRUE(process.waitForStarted());
    // The scanner installs the shipped signatures into the application folder of that home.
    const QString installed = home + QStringLiteral("/Library/Application Support/") +
                              AppConfig::ApplicationIdentifier() +
                              QStringLiteral("/signatures.xml");
    const bool arrived = WaitUntil([&] { return QFile::exists(installed); }, 60000);
    const bool stillRunning = process.state() == QProcess::Running;
    process.kill();
    process.waitForFinished();
    EXPECT_TRUE(arrived) << process.readAllStandardError().toStdString();
    EXPECT_TRUE(stillRunning);
    EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("elsewhere/Library"))));
}

// What the program answers without starting: its version needs no display at all; an unknown
// argument is refused with the usage.
TEST(Startup, TheProgramAnswersItsCommandLine) {
    const struct {
        QStringList arguments;
        int exitCode;
        QByteArray output; // in standard output and standard error together
        bool display;
    } cases[] = {
        {{"--hme", "/tmp"}, 2, "unknown argument \"--hme\"", true},
        {{"--version"}, 0, "Purgewell " + AppVersion::Long().toUtf8(), false},
    };
    for (const auto& test : cases) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                           test.display ? QStringLiteral("offscreen") : QStringLiteral("xcb"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(PURGEWELL_BUNDLE_MACOS) + QStringLiteral("/Purgewell"),
                      test.arguments);
        ASSERT_TRUE(process.waitForFinished(60000));
        const QByteArray output = process.readAll();
        EXPECT_EQ(process.exitCode(), test.exitCode) << output.toStdString();
        EXPECT_TRUE(output.contains(test.output)) << output.toStdString();
    }
}

TEST(Startup, CommandLineIsRead) {
    const struct {
        QStringList arguments;
        QString home;
        bool offline;
        bool version;
        QString error;
        QString systemRoot = {};
        bool scan = false;
    } cases[] = {
        {{}, {}, false, false, {}},
        {{"--home", "/tmp/a home"}, "/tmp/a home", false, false, {}},
        {{"--home=/tmp/x", "--offline"}, "/tmp/x", true, false, {}},
        {{"--version"}, {}, false, true, {}},
        {{"-psn_0_12345"}, {}, false, false, {}},
        {{"--home"}, {}, false, false, "--home needs a folder"},
        {{"--home="}, {}, false, false, "--home needs a folder"},
        {{"scan"}, {}, false, false, "unknown argument \"scan\""},
        {{"--bogus"}, {}, false, false, "unknown argument \"--bogus\""},
        {{"--offline", "--home", "/tmp/b"}, "/tmp/b", true, false, {}},
        {{"--home", "/mnt/mac/Users/ann", "--system-root", "/mnt/mac"},
         "/mnt/mac/Users/ann",
         false,
         false,
         {},
         "/mnt/mac"},
        {{"--system-root=/mnt/mac"}, {}, false, false, {}, "/mnt/mac"},
        {{"--system-root"}, {}, false, false, "--system-root needs a folder"},
        {{"--system-root="}, {}, false, false, "--system-root needs a folder"},
        // The watch's "Scan now".
        {{"--scan", "--home", "/tmp/c"}, "/tmp/c", false, false, {}, {}, true},
    };
    for (const auto& test : cases) {
        const AppCommandLine line = AppCommandLine::Parse(test.arguments);
        const std::string context = test.arguments.join(u' ').toStdString();
        EXPECT_EQ(line.error, test.error) << context;
        if (test.error.isEmpty()) {
            EXPECT_EQ(line.options.home, test.home) << context;
            EXPECT_EQ(line.options.systemRoot, test.systemRoot) << context;
            EXPECT_EQ(line.options.offline, test.offline) << context;
            EXPECT_EQ(line.version, test.version) << context;
            EXPECT_EQ(line.options.scanAtStart, test.scan) << context;
        }
    }
}
