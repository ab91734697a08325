// SPDX-License-Identifier: GPL-3.0-or-later
// purgewell-cli watch as the built program, over real inotify on a temporary home: what is
// planted after it started is told once, what goes away is told as gone, a benign file is not told,
// SIGTERM ends it with 0. Each wait is bounded generously; nothing here measures time.
#include "support/PrivateSessionBus.h"
#include "support/ScannerHarness.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <functional>
#include <gtest/gtest.h>
#include <signal.h>

namespace {
constexpr int kWaitMs = 60000;
const QString kChromeExtension = QStringLiteral("abcdefghijklmnopabcdefghijklmnop");
const QString kForcedExtension = QStringLiteral("ponmlkjihgfedcbaponmlkjihgfedcba");

const QByteArray kSignatures = R"(<signatures version="7">
  <adware name="Helper Toolbar"><item type="extName">^Search Helper Pro$</item></adware>
  <adware name="Agent Loader"><item type="path" relativeTo="home" glob="true">Library/LaunchAgents/com.adagent.*.plist</item></adware>
  <adware name="Forced Coupons"><item type="extId">ponmlkjihgfedcbaponmlkjihgfedcba</item></adware>
  <adware name="Hijack Search"><item type="browserUrl">hijack\.example</item></adware>
</signatures>)";

// The watch as a separate process, its standard output read line by line as JSON.
class WatchProcess {
public:
    WatchProcess(const QStringList& arguments, const QProcessEnvironment& environment) {
        pProcess.setProcessEnvironment(environment);
        pProcess.start(QStringLiteral(PURGEWELL_BUNDLE_MACOS "/purgewell-cli"),
                       QStringList{QStringLiteral("watch")} + arguments);
    }
    ~WatchProcess() {
        if (pProcess.state() != QProcess::NotRunning) {
            pProcess.kill();
            pProcess.waitForFinished(10000);
        }
    }
    WatchProcess(const WatchProcess&) = delete;
    WatchProcess& operator=(const WatchProcess&) = delete;

