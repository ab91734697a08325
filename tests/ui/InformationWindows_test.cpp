// SPDX-License-Identifier: GPL-3.0-or-later
// The About, donation and Next Steps windows.
#include "config/AppConfig.h"
#include "platform/AppVersion.h"
#include "session/Session.h"
#include "support/AppTestSupport.h"
#include "support/LoopbackHttpServer.h"
#include "support/WindowTestSupport.h"
#include "ui/AboutWindow.h"
#include "ui/CButtonLink.h"
#include "ui/DonationRequestWindow.h"
#include "ui/MainMenuBar.h"
#include "ui/MessageWindow.h"
#include "ui/NextStepsWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpServer>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>
#include <optional>

namespace {
// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : pName(name), pOld(qgetenv(name)), pHad(qEnvironmentVariableIsSet(name)) {
        qputenv(name, value);
    }
    ~ScopedEnv() {
        if (pHad) {
            qputenv(pName, pOld);
        } else {
            qunsetenv(pName);
        }
    }

private:
    const char* pName;
    QByteArray pOld;
    bool pHad;
};

template <typename T> T* Child(QWidget* window, const char* name) {
    T* child = window->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

QString DonatedMarker(const TestHome& home) {
    return home.PathOf(QStringLiteral("Library/Application Support/") +
                       AppConfig::ApplicationIdentifier() + QStringLiteral("/Donated"));
}

// An application whose scanner loads a signature file of this test (version 777, three
// families), signed with the test's own key.
class AppWithSignatures : public App {
public:
    AppWithSignatures(const AppOptions& options, TestHome& home)
        : App(options), pKeys(home.Path() + QStringLiteral("/keys")) {
        const QString folder = home.folders.ApplicationFolder().NativePath();
        QFile file(folder + QStringLiteral("/signatures.xml"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"(<signatures version="777">
  <adware name="One"><item type="login">One</item></adware>
  <adware name="Two"><item type="login">Two</item></adware>
  <adware name="Three"><item type="login">Three</item></adware>
</signatures>)");
        file.close();
        pKeys.Sign(file.fileName(), folder + QStringLiteral("/signatures.sha1"));
    }
    void CreateScanner() override {
        SessionServices services;
        services.folders = pFolders;
        services.ui = pUI;
        services.network = nullptr;
        services.scripts = pScripts.get();
        services.signatures.offline = true;
        services.signatures.publicKeyPath = pKeys.PublicKey();
        pSession = std::make_unique<Session>(services);
    }

private:
    TestKeyPair pKeys;
};
} // namespace

TEST(AboutWindowTest, ShowsTheLoadedSignatureFileAndOpensOnce) {
    FakeUserInterface ui;
    AppFixture fixture(&ui);
    AppWithSignatures app(fixture.options, fixture.home);
    app.CreateScanner();
    ASSERT_EQ(app.GetSession()->Signatures().GetLoadedSigsVersion(), 777);
    ui.events.clear(); // the loading's progress window

    app.MenuBar()->Item(QStringLiteral("AppAbout"))->trigger();
    AboutWindow* window = app.OpenAboutWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("About Purgewell"));
    EXPECT_EQ(window->width(), 600);
    EXPECT_EQ(ControlsOutside(window), QStringList());
    // The maker is named as every other window names it.
    EXPECT_EQ(Child<QLabel>(window, "lblAboutInfo")->text(),
              QStringLiteral("Purgewell %1, by Blue Lantern").arg(AppVersion::Long()));
    EXPECT_EQ(Child<QLabel>(window, "lblSigsVersion")->text(),
              QStringLiteral("Signature file version: 777"));
    EXPECT_EQ(Child<QLabel>(window, "lblAdwareCount")->text(),
              QStringLiteral("Number of adware families recognized: 3"));
    EXPECT_EQ(Child<CButtonLink>(window, "Label9")->text(), AppConfig::ProductSiteURL());
    EXPECT_EQ(Child<QWidget>(window, "iconCanvas")->size(), QSize(128, 128));
    SaveScreenshot(window, QStringLiteral("about"));

    // A second About brings the same window forward; the numbers stay as they were read.
    app.AppAbout();
    EXPECT_EQ(app.OpenAboutWindow(), window);
    EXPECT_EQ(&app.ShowAbout(), window);
    EXPECT_TRUE(ui.events.isEmpty()) << ui.events.join(u'\n').toStdString();

    // File > Close of the window closes it, and the next About makes a new one, even while the
    // closed one still waits for its deletion.
    const QPointer<AboutWindow> closed = window;
    Child<QAction>(window, "FileClose")->trigger();
    EXPECT_EQ(app.OpenAboutWindow(), nullptr);
    AboutWindow& next = app.ShowAbout();
    EXPECT_NE(&next, closed.data());
    EXPECT_TRUE(next.isVisible());
    EXPECT_EQ(app.OpenAboutWindow(), &next);
    EXPECT_TRUE(WaitUntil([&] { return closed.isNull(); }, 5000));

    // Escape closes it too: the window only informs.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&next, &escape);
    EXPECT_EQ(app.OpenAboutWindow(), nullptr);
}

