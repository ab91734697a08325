// SPDX-License-Identifier: GPL-3.0-or-later
// One desktop application per home: a later start over the same home is handed to the running
// session (its main window brought to the front, a scan for --scan), never to another home's, and a
// socket name left by a killed run does not stand in the way.
#include "support/AppTestSupport.h"

#include "app/SingleInstance.h"
#include "config/AppConfig.h"
#include "support/WindowTestSupport.h"
#include "ui/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
using Request = SingleInstance::Request;
using Forwarding = SingleInstance::Forwarding;

// Starts the application over the fixture's home until its main window is up.
void StartUntilMainWindow(App& app) {
    app.Start();
    ASSERT_TRUE(WaitUntil([&] {
        return app.StartupSteps().contains(QStringLiteral("main window")) || app.QuitRequested();
    }));
    ASSERT_FALSE(app.QuitRequested());
}

// The user has donated: the start-up asks nothing before the main window.
void SkipDonationRequest(AppFixture& fixture) {
    fixture.home.WriteFile(QStringLiteral("Library/Application Support/") +
                           AppConfig::ApplicationIdentifier() + QStringLiteral("/Donated"));
}

QString HomeOf(const AppFixture& fixture) {
    return fixture.options.folders->home.NativePath();
}

int MainWindowCount() {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        count += qobject_cast<MainWindow*>(widget) != nullptr ? 1 : 0;
    }
    return count;
}

// A socket file as a killed run leaves it: bound once, nobody listening any more.
void LeaveStaleSocket(const QString& name) {
    const QByteArray path =
        QFile::encodeName(name.startsWith(u'/') ? name : QDir::tempPath() + u'/' + name);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), static_cast<qsizetype>(sizeof(address.sun_path)));
    std::copy(path.begin(), path.end(), address.sun_path);
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(descriptor, 0);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the socket API's own type
    const int bound = ::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::close(descriptor);
    ASSERT_EQ(bound, 0);
    ASSERT_TRUE(QFileInfo::exists(QString::fromLocal8Bit(path)));
}

// Sends raw bytes to the server of `home`, as any local program could.
void SendRaw(const QString& home, const QByteArray& bytes) {
    QLocalSocket socket;
    socket.connectToServer(SingleInstance::ServerName(home));
    ASSERT_TRUE(socket.waitForConnected(1000));
    socket.write(bytes);
    while (socket.bytesToWrite() > 0) {
        ASSERT_TRUE(socket.waitForBytesWritten(1000));
    }
    socket.disconnectFromServer();
}
} // namespace

TEST(SingleInstance, TheNameFollowsTheHomesRealPathAndStaysShort) {
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("home/sub")));
    const QString home = root.path() + QStringLiteral("/home");
    ASSERT_TRUE(QFile::link(home, root.path() + QStringLiteral("/link")));

    const QString name = SingleInstance::ServerName(home);
    // In the user's own runtime folder, where no other account can take the name first.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    ASSERT_FALSE(runtime.isEmpty());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(runtime) +
                                   QStringLiteral("/purgewell-[0-9a-f]{16}$"))
                    .match(name)
                    .hasMatch())
        << name.toStdString();
    for (const QString& sameHome :
         {root.path() + QStringLiteral("/link"), home + QStringLiteral("/sub/.."),
          home + QStringLiteral("/")}) {
        EXPECT_EQ(SingleInstance::ServerName(sameHome), name) << sameHome.toStdString();
    }
    EXPECT_NE(SingleInstance::ServerName(home + QStringLiteral("/sub")), name);
}