    // Whether the watch said it watches (its watches set, what was there told).
    bool Ready() {
        return WaitUntil([this] { return pErr.contains("Watching "); });
    }
    // The first line (from the start) that `matches`, waiting for it; an empty object when none
    // came.
    QJsonObject WaitFor(const std::function<bool(const QJsonObject&)>& matches) {
        QJsonObject found;
        WaitUntil([&] {
            for (const QJsonObject& line : pLines) {
                if (matches(line)) {
                    found = line;
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    QJsonObject WaitForFamily(const QString& family,
                              const QString& change = QStringLiteral("found")) {
        return WaitFor([&](const QJsonObject& line) {
            return line.value("family").toString() == family &&
                   line.value("change").toString() == change;
        });
    }
    const QList<QJsonObject>& Lines() const { return pLines; }
    // Asks it to stop with SIGTERM; its exit status, -1 when it crashed or did not end.
    int Terminate() {
        ::kill(static_cast<pid_t>(pProcess.processId()), SIGTERM);
        if (!pProcess.waitForFinished(kWaitMs) || pProcess.exitStatus() != QProcess::NormalExit) {
            return -1;
        }
        Read();
        return pProcess.exitCode();
    }
    QString Err() const { return QString::fromUtf8(pErr); }

    // Waits for `done`, handling this thread's events meanwhile (a fake service's calls).
    bool WaitUntil(const std::function<bool()>& done) {
        QElapsedTimer waited;
        waited.start();
        while (!done()) {
            if (waited.elapsed() > kWaitMs || pProcess.state() == QProcess::NotRunning) {
                Read();
                return done();
            }
            QCoreApplication::processEvents();
            pProcess.waitForReadyRead(50);
            Read();
        }
        return true;
    }

private:
    void Read() {
        pErr += pProcess.readAllStandardError();
        while (pProcess.canReadLine()) {
            const QByteArray line = pProcess.readLine();
            QJsonParseError error{};
            const QJsonDocument document = QJsonDocument::fromJson(line, &error);
            EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
            pLines << document.object();
        }
    }

    QProcess pProcess;
    QByteArray pErr;
    QList<QJsonObject> pLines;
};

class WatchCommand : public ::testing::Test {
public:
    void SetUp() override {
        harness.WriteSignatures(kSignatures);
        QDir().mkpath(Machine());
    }
    QString Home() const { return harness.home.folders.home.NativePath(); }
    QString Machine() const { return harness.home.Path() + QStringLiteral("/root"); }
    QStringList Arguments() {
        return {QStringLiteral("--home"),        Home(),
                QStringLiteral("--system-root"), Machine(),
                QStringLiteral("--public-key"),  harness.Keys().PublicKey(),
                QStringLiteral("--offline"),     QStringLiteral("--json")};
    }
    // No session bus unless a test gives one of its own: the desktop's is never reached.
    QProcessEnvironment Environment(const QString& bus = QString()) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           bus.isEmpty() ? QStringLiteral("unix:path=") + harness.home.Path() +
                                               QStringLiteral("/no-bus")
                                         : bus);
        return environment;
    }
    // Writes a file of the machine below the system root, making its folders.
    void WriteMachineFile(const QString& relative, const QByteArray& content) {
        const QString path = Machine() + u'/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    // An extension named `name` in a profile of Chrome that the test makes now.
    void PlantChromeExtension(const QString& id, const QString& name) {
        harness.home.WriteFile(
            QStringLiteral(".config/google-chrome/Default/Extensions/%1/1.0_0/manifest.json")
                .arg(id),
            QStringLiteral(R"({"manifest_version": 3, "name": "%1", "version": "1.0"})")
                .arg(name)
                .toUtf8());
    }
    void PlantPreferences(const QString& browserFolder, const QString& homepage) {
        harness.home.WriteFile(browserFolder + QStringLiteral("/Default/Preferences"),
                               QStringLiteral(R"({"homepage": "%1", "browser": {"window": 1}})")
                                   .arg(homepage)
                                   .toUtf8());
    }
    void PlantForcePolicy(const QString& id) {
        WriteMachineFile(
            QStringLiteral("etc/opt/chrome/policies/managed/corp.json"),
            QStringLiteral(R"({"ExtensionInstallForcelist": ["%1;https://u.example/x"]})")
                .arg(id)
                .toUtf8());
    }

    ScannerHarness harness;
};

// One planting made after the watch started, and the finding it makes (none: a benign file).
struct Planting {
    const char* name;
    std::function<void(WatchCommand&)> plant;
    QString family; // empty: nothing is told
    QString kind;
    QString placeEnd; // how the told place ends
};

class WatchCommandPlantings : public WatchCommand, public ::testing::WithParamInterface<Planting> {
public:
    void Plant() { GetParam().plant(*this); }
};

TEST_P(WatchCommandPlantings, TellsWhatWasPlantedAfterTheStartOnce) {
    const Planting& row = GetParam();
    WatchProcess watch(Arguments(), Environment());
    ASSERT_TRUE(watch.Ready()) << watch.Err().toStdString();
    ASSERT_TRUE(watch.Lines().isEmpty()) << "the home was clean at the start";
    Plant();
    // A benign planting is followed by a planting that is told: by the time that one is told,
    // the benign one was heard and checked.
    const QString sentinel = QStringLiteral("Library/LaunchAgents/com.adagent.sentinel.plist");
    if (row.family.isEmpty()) {
        harness.home.WriteFile(sentinel, "<plist/>");
    }
    const QString family = row.family.isEmpty() ? QStringLiteral("Agent Loader") : row.family;
    const QJsonObject found = watch.WaitForFamily(family);
    ASSERT_FALSE(found.isEmpty()) << row.name << ": " << watch.Err().toStdString();
    EXPECT_EQ(found.value("kind").toString(),
              row.family.isEmpty() ? QStringLiteral("file") : row.kind);
    EXPECT_TRUE(
        found.value("place").toString().endsWith(row.family.isEmpty() ? sentinel : row.placeEnd))
        << found.value("place").toString().toStdString();
    EXPECT_FALSE(found.value("description").toString().isEmpty());
    EXPECT_FALSE(found.value("time").toString().isEmpty());
    EXPECT_EQ(watch.Terminate(), 0);
    // Told once, and nothing else told.
    ASSERT_EQ(watch.Lines().size(), 1) << row.name;
    EXPECT_EQ(watch.Lines().front(), found);
}

INSTANTIATE_TEST_SUITE_P(
    Plantings, WatchCommandPlantings,
    ::testing::Values(
        Planting{
            "ExtensionInNewChromeProfile",
            [](WatchCommand& t) { t.PlantChromeExtension(kChromeExtension, "Search Helper Pro"); },
            QStringLiteral("Helper Toolbar"), QStringLiteral("extension"),
            QStringLiteral("/Default/Extensions/") + kChromeExtension},
        Planting{"LaunchAgentMatchingGlob",
                 [](WatchCommand& t) {
                     t.harness.home.WriteFile(
                         QStringLiteral("Library/LaunchAgents/com.adagent.update.plist"),
                         "<plist/>");
                 },
                 QStringLiteral("Agent Loader"), QStringLiteral("file"),
                 QStringLiteral("Library/LaunchAgents/com.adagent.update.plist")},
        Planting{"PolicyForcingExtension",
                 [](WatchCommand& t) { t.PlantForcePolicy(kForcedExtension); },
                 QStringLiteral("Forced Coupons"), QStringLiteral("setting"),
                 QStringLiteral("managed/corp.json")},
        Planting{"HijackedSearchInPreferences",
                 [](WatchCommand& t) {
                     t.PlantPreferences(QStringLiteral(".config/google-chrome"),
                                        QStringLiteral("https://search.hijack.example/?q="));
                 },
                 QStringLiteral("Hijack Search"), QStringLiteral("setting"),
                 QStringLiteral("/Default/Preferences")},
        Planting{"BenignExtension",
                 [](WatchCommand& t) { t.PlantChromeExtension(kChromeExtension, "Notes Keeper"); },
                 {},
                 {},
                 {}},
        Planting{"BenignLaunchAgent",
                 [](WatchCommand& t) {
                     t.harness.home.WriteFile(
                         QStringLiteral("Library/LaunchAgents/com.example.backup.plist"),
                         "<plist/>");
                 },
                 {},
                 {},
                 {}},
        Planting{"BenignPolicy",
                 [](WatchCommand& t) { t.PlantForcePolicy(kChromeExtension); },
                 {},
                 {},
                 {}},
        Planting{"BenignPreferences",
                 [](WatchCommand& t) {
                     t.PlantPreferences(QStringLiteral(".config/google-chrome"),
                                        QStringLiteral("https://www.example.org/"));
                 },
                 {},
                 {},
                 {}}),
    [](const ::testing::TestParamInfo<Planting>& info) { return std::string(info.param.name); });

// A finding that goes away is told as gone; one that was there at the start is told at once.
TEST_F(WatchCommand, TellsAFindingPresentAtTheStartAndTellsItGone) {
    const QString agent =
        harness.home.WriteFile(QStringLiteral("Library/LaunchAgents/com.adagent.old.plist"), "x");
    WatchProcess watch(Arguments(), Environment());
    ASSERT_TRUE(watch.Ready()) << watch.Err().toStdString();
    ASSERT_EQ(watch.Lines().size(), 1);
    EXPECT_EQ(watch.Lines().front().value("place").toString(), agent);
    ASSERT_TRUE(QFile::remove(agent));
    const QJsonObject gone =
        watch.WaitForFamily(QStringLiteral("Agent Loader"), QStringLiteral("gone"));
    ASSERT_FALSE(gone.isEmpty()) << watch.Err().toStdString();
    EXPECT_EQ(gone.value("place").toString(), agent);
    EXPECT_EQ(watch.Terminate(), 0);
    EXPECT_EQ(watch.Lines().size(), 2);
}

// A browser folder made after the start is watched from then on: a settings file written in
// place inside it (which changes no folder) is heard.
TEST_F(WatchCommand, WatchesABrowserFolderMadeAfterTheStart) {
    WatchProcess watch(Arguments(), Environment());
    ASSERT_TRUE(watch.Ready()) << watch.Err().toStdString();
    PlantPreferences(QStringLiteral(".config/chromium"),
                     QStringLiteral("https://a.hijack.example/"));
    const auto hijacked = [&](const QString& address) {
        return watch.WaitFor([&](const QJsonObject& line) {
            return line.value("change").toString() == QStringLiteral("found") &&
                   line.value("description").toString().contains(address);
        });
    };
    ASSERT_FALSE(hijacked(QStringLiteral("a.hijack.example")).isEmpty())
        << watch.Err().toStdString();
    // Written in place: the same file, its bytes replaced.
    QFile preferences(harness.home.PathOf(QStringLiteral(".config/chromium/Default/Preferences")));
    ASSERT_TRUE(preferences.open(QIODevice::ReadWrite | QIODevice::Truncate));
    preferences.write(R"({"homepage": "https://b.hijack.example/"})");
    preferences.close();
    ASSERT_FALSE(hijacked(QStringLiteral("b.hijack.example")).isEmpty())
        << watch.Err().toStdString();
    EXPECT_TRUE(watch.WaitForFamily(QStringLiteral("Hijack Search"), QStringLiteral("gone"))
                    .value("description")
                    .toString()
                    .contains(QStringLiteral("a.hijack.example")));
    EXPECT_EQ(watch.Terminate(), 0);
}

// With a session bus, each new finding raises a notification naming its family, with the action
// that starts a scan.
TEST_F(WatchCommand, NotifiesEachNewFindingOnTheSessionBus) {
    const PrivateSessionBus bus;
    ASSERT_FALSE(bus.Address().isEmpty());
    FakeNotificationService service(bus.Address());
    ASSERT_TRUE(service.Registered());
    WatchProcess watch(Arguments(), Environment(bus.Address()));
    ASSERT_TRUE(watch.Ready()) << watch.Err().toStdString();
    harness.home.WriteFile(QStringLiteral("Library/LaunchAgents/com.adagent.a.plist"), "x");
    ASSERT_FALSE(watch.WaitForFamily(QStringLiteral("Agent Loader")).isEmpty());
    ASSERT_TRUE(watch.WaitUntil([&] { return !service.Received().isEmpty(); }));
    const FakeNotificationService::Notification& shown = service.Received().front();
    EXPECT_EQ(shown.application, QStringLiteral("Purgewell"));
    EXPECT_EQ(shown.summary, QStringLiteral("Adware found: Agent Loader"));
    EXPECT_TRUE(shown.body.endsWith(QStringLiteral("Library/LaunchAgents/com.adagent.a.plist")));
    EXPECT_EQ(shown.actions, (QStringList{QStringLiteral("scan-now"), QStringLiteral("Scan now")}));
    // A finding that goes away raises nothing.
    ASSERT_TRUE(QFile::remove(
        harness.home.PathOf(QStringLiteral("Library/LaunchAgents/com.adagent.a.plist"))));
    ASSERT_FALSE(
        watch.WaitForFamily(QStringLiteral("Agent Loader"), QStringLiteral("gone")).isEmpty());
    EXPECT_EQ(watch.Terminate(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(service.Received().size(), 1);
}

// A new installed pair is read and every area checked with it; a pair that does not verify is
// told and the watch goes on with the signatures it has.
TEST_F(WatchCommand, ReadsTheSignaturesAgainWhenTheInstalledPairChanges) {
    harness.home.WriteFile(QStringLiteral("Library/LaunchAgents/com.newcomer.plist"), "x");
    WatchProcess watch(Arguments(), Environment());
    ASSERT_TRUE(watch.Ready()) << watch.Err().toStdString();
    EXPECT_TRUE(watch.Lines().isEmpty());
    QByteArray newer = kSignatures;
    newer.replace("version=\"7\">",
                  "version=\"8\">\n  <adware name=\"Newcomer\"><item type=\"path\" "
                  "relativeTo=\"home\">Library/LaunchAgents/com.newcomer.plist</item></adware>");
    harness.WriteSignatures(newer);
    const QJsonObject found = watch.WaitForFamily(QStringLiteral("Newcomer"));
    ASSERT_FALSE(found.isEmpty()) << watch.Err().toStdString();
    EXPECT_TRUE(
        watch.WaitUntil([&] { return watch.Err().contains("Signatures version 8 loaded."); }));

    QFile broken(harness.SignaturesPath());
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("<signatures version=\"9\"/>");
    broken.close();
    EXPECT_TRUE(watch.WaitUntil([&] { return watch.Err().contains("do not verify"); }));
    // Still watching with version 8: its family is still told.
    harness.home.WriteFile(QStringLiteral("Library/LaunchAgents/com.adagent.after.plist"), "x");
    EXPECT_FALSE(watch.WaitForFamily(QStringLiteral("Agent Loader")).isEmpty());
    EXPECT_EQ(watch.Terminate(), 0);
    EXPECT_EQ(watch.Lines().size(), 2);
}

TEST_F(WatchCommand, StopsOnSigtermWithZeroAndSaysSoInText) {
    QStringList arguments = Arguments();
    arguments.removeAll(QStringLiteral("--json"));
    QProcess process;
    process.setProcessEnvironment(Environment());
    process.start(QStringLiteral(PURGEWELL_BUNDLE_MACOS "/purgewell-cli"),
                  QStringList{QStringLiteral("watch")} + arguments);
    QByteArray out;
    QElapsedTimer waited;
    waited.start();
    while (!out.contains("Watching ") && waited.elapsed() < kWaitMs &&
           process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(200);
        out += process.readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains("Watching " + Home().toUtf8() + " with adware signatures version 7"))
        << out.toStdString();
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(kWaitMs));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    out += process.readAllStandardOutput();
    EXPECT_TRUE(out.endsWith("Stopped watching " + Home().toUtf8() + ".\n")) << out.toStdString();
}
} // namespace