// The check box decides whether the donation is recorded, whichever button closes the window;
// Donate opens the donation page either way.
TEST(DonationRequestWindowTest, TheBoxRecordsTheDonationWhicheverButtonCloses) {
    const struct {
        const char* name;
        bool tick;
        bool untickAgain;
        bool donate;
        QStringList urls;
        bool recorded;
    } cases[] = {
        {"Not Now", false, false, false, {}, false},
        {"Dismiss", true, false, false, {}, true},
        {"Donate alone", false, false, true, {"open url: %1/buynow.php"}, false},
        {"Donate with the box", true, false, true, {"open url: %1/buynow.php"}, true},
        {"box ticked and unticked", true, true, false, {}, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        FakeUserInterface ui;
        AppFixture fixture(&ui);
        App app(fixture.options);
        QString captionBeforeClosing;
        WhenModal<DonationRequestWindow>([&](DonationRequestWindow* window) {
            EXPECT_EQ(window->windowTitle(), QStringLiteral("Support Purgewell Development"));
            EXPECT_EQ(window->NotNowButton()->text(), QStringLiteral("Not Now"));
            if (test.tick) {
                window->AlreadyDonatedBox()->click();
                EXPECT_EQ(window->NotNowButton()->text(), QStringLiteral("Dismiss"));
                SaveScreenshot(window, QStringLiteral("donation"));
            }
            if (test.untickAgain) {
                window->AlreadyDonatedBox()->click();
            }
            captionBeforeClosing = window->NotNowButton()->text();
            (test.donate ? window->DonateButton() : window->NotNowButton())->click();
        });
        app.ShowDonationRequest();
        EXPECT_EQ(app.OpenDonationRequest(), nullptr);
        QStringList urls;
        for (const QString& url : test.urls) {
            urls << url.arg(AppConfig::ServerURL());
        }
        EXPECT_EQ(ui.events, urls);
        EXPECT_EQ(QFileInfo::exists(DonatedMarker(fixture.home)), test.recorded);
        EXPECT_EQ(app.AlreadyDonated(), test.recorded);
        EXPECT_EQ(captionBeforeClosing, test.tick && !test.untickAgain ? "Dismiss" : "Not Now");
    }
}

TEST(DonationRequestWindowTest, EscapeIsNotNowAndTheWindowHasNoCloseBox) {
    FakeUserInterface ui;
    AppFixture fixture(&ui);
    App app(fixture.options);
    WhenModal<DonationRequestWindow>([](DonationRequestWindow* window) {
        EXPECT_FALSE(window->windowFlags() & Qt::WindowCloseButtonHint);
        window->close(); // ignored: only the buttons close it
        EXPECT_TRUE(window->isVisible());
        window->AlreadyDonatedBox()->setChecked(true);
        window->reject(); // Escape
    });
    app.ShowDonationRequest();
    EXPECT_TRUE(app.AlreadyDonated());
}

namespace {
// A loopback site with two pages that link to each other, and the application pointed at it.
struct NextStepsWorld {
    NextStepsWorld() {
        for (const char* page : {"/kb/unsolved.php", "/kb/second.php"}) {
            server.SetContentType(QString::fromLatin1(page), "text/html; charset=utf-8");
        }
        server.Serve(QStringLiteral("/kb/unsolved.php"),
                     "<html><head><title>Unsolved</title></head><body style='font: 16px sans'>"
                     "<h1>Still seeing adware?</h1><p>Try these next steps.</p>"
                     "<a id='next' href='/kb/second.php'>More help</a></body></html>");
        server.Serve(QStringLiteral("/kb/second.php"),
                     "<html><head><title>Second</title></head><body><h1>More help</h1>"
                     "</body></html>");
    }
    QString Page(const char* path) const { return server.Url() + QString::fromLatin1(path); }

    LoopbackHttpServer server;
    ScopedEnv serverUrl{"PURGEWELL_SERVER_URL", server.Url().toUtf8()};
    ScopedEnv makerHost{"PURGEWELL_MAKER_HOST", "localhost"};
};

bool WaitForPage(NextStepsWindow* window, const QString& url) {
    return WaitUntil([&] { return window->CurrentPageURL() == url; }, 60000);
}
} // namespace

TEST(NextStepsWindowTest, LoadsItsPageAndFollowsTheHistory) {
    NextStepsWorld world;
    FakeUserInterface ui;
    AppFixture fixture(&ui);
    App app(fixture.options);

    app.ShowNextSteps();
    NextStepsWindow* window = app.OpenNextStepsWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Next Steps"));
    // Until the first page has finished, back and forward stay as they were made.
    EXPECT_TRUE(window->BackButton()->isEnabled());
    ASSERT_TRUE(WaitForPage(window, world.Page("/kb/unsolved.php")))
        << "the page did not load: " << window->CurrentPageURL().toStdString()
        << "; requests: " << world.server.requestedPaths.join(u' ').toStdString();
    EXPECT_FALSE(window->BackButton()->isEnabled());
    EXPECT_FALSE(window->ForwardButton()->isEnabled());
    EXPECT_FALSE(window->ProgressBar()->isVisible());
    EXPECT_EQ(world.server.userAgents.value(0), QByteArray("Purgewell/1.0"));
    if (qEnvironmentVariableIsSet("PURGEWELL_SCREENSHOT_DIR")) {
        WaitUntil([] { return false; }, 1500); // the finished page is painted a moment later
        SaveScreenshot(window, QStringLiteral("next-steps"));
    }

    // Opening it again brings the same window forward without loading again.
    const qsizetype requests = world.server.requestedPaths.size();
    app.ShowNextSteps();
    EXPECT_EQ(app.OpenNextStepsWindow(), window);

    // A second page, then back and forward through the history. The page is opened as the user
    // would open it: a navigation that a script starts without the user is one the web view's
    // history steps over.
    window->WebView()->load(QUrl(world.Page("/kb/second.php")));
    ASSERT_TRUE(WaitForPage(window, world.Page("/kb/second.php")));
    EXPECT_GT(world.server.requestedPaths.size(), requests);
    EXPECT_TRUE(window->BackButton()->isEnabled());
    EXPECT_FALSE(window->ForwardButton()->isEnabled());

    window->BackButton()->click();
    ASSERT_TRUE(WaitForPage(window, world.Page("/kb/unsolved.php")));
    EXPECT_FALSE(window->BackButton()->isEnabled());
    EXPECT_TRUE(window->ForwardButton()->isEnabled());

    window->ForwardButton()->click();
    ASSERT_TRUE(WaitForPage(window, world.Page("/kb/second.php")));
    EXPECT_TRUE(window->BackButton()->isEnabled());
    EXPECT_FALSE(window->ForwardButton()->isEnabled());

    // Open in Web Browser hands the page on and closes the window.
    window->OpenInBrowserButton()->click();
    EXPECT_EQ(ui.events, QStringList{"open url: " + world.Page("/kb/second.php")});
    EXPECT_EQ(app.OpenNextStepsWindow(), nullptr);
}

TEST(NextStepsWindowTest, ProgressUnknownThenMeasured) {
    NextStepsWorld world;
    world.server.SetSilent(true); // the page never arrives, so only the test moves the bar
    FakeUserInterface ui;
    AppFixture fixture(&ui);
    App app(fixture.options);
    app.ShowNextSteps();
    NextStepsWindow* window = app.OpenNextStepsWindow();
    ASSERT_NE(window, nullptr);
    QProgressBar* bar = window->ProgressBar();
    const QString url = world.Page("/kb/unsolved.php");

    window->HTMLViewer1_DocumentBegin(url);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->value(), 0);
    window->HTMLViewer1_DocumentProgressChanged(url, -1);
    EXPECT_EQ(bar->maximum(), 0); // indeterminate
    window->HTMLViewer1_DocumentProgressChanged(url, -1);
    EXPECT_EQ(bar->maximum(), 0);
    window->HTMLViewer1_DocumentProgressChanged(url, 40);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 40);

    // Open in Web Browser before any page finished hands on the empty text.
    window->OpenInBrowserButton()->click();
    EXPECT_EQ(ui.events, QStringList{"open url: "});
    EXPECT_EQ(app.OpenNextStepsWindow(), nullptr);
}

