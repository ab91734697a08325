// SPDX-License-Identifier: GPL-3.0-or-later
// The application's update checks: the quiet one at start-up and the Check for Updates command,
// through the application object, against a loopback server that publishes signed builds.
#include "support/AppTestSupport.h"
#include "support/LoopbackHttpServer.h"
#include "support/UpdateFeed.h"
#include "support/WindowTestSupport.h"

#include "config/AppConfig.h"
#include "platform/AppVersion.h"
#include "platform/Console.h"
#include "ui/DonationRequestWindow.h"
#include "ui/MainMenuBar.h"
#include "ui/MainWindow.h"
#include "ui/MessageWindow.h"
#include "ui/UpdateWindow.h"
#include "update/MySUUpdater.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <gtest/gtest.h>

namespace {
// The application pointed at the loopback server, whose host counts as the maker's, so that
// nothing is looked up beyond this machine.
class ScopedServerUrl {
public:
    explicit ScopedServerUrl(const QString& url) {
        qputenv("PURGEWELL_SERVER_URL", url.toUtf8());
        qputenv("PURGEWELL_MAKER_HOST", "localhost");
    }
    ~ScopedServerUrl() {
        qunsetenv("PURGEWELL_SERVER_URL");
        qunsetenv("PURGEWELL_MAKER_HOST");
    }
};

// Catches the files the application hands to the desktop, so no installer starts.
class OpenedFiles : public QObject {
    Q_OBJECT
public:
    OpenedFiles() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    ~OpenedFiles() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QStringList urls;
public slots:
    void Open(const QUrl& url) { urls << url.toString(); }
};

QStringList Contents(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// A Resources folder like the bundle's, whose update key is one this test signs with, and a
// loopback server that publishes a signed build newer than the running one.
struct PublishedUpdate {
    PublishedUpdate() : key(resources.path() + QStringLiteral("/keys")) {
        const QDir bundle(QStringLiteral(PURGEWELL_BUNDLE_RESOURCES));
        for (const QString& name : bundle.entryList(QDir::Files)) {
            QFile::copy(bundle.filePath(name), resources.filePath(name));
        }
        QFile::remove(resources.filePath(MySUUpdater::PublicKeyFileName()));
        QFile::copy(key.PublicKey(), resources.filePath(MySUUpdater::PublicKeyFileName()));

        const QString archivePath =
            MakeDebianPackage(resources.filePath(QStringLiteral("keys")), "9.9", 20000);
        QFile file(archivePath);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        archive = file.readAll();
        file.close();
        release.version = QString::number(AppVersion::Build().toInt() + 1);
        release.shortVersion = QStringLiteral("9.9");
        release.url = server.Url() + QStringLiteral("/Purgewell-9.9.deb");
        release.length = archive.size();
        release.signature = key.Sign(archivePath);
        release.notes = QStringLiteral("<h3>What's new</h3><ul><li>Faster scans</li></ul>"
                                       "<img src='http://192.0.2.1/tracker.png'>");
        server.Serve(QStringLiteral("/appcast.xml"), AppcastXml({release}));
        server.Serve(QStringLiteral("/Purgewell-9.9.deb"), archive);
        // The signature server has nothing newer than the shipped signatures.
        server.Serve(QStringLiteral("/sigversion.txt"), "1\n");
    }

    QTemporaryDir resources;
    Ed25519TestKey key;
    LoopbackHttpServer server;
    ScopedServerUrl serverUrl{server.Url()};
    QByteArray archive;
    FeedRelease release;
};
} // namespace

// Without the updater's settings in Resources, every check says so, and no updater is kept, so
// the next check tries again.
TEST(UpdateCheck, WithoutItsSettingsTheUpdaterCannotStartAndSaysSoEveryTime) {
    FakeUserInterface ui;
    AppFixture fixture(&ui);
    QTemporaryDir resources;
    fixture.options.folders->resources = FileItem(resources.path());
    App app(fixture.options);
    app.MenuBar()->Item(QStringLiteral("AppUpdates"))->trigger();
    app.MenuBar()->Item(QStringLiteral("AppUpdates"))->trigger();
    const QString notice = QStringLiteral("alert: Update check failed | Unable to check for "
                                          "updates | The Sparkle update framework could not be "
                                          "initialized.");
    EXPECT_EQ(ui.events, (QStringList{notice, notice}));
    EXPECT_EQ(app.Updater(), nullptr);
}

TEST(UpdateCheck, TwoChecksMakeOneUpdater) {
    PublishedUpdate published;
    published.server.Serve(QStringLiteral("/appcast.xml"), AppcastXml({}));
    AppFixture fixture; // the Qt user interface
    fixture.options.folders->resources = FileItem(published.resources.path());
    App app(fixture.options);
    QStringList seen;
    QList<MySUUpdater*> updaters;
    for (int check = 0; check < 2; ++check) {
        WhenModal<MessageWindow>([&](MessageWindow* window) {
            seen << window->SubjectLabel()->text();
            window->OKButton()->click();
        });
        app.MenuBar()->Item(QStringLiteral("AppUpdates"))->trigger();
        updaters << app.Updater();
    }
    EXPECT_EQ(seen, (QStringList{"You're up to date!", "You're up to date!"}));
    ASSERT_NE(updaters[0], nullptr);
    EXPECT_EQ(updaters[1], updaters[0]);
    EXPECT_EQ(published.server.requestedPaths.count(QStringLiteral("/appcast.xml")), 2);
}

// Start-up over a home with a newer signed build on the server: the update window shows after the
// main window, and Install Update leaves the verified archive in the home's Downloads; a tampered
// archive is refused and leaves nothing.
TEST(UpdateCheck, StartupOffersTheNewerBuildAndInstallKeepsOnlyAVerifiedArchive) {
    for (const bool tampered : {false, true}) {
        SCOPED_TRACE(tampered ? "tampered archive" : "genuine archive");
        PublishedUpdate published;
        if (tampered) {
            QByteArray changed = published.archive;
            changed[changed.size() / 2] = static_cast<char>(changed[changed.size() / 2] ^ 1);
            published.server.Serve(QStringLiteral("/Purgewell-9.9.deb"), changed);
        }
        AppFixture fixture(nullptr, false); // the Qt user interface, online
        fixture.options.folders->resources = FileItem(published.resources.path());
        fixture.home.WriteFile(QStringLiteral("Library/Application Support/") +
                               AppConfig::ApplicationIdentifier() + QStringLiteral("/Donated"));
        MessageBoxResponder responder;
        OpenedFiles opened;
        App app(fixture.options);
        QStringList seen;
        WhenModal<UpdateWindow>([&](UpdateWindow* window) {
            seen << window->windowTitle() << window->MessageLabel()->text();
            EXPECT_TRUE(window->ReleaseNotes()->toPlainText().contains("Faster scans"));
            EXPECT_TRUE(app.StartupSteps().contains(QStringLiteral("main window")));
            ASSERT_NE(app.ExistingMainWindow(), nullptr);
            EXPECT_TRUE(app.ExistingMainWindow()->isVisible());
            SaveScreenshot(window, QStringLiteral("update-window"));
            if (tampered) {
                WhenModal<MessageWindow>([&](MessageWindow* alert) {
                    seen << alert->SubjectLabel()->text() << alert->MessageLabel()->text();
                    alert->OKButton()->click();
                });
            }
            window->InstallButton()->click();
        });
        ConsoleCapture console;
        app.Start();
        ASSERT_TRUE(WaitUntil(
            [&] {
                return app.StartupSteps().contains(QStringLiteral("main window")) &&
                       !app.QuietUpdateCheckRunning() && !seen.isEmpty() &&
                       QApplication::activeModalWidget() == nullptr;
            },
            60000));
        QStringList expected{"Software Update",
                             QStringLiteral("Purgewell 9.9 is now available, you have %1. Would "
                                            "you like to download it now?")
                                 .arg(AppVersion::Short())};
        if (tampered) {
            expected << "Update Error!"
                     << "The update is improperly signed and could not be validated. Nothing "
                        "was installed.";
        }
        EXPECT_EQ(seen, expected);
        const QString downloads = fixture.home.PathOf(QStringLiteral("Downloads"));
        EXPECT_EQ(Contents(downloads), tampered ? QStringList() : QStringList{"Purgewell-9.9.deb"});
        // A package opens in the desktop's installer.
        EXPECT_EQ(opened.urls, tampered
                                   ? QStringList()
                                   : QStringList{"file://" + downloads + "/Purgewell-9.9.deb"});
        if (!tampered) {
            QFile saved(downloads + QStringLiteral("/Purgewell-9.9.deb"));
            ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
            EXPECT_EQ(saved.readAll(), published.archive);
        }
        // The release notes named a picture elsewhere; nothing but the feed and the archive was
        // asked for.
        EXPECT_EQ(published.server.requestedPaths,
                  (QStringList{"/sigversion.txt", "/appcast.xml", "/Purgewell-9.9.deb"}));
        EXPECT_TRUE(responder.seen.isEmpty()) << responder.seen.value(0).text.toStdString();
    }
}

// A feed server that never answers holds nothing up: the main window is up and takes commands at
// once, the update window comes only after it, and quitting while the check still waits ends the
// check cleanly.
TEST(UpdateCheck, ASilentFeedServerHoldsUpNeitherTheMainWindowNorQuitting) {
    PublishedUpdate published;
    AppFixture fixture(nullptr, false); // the Qt user interface, online
    fixture.options.folders->resources = FileItem(published.resources.path());
    fixture.home.WriteFile(QStringLiteral("Library/Application Support/") +
                           AppConfig::ApplicationIdentifier() + QStringLiteral("/Donated"));
    MessageBoxResponder responder;
    QStringList order;
    {
        auto app = std::make_unique<App>(fixture.options);
        // Signatures first, then the feed: only the feed stays silent.
        QObject::connect(app.get(), &App::StartupStep, [&](const QString& step) {
            if (step == u"update check") {
                published.server.SetSilent(true);
            }
        });
        WhenModal<UpdateWindow>([&](UpdateWindow* window) {
            order << QStringLiteral("update window");
            window->LaterButton()->click();
        });
        app->Start();
        ASSERT_TRUE(WaitUntil([&] {
            return app->ExistingMainWindow() && app->ExistingMainWindow()->isVisible() &&
                   app->QuietUpdateCheckRunning();
        }));
        order << QStringLiteral("main window");
        // The menu's commands answer while the check waits.
        app->MenuBar()->Item(QStringLiteral("AppAbout"))->trigger();
        EXPECT_NE(app->OpenAboutWindow(), nullptr);
        EXPECT_TRUE(app->QuietUpdateCheckRunning());
        SaveScreenshot(app->ExistingMainWindow(), QStringLiteral("startup-silent-feed"));
        // Quit with the check still waiting: its worker is stopped and the application goes.
        app->Quit(0);
        app.reset();
    }
    EXPECT_EQ(order, QStringList{"main window"});

    // Once the server answers, the update window follows the main window.
    published.server.SetSilent(false);
    App app(fixture.options);
    WhenModal<UpdateWindow>([&](UpdateWindow* window) {
        order << (app.ExistingMainWindow() && app.ExistingMainWindow()->isVisible()
                      ? QStringLiteral("update window over the main window")
                      : QStringLiteral("update window alone"));
        window->LaterButton()->click();
    });
    app.Start();
    ASSERT_TRUE(WaitUntil([&] { return order.size() == 2; }, 60000));
    EXPECT_EQ(order, (QStringList{"main window", "update window over the main window"}));
    EXPECT_TRUE(responder.seen.isEmpty()) << responder.seen.value(0).text.toStdString();
}

#include "App_update_check_test.moc"