// The whole way: a second start over the same home reaches the running session, whose main
// window comes up again; no second main window is made.
TEST(SingleInstance, ASecondStartOverTheSameHomeBringsTheRunningOneToTheFront) {
    FakeUserInterface ui;
    AppFixture fixture(&ui);
    SkipDonationRequest(fixture);
    App app(fixture.options);
    QList<Request> broughtToFront;
    QObject::connect(&app, &App::BroughtToFront,
                     [&](Request request) { broughtToFront << request; });
    StartUntilMainWindow(app);
    ASSERT_TRUE(app.TakesLaterStarts());
    MainWindow* window = app.ExistingMainWindow();
    ASSERT_NE(window, nullptr);
    window->hide();

    EXPECT_EQ(SingleInstance::Forward(HomeOf(fixture), Request::Activate), Forwarding::Forwarded);
    ASSERT_TRUE(WaitUntil([&] { return !broughtToFront.isEmpty(); }));
    EXPECT_EQ(broughtToFront, QList<Request>{Request::Activate});
    EXPECT_EQ(app.ExistingMainWindow(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(MainWindowCount(), 1);
    EXPECT_FALSE(app.HasDoneScan());

    // --scan: brought forward, and the scan the watch's "Scan now" asked for runs.
    EXPECT_EQ(SingleInstance::Forward(HomeOf(fixture), Request::Scan), Forwarding::Forwarded);
    ASSERT_TRUE(WaitUntil([&] { return app.HasDoneScan(); }));
    EXPECT_EQ(broughtToFront, (QList<Request>{Request::Activate, Request::Scan}));
    EXPECT_EQ(MainWindowCount(), 1);
}

TEST(SingleInstance, AnotherHomeIsNotForwardedAndNothingIsForwardedOnceTheSessionEnds) {
    FakeUserInterface ui;
    AppFixture fixture(&ui);
    AppFixture otherHome(&ui);
    SkipDonationRequest(fixture);
    auto app = std::make_unique<App>(fixture.options);
    int broughtToFront = 0;
    QObject::connect(app.get(), &App::BroughtToFront, [&] { ++broughtToFront; });
    StartUntilMainWindow(*app);

    EXPECT_EQ(SingleInstance::Forward(HomeOf(otherHome), Request::Activate),
              Forwarding::NoneRunning);
    // Its home's folder: a different home, whatever it holds.
    EXPECT_EQ(SingleInstance::Forward(HomeOf(fixture) + QStringLiteral("/Library"),
                                      Request::Activate),
              Forwarding::NoneRunning);
    QCoreApplication::processEvents();
    EXPECT_EQ(broughtToFront, 0);

    app.reset();
    EXPECT_EQ(SingleInstance::Forward(HomeOf(fixture), Request::Activate),
              Forwarding::NoneRunning);
}

// A run that was killed leaves its socket file behind; the next start must still become the one
// that later starts reach.
TEST(SingleInstance, AStaleNameFromAKilledRunDoesNotBlockAStart) {
    FakeUserInterface ui;
    AppFixture fixture(&ui);
    SkipDonationRequest(fixture);
    LeaveStaleSocket(SingleInstance::ServerName(HomeOf(fixture)));
    EXPECT_EQ(SingleInstance::Forward(HomeOf(fixture), Request::Activate),
              Forwarding::NoneRunning);

    App app(fixture.options);
    int broughtToFront = 0;
    QObject::connect(&app, &App::BroughtToFront, [&] { ++broughtToFront; });
    StartUntilMainWindow(app);
    ASSERT_TRUE(app.TakesLaterStarts());
    EXPECT_EQ(SingleInstance::Forward(HomeOf(fixture), Request::Activate), Forwarding::Forwarded);
    EXPECT_TRUE(WaitUntil([&] { return broughtToFront == 1; }));
}

// A name that still answers belongs to a live session: a second listener leaves it alone.
TEST(SingleInstance, ALiveNameIsNotTakenOver) {
    QTemporaryDir home;
    SingleInstance first(home.path());
    ASSERT_TRUE(first.Listen());
    SingleInstance second(home.path());
    EXPECT_FALSE(second.Listen());
    int requests = 0;
    QObject::connect(&first, &SingleInstance::Requested, [&] { ++requests; });
    EXPECT_EQ(SingleInstance::Forward(home.path(), Request::Activate), Forwarding::Forwarded);
    EXPECT_TRUE(WaitUntil([&] { return requests == 1; }));
}

// Any local program of the user may write to the socket: only the two whole lines are requests.
// Each case sends its bytes, then a good "scan" line on a new connection; only the good lines count.
TEST(SingleInstance, OnlyAShortWholeRequestLineIsTaken) {
    const struct {
        const char* name;
        QByteArray bytes;
        QList<Request> expected;
    } cases[] = {
        {"activate", "activate\n", {Request::Activate, Request::Scan}},
        {"unknown word", "quit\n", {Request::Scan}},
        {"no end of line", "activate", {Request::Scan}},
        {"request with more after it", "activate now\n", {Request::Scan}},
        {"long line", QByteArray(100000, 'a') + "\n", {Request::Scan}},
        {"nul inside", QByteArray("scan\0\n", 6), {Request::Scan}},
        {"empty", "", {Request::Scan}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        QTemporaryDir home;
        SingleInstance instance(home.path());
        ASSERT_TRUE(instance.Listen());
        QList<Request> requests;
        QObject::connect(&instance, &SingleInstance::Requested,
                         [&](Request request) { requests << request; });
        SendRaw(home.path(), testCase.bytes);
        EXPECT_EQ(SingleInstance::Forward(home.path(), Request::Scan), Forwarding::Forwarded);
        ASSERT_TRUE(WaitUntil([&] {
            return requests.contains(Request::Scan) && requests.size() >= testCase.expected.size();
        }));
        QCoreApplication::processEvents();
        // The two connections may be read in either order.
        std::sort(requests.begin(), requests.end());
        EXPECT_EQ(requests, testCase.expected);
    }
}