TEST(NextStepsWindowTest, WithoutANetworkOnlyTheNoticeShows) {
    NextStepsWorld world;
    ScopedEnv unresolvable("PURGEWELL_MAKER_HOST", "unresolvable..invalid");
    FakeUserInterface ui;
    AppFixture fixture(&ui);
    App app(fixture.options);
    QStringList seen;
    WhenModal<MessageWindow>([&](MessageWindow* window) {
        seen << window->windowTitle() << window->SubjectLabel()->text()
             << window->MessageLabel()->text();
        window->OKButton()->click();
    });
    app.ShowNextSteps();
    EXPECT_EQ(app.OpenNextStepsWindow(), nullptr);
    EXPECT_EQ(seen, (QStringList{"No network connection", "Network connection required",
                                 "This content must be loaded from the Purgewell website. Please "
                                 "be sure that you have a network connection that is working "
                                 "properly and click the Next Steps button again."}));
    EXPECT_TRUE(world.server.requestedPaths.isEmpty());
}

namespace {
// A loopback address where nothing listens: a port taken, then let go.
QString ClosedLoopbackUrl() {
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}
} // namespace

// A page that cannot be loaded is replaced by our own, which names the page and links to it;
// Open in Web Browser still hands on the page itself, not our stand-in.
TEST(NextStepsWindowTest, APageThatCannotLoadShowsOurOwnPage) {
    ScopedEnv serverUrl("PURGEWELL_SERVER_URL", ClosedLoopbackUrl().toUtf8());
    ScopedEnv makerHost("PURGEWELL_MAKER_HOST", "localhost");
    FakeUserInterface ui;
    AppFixture fixture(&ui);
    App app(fixture.options);
    app.ShowNextSteps();
    NextStepsWindow* window = app.OpenNextStepsWindow();
    ASSERT_NE(window, nullptr);
    const QString page = NextStepsWindow::PageURL();
    ASSERT_TRUE(page.startsWith(QStringLiteral("http://127.0.0.1:"))) << page.toStdString();
    ASSERT_TRUE(WaitUntil(
        [&] {
            return window->WebView()->title() == NextStepsWindow::UnavailablePageTitle() &&
                   window->CurrentPageURL() == page;
        },
        60000))
        << "title: " << window->WebView()->title().toStdString();
    EXPECT_FALSE(window->ProgressBar()->isVisible());

    QString link;
    window->WebView()->page()->runJavaScript(
        QStringLiteral("document.getElementById('documentation').href"),
        [&](const QVariant& result) { link = result.toString(); });
    ASSERT_TRUE(WaitUntil([&] { return !link.isEmpty(); }, 20000));
    EXPECT_EQ(link, page);

    window->OpenInBrowserButton()->click();
    EXPECT_EQ(ui.events, QStringList{"open url: " + page});
}

// The link comes from settings: whatever it holds is shown as text, never read as markup.
TEST(NextStepsWindowTest, UnavailablePageEscapesItsLink) {
    const QString html =
        NextStepsWindow::UnavailablePageHTML(QStringLiteral("http://x/\"><script>alert(1)</script>"));
    EXPECT_FALSE(html.contains(QStringLiteral("<script>")));
    EXPECT_TRUE(html.contains(QStringLiteral("href=\"http://x/&quot;&gt;&lt;script&gt;")))
        << html.toStdString();
    EXPECT_TRUE(html.contains(NextStepsWindow::UnavailablePageTitle()));
}
