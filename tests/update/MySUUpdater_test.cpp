// SPDX-License-Identifier: GPL-3.0-or-later
// The updater: its feed, its checks and what each outcome shows the user and leaves on disk.
#include "platform/Console.h"
#include "support/FakeUserInterface.h"
#include "support/LoopbackHttpServer.h"
#include "support/QtPrinters.h"
#include "support/TestHome.h"
#include "support/UpdateFeed.h"
#include "update/Appcast.h"
#include "update/CappedDownload.h"
#include "update/Ed25519.h"
#include "update/MySUUpdater.h"
#include "update/UpdaterUserInterface.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {
// The update windows of a test: each shown window is a line; the update window answers `choice`.
class FakeUpdaterUserInterface : public UpdaterUserInterface {
public:
    class Progress : public UpdateProgress {
    public:
        explicit Progress(FakeUpdaterUserInterface& owner) : pOwner(owner) {}
        void Start(const QString& title, const QString& message) override {
            pOwner.events << QStringLiteral("progress: %1 | %2").arg(title, message);
        }
        void SetProgress(qint64 received, qint64 total) override {
            pOwner.lastProgress = {received, total};
        }
        void Close() override { pOwner.events << QStringLiteral("progress close"); }

    private:
        FakeUpdaterUserInterface& pOwner;
    };

    UpdateChoice ShowUpdateWindow(const AppcastItem& update,
                                  const QString& currentVersion) override {
        events << QStringLiteral("update window: %1 (%2) over %3 | %4")
                      .arg(update.shortVersion, update.version, currentVersion, update.description);
        return choice;
    }
    std::unique_ptr<UpdateProgress> CreateUpdateProgress() override {
        return std::make_unique<Progress>(*this);
    }

    UpdateChoice choice = UpdateChoice::RemindMeLater;
    QStringList events;
    std::pair<qint64, qint64> lastProgress{-1, -1};
};

QByteArray Bytes(qsizetype size, char seed) {
    QByteArray bytes;
    for (qsizetype i = 0; i < size; ++i) {
        bytes += static_cast<char>(seed + i * 7);
    }
    return bytes;
}

QString WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return path;
}

// Everything in a folder, hidden files included.
QStringList Contents(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// A home, a loopback server with a signed archive, and an updater over them that believes it is
// build 5 (version 1.5) on Linux 12.
struct UpdaterWorld {
    UpdaterWorld() : key(home.Path() + QStringLiteral("/keys")) {
        archive = Bytes(4096, 'a');
        const QString archivePath =
            WriteFile(home.Path() + QStringLiteral("/Purgewell-1.6.deb"), archive);
        signature = key.Sign(archivePath);
        server.Serve(QStringLiteral("/Purgewell-1.6.deb"), archive);

        settings.feedURL = server.Url() + QStringLiteral("/appcast.xml");
        settings.publicKey = key.PublicPem();
        settings.currentBuild = QStringLiteral("5");
        settings.currentVersion = QStringLiteral("1.5");
        settings.os = QStringLiteral("linux");
        settings.systemVersion = QStringLiteral("12");
        settings.applicationFolder = home.folders.ApplicationFolder();
        settings.downloads = home.folders.home.Child(QStringLiteral("Downloads"));
        settings.feedMilliseconds = 5000;
        settings.stallMilliseconds = 1500;
    }

    FeedRelease Release(const QString& version, const QString& shortVersion) const {
        FeedRelease release;
        release.version = version;
        release.shortVersion = shortVersion;
        release.url = server.Url() + QStringLiteral("/Purgewell-1.6.deb");
        release.length = archive.size();
        release.signature = signature;
        return release;
    }
    void Publish(const QList<FeedRelease>& releases) {
        server.Serve(QStringLiteral("/appcast.xml"), AppcastXml(releases));
    }
    QString Downloads() const { return home.PathOf(QStringLiteral("Downloads")); }
    QString SkippedFile() const {
        return settings.applicationFolder.Child(QStringLiteral("SkippedVersion")).NativePath();
    }

    TestHome home;
    LoopbackHttpServer server;
    Ed25519TestKey key;
    QByteArray archive;
    QByteArray signature;
    UpdaterSettings settings;
    FakeUserInterface ui;
    FakeUpdaterUserInterface updaterUI;
};

const QString kUpToDate =
    QStringLiteral("alert: Software Update | You're up to date! | Purgewell 1.5 is currently the "
                   "newest version available.");
const QString kNotRetrieved =
    QStringLiteral("alert: Software Update | Update Error! | An error occurred in retrieving "
                   "update information. Please try again later.");
const QString kNotParsed = QStringLiteral(
    "alert: Software Update | Update Error! | An error occurred while parsing the update feed.");
const QString kRefused = QStringLiteral(
    "alert: Software Update | Update Error! | The update is improperly signed and could not be "
    "validated. Nothing was installed.");
const QString kWindow = QStringLiteral("update window: 1.6 (6) over 1.5 | <p>Fixes.</p>");
const QString kChecking = QStringLiteral("progress: Software Update | Checking for updates…");
const QString kDownloading =
    QStringLiteral("progress: Software Update | Downloading Purgewell 1.6…");
} // namespace

// Every way a check can go, quiet or asked for, with what the user sees and what stays on disk.
TEST(Updater, ChecksShowTheRightThingAndKeepOnlyVerifiedArchives) {
    enum class Feed {
        Newer,
        Equal,
        Older,
        OtherSystem,
        BadSignature,
        WrongLength,
        OverCap,
        Malformed,
        NoAnswer
    };
    const struct {
        const char* name;
        Feed feed;
        bool interactive;
        QString skipped; // the version skipped before the check
        UpdateChoice choice;
        QStringList seen;      // alerts and URLs
        QStringList windows;   // the updater's own windows
        QStringList downloads; // the Downloads folder afterwards
        QString skippedAfter;
    } cases[] = {
        {"newer, quiet, installed",
         Feed::Newer,
         false,
         {},
         UpdateChoice::InstallUpdate,
         {"open url: file://%D/Purgewell-1.6.deb"},
         {kWindow, kDownloading, "progress close"},
         {"Purgewell-1.6.deb"},
         {}},
        {"newer, asked, installed",
         Feed::Newer,
         true,
         {},
         UpdateChoice::InstallUpdate,
         {"open url: file://%D/Purgewell-1.6.deb"},
         {kChecking, "progress close", kWindow, kDownloading, "progress close"},
         {"Purgewell-1.6.deb"},
         {}},
        {"newer, remind me later",
         Feed::Newer,
         false,
         {},
         UpdateChoice::RemindMeLater,
         {},
         {kWindow},
         {},
         {}},
        {"newer, skipped now",
         Feed::Newer,
         false,
         {},
         UpdateChoice::SkipThisVersion,
         {},
         {kWindow},
         {},
         "6"},
        {"equal, asked",
         Feed::Equal,
         true,
         {},
         UpdateChoice::InstallUpdate,
         {kUpToDate},
         {kChecking, "progress close"},
         {},
         {}},
        {"equal, quiet", Feed::Equal, false, {}, UpdateChoice::InstallUpdate, {}, {}, {}, {}},
        {"older, asked",
         Feed::Older,
         true,
         {},
         UpdateChoice::InstallUpdate,
         {kUpToDate},
         {kChecking, "progress close"},
         {},
         {}},
        {"other system, asked",
         Feed::OtherSystem,
         true,
         {},
         UpdateChoice::InstallUpdate,
         {kUpToDate},
         {kChecking, "progress close"},
         {},
         {}},
        {"skipped version, quiet",
         Feed::Newer,
         false,
         "6",
         UpdateChoice::InstallUpdate,
         {},
         {},
         {},
         "6"},
        {"older skip, quiet",
         Feed::Newer,
         false,
         "5",
         UpdateChoice::RemindMeLater,
         {},
         {kWindow},
         {},
         "5"},
        {"skipped version, asked",
         Feed::Newer,
         true,
         "6",
         UpdateChoice::RemindMeLater,
         {},
         {kChecking, "progress close", kWindow},
         {},
         "6"},
        {"bad signature",
         Feed::BadSignature,
         false,
         {},
         UpdateChoice::InstallUpdate,
         {kRefused},
         {kWindow, kDownloading, "progress close"},
         {},
         {}},
        {"wrong length",
         Feed::WrongLength,
         false,
         {},
         UpdateChoice::InstallUpdate,
         {kRefused},
         {kWindow, kDownloading, "progress close"},
         {},
         {}},
        {"feed over its cap, asked",
         Feed::OverCap,
         true,
         {},
         UpdateChoice::InstallUpdate,
         {kNotRetrieved},
         {kChecking, "progress close"},
         {},
         {}},
        {"feed over its cap, quiet",
         Feed::OverCap,
         false,
         {},
         UpdateChoice::InstallUpdate,
         {},
         {},
         {},
         {}},
        {"malformed feed, asked",
         Feed::Malformed,
         true,
         {},
         UpdateChoice::InstallUpdate,
         {kNotParsed},
         {kChecking, "progress close"},
         {},
         {}},
        {"no answer, asked",
         Feed::NoAnswer,
         true,
         {},
         UpdateChoice::InstallUpdate,
         {kNotRetrieved},
         {kChecking, "progress close"},
         {},
         {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        UpdaterWorld world;
        FeedRelease release = world.Release(QStringLiteral("6"), QStringLiteral("1.6"));
        switch (test.feed) {
        case Feed::Newer:
            world.Publish({world.Release("4", "1.4"), release});
            break;
        case Feed::Equal:
            world.Publish({world.Release("5", "1.5")});
            break;
        case Feed::Older:
            world.Publish({world.Release("4", "1.4"), world.Release("3", "1.3")});
            break;
        case Feed::OtherSystem:
            release.os = QStringLiteral("macos");
            world.Publish({release});
            break;
        case Feed::BadSignature: {
            QByteArray tampered = world.archive;
            tampered[100] = static_cast<char>(tampered[100] ^ 1);
            world.server.Serve(QStringLiteral("/Purgewell-1.6.deb"), tampered);
            world.Publish({release});
            break;
        }
        case Feed::WrongLength:
            release.length = world.archive.size() - 1;
            world.Publish({release});
            break;
        case Feed::OverCap: {
            QByteArray feed = AppcastXml({release});
            feed.insert(feed.indexOf("<channel>"), "<!--" + QByteArray(1024 * 1024, 'x') + "-->");
            world.server.Serve(QStringLiteral("/appcast.xml"), feed);
            break;
        }
        case Feed::Malformed:
            world.server.Serve(QStringLiteral("/appcast.xml"), "<rss><channel><item>");
            break;
        case Feed::NoAnswer:
            world.server.SetSilent(true);
            break;
        }
        if (!test.skipped.isEmpty()) {
            WriteFile(world.SkippedFile(), test.skipped.toUtf8() + '\n');
        }
        world.updaterUI.choice = test.choice;
        ConsoleCapture console;

        MySUUpdater updater(world.settings, world.ui, &world.updaterUI);
        if (test.interactive) {
            updater.checkForUpdates();
        } else {
            updater.checkForUpdatesInBackground();
        }

        QStringList seen;
        for (const QString& event : test.seen) {
            seen << QString(event).replace(QStringLiteral("%D"), world.Downloads());
        }
        EXPECT_EQ(world.ui.events, seen);
        EXPECT_EQ(world.updaterUI.events, test.windows);
        EXPECT_EQ(Contents(world.Downloads()), test.downloads);
        if (!test.downloads.isEmpty()) {
            QFile saved(world.Downloads() + u'/' + test.downloads.first());
            ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
            EXPECT_EQ(saved.readAll(), world.archive);
            EXPECT_EQ(world.updaterUI.lastProgress,
                      std::make_pair(qint64(world.archive.size()), qint64(world.archive.size())));
        }
        QFile skipped(world.SkippedFile());
        const QString skippedAfter = skipped.open(QIODevice::ReadOnly)
                                         ? QString::fromUtf8(skipped.readAll()).trimmed()
                                         : QString();
        EXPECT_EQ(skippedAfter, test.skippedAfter);
        // Every failure leaves a line for whoever reads the console.
        const bool failed = !test.seen.isEmpty() && test.seen.first().startsWith("alert") &&
                            test.seen.first() != kUpToDate;
        EXPECT_EQ(!console.Lines().isEmpty(), failed || test.feed == Feed::OverCap)
            << console.Lines().join(u'\n').toStdString();
    }
}

// A second archive of the same name does not replace the first one in Downloads.
TEST(Updater, SavedArchivesNeverReplaceAFileOfTheSameName) {
    UpdaterWorld world;
    world.Publish({world.Release("6", "1.6")});
    QDir().mkpath(world.Downloads());
    WriteFile(world.Downloads() + QStringLiteral("/Purgewell-1.6.deb"), "mine");
    MySUUpdater updater(world.settings, world.ui, nullptr);
    const MySUUpdater::Check check = updater.FetchUpdate();
    ASSERT_EQ(check.status, MySUUpdater::Check::Status::Available);
    const MySUUpdater::Download download =
        updater.DownloadAndVerify(*check.update, FileItem(world.Downloads()), nullptr);
    ASSERT_EQ(download.status, MySUUpdater::Download::Status::Saved)
        << download.error.toStdString();
    EXPECT_EQ(download.archive.Name(), QStringLiteral("Purgewell-1.6 2.deb"));
    EXPECT_EQ(Contents(world.Downloads()),
              (QStringList{"Purgewell-1.6 2.deb", "Purgewell-1.6.deb"}));
    QFile mine(world.Downloads() + QStringLiteral("/Purgewell-1.6.deb"));
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), QByteArray("mine"));
}

// An archive signed by another key, or announced larger than the cap, is refused before or after
// the transfer and leaves nothing.
TEST(Updater, ArchivesFromAnotherKeyOrOverTheCapAreRefused) {
    UpdaterWorld world;
    Ed25519TestKey other(world.home.Path() + QStringLiteral("/other"));
    world.settings.publicKey = other.PublicPem();
    MySUUpdater updater(world.settings, world.ui, nullptr);
    const AppcastItem update = Appcast::Parse(AppcastXml({world.Release("6", "1.6")}))->at(0);
    EXPECT_EQ(updater.DownloadAndVerify(update, FileItem(world.Downloads()), nullptr).status,
              MySUUpdater::Download::Status::BadSignature);
    EXPECT_TRUE(Contents(world.Downloads()).isEmpty());

    world.settings.archiveLimitBytes = 100;
    MySUUpdater capped(world.settings, world.ui, nullptr);
    const QStringList before = world.server.requestedPaths;
    EXPECT_EQ(capped.DownloadAndVerify(update, FileItem(world.Downloads()), nullptr).status,
              MySUUpdater::Download::Status::Failed);
    EXPECT_EQ(world.server.requestedPaths, before); // not even asked for
    EXPECT_TRUE(Contents(world.Downloads()).isEmpty());
}

// A body sent without a length is cut off as it passes the cap, not after it has all arrived.
TEST(CappedDownloadTest, StopsABodyWithoutALengthAtItsCap) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    qint64 sent = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &sent] {
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
            // Far more than the cap, in pieces, without announcing a length.
            for (int i = 0; i < 64 && socket->state() == QAbstractSocket::ConnectedState; ++i) {
                sent += socket->write(QByteArray(64 * 1024, 'z'));
                socket->flush();
            }
            socket->disconnectFromHost();
        });
    });
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    const CappedDownload download(100 * 1024, 10000, 5000);
    const CappedDownload::Result result =
        download.Get(QStringLiteral("http://127.0.0.1:%1/feed").arg(server.serverPort()), sink);
    EXPECT_EQ(result.status, CappedDownload::Status::TooLarge);
    EXPECT_LE(sink.data().size(), 100 * 1024);
}

TEST(CappedDownloadTest, OnlyAWholeOkAnswerCounts) {
    LoopbackHttpServer server;
    server.Serve(QStringLiteral("/moved"), "see elsewhere", 302);
    server.Serve(QStringLiteral("/ok"), "fine");
    server.ServeCutShort(QStringLiteral("/short"), "half", 100);
    const struct {
        const char* path;
        CappedDownload::Status status;
    } cases[] = {
        {"/ok", CappedDownload::Status::Complete},
        {"/missing", CappedDownload::Status::Failed}, // the server's 404 page
        {"/moved", CappedDownload::Status::Failed},
        {"/short", CappedDownload::Status::Failed},
    };
    for (const auto& test : cases) {
        QBuffer sink;
        sink.open(QIODevice::WriteOnly);
        const CappedDownload download(1024, 5000, 5000);
        EXPECT_EQ(download.Get(server.Url() + QString::fromLatin1(test.path), sink).status,
                  test.status)
            << test.path;
    }
    EXPECT_EQ(server.userAgents.value(0), QByteArray("Purgewell/1.0"));
}

TEST(Ed25519Test, AcceptsOnlyTheSignedBytesUnderTheRightKey) {
    TestHome home;
    Ed25519TestKey key(home.Path() + QStringLiteral("/a"));
    Ed25519TestKey other(home.Path() + QStringLiteral("/b"));
    const QByteArray data = Bytes(1000, 'q');
    const QByteArray signature =
        QByteArray::fromBase64(key.Sign(WriteFile(home.Path() + QStringLiteral("/data"), data)));
    const auto verify = [&](const QByteArray& pem, QByteArray bytes, const QByteArray& sig) {
        return Ed25519::Verify(pem, reinterpret_cast<const unsigned char*>(bytes.constData()),
                               bytes.size(), sig);
    };
    EXPECT_TRUE(verify(key.PublicPem(), data, signature));
    EXPECT_FALSE(verify(other.PublicPem(), data, signature));
    QByteArray changed = data;
    changed[999] = 'X';
    EXPECT_FALSE(verify(key.PublicPem(), changed, signature));
    EXPECT_FALSE(verify(key.PublicPem(), data.left(999), signature));
    EXPECT_FALSE(verify(key.PublicPem(), data, signature.left(63)));
    // An RSA key is not a key for these signatures.
    TestKeyPair rsa(home.Path() + QStringLiteral("/rsa"));
    QFile rsaKey(rsa.PublicKey());
    ASSERT_TRUE(rsaKey.open(QIODevice::ReadOnly));
    const QByteArray rsaPem = rsaKey.readAll();
    EXPECT_FALSE(Ed25519::IsPublicKey(rsaPem));
    EXPECT_FALSE(verify(rsaPem, data, signature));
    EXPECT_TRUE(Ed25519::IsPublicKey(key.PublicPem()));
}

TEST(AppcastTest, BuildNumbersCompareAsNumbers) {
    const struct {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"10", "9", 1},  {"9", "10", -1},   {"5", "5", 0},   {"1.10", "1.9", 1},
        {"2", "2.0", 0}, {"2.0.1", "2", 1}, {"007", "7", 0},
    };
    for (const auto& test : cases) {
        const int result = Appcast::CompareVersions(test.a, test.b);
        EXPECT_EQ((result > 0) - (result < 0), test.sign) << test.a << " vs " << test.b;
    }
}

TEST(AppcastTest, TheNewestItemForThisSystemThatItCanRunIsTheUpdate) {
    auto item = [](const char* version, const char* os, const char* minimum = "") {
        FeedRelease release;
        release.version = version;
        release.shortVersion = QStringLiteral("v") + version;
        release.os = os;
        release.url = QStringLiteral("http://127.0.0.1/a");
        release.length = 1;
        release.signature = QByteArray(64, 's').toBase64();
        release.minimumSystemVersion = minimum;
        return release;
    };
    const auto items = Appcast::Parse(
        AppcastXml({item("7", "linux"), item("12", "linux", "13"), item("11", "macos"),
                    item("9", "linux", "11.4"), item("8", "LINUX")}));
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 5u);
    const auto update = Appcast::FindUpdate(*items, "5", "linux", "12");
    ASSERT_TRUE(update);
    EXPECT_EQ(update->version, QStringLiteral("9"));
    EXPECT_EQ(update->shortVersion, QStringLiteral("v9"));
    EXPECT_EQ(update->edSignature, QByteArray(64, 's'));
    EXPECT_EQ(Appcast::FindUpdate(*items, "5", "macos", "14")->version, QStringLiteral("11"));
    EXPECT_FALSE(Appcast::FindUpdate(*items, "12", "linux", "99"));

    // Not a feed at all, and items that lack what an update needs.
    EXPECT_FALSE(Appcast::Parse("<html><body>Not found</body></html>"));
    EXPECT_FALSE(Appcast::Parse("no xml"));
    FeedRelease unsigned_ = item("20", "linux");
    unsigned_.signature = "***";
    EXPECT_TRUE(Appcast::Parse(AppcastXml({unsigned_}))->empty());
}

// The updater starts only with a readable feed URL and an Ed25519 key in Resources; a feed path
// lies on the product server, whose setting can be overridden.
TEST(UpdaterSettingsTest, LoadNeedsTheFeedAndTheKeyInResources) {
    TestHome home;
    Ed25519TestKey key(home.Path() + QStringLiteral("/keys"));
    const QString resources = home.MakeFolder(QStringLiteral("Resources"));
    UpdaterSettings settings;
    const auto load = [&] {
        return UpdaterSettings::Load(FileItem(resources), home.folders.home, FileItem(), settings);
    };
    EXPECT_FALSE(load());
    WriteFile(resources + QStringLiteral("/update_feed.txt"), "/appcast.xml\n");
    EXPECT_FALSE(load()); // no key
    WriteFile(resources + QStringLiteral("/update_pub.pem"), "not a key");
    EXPECT_FALSE(load());
    QFile::remove(resources + QStringLiteral("/update_pub.pem"));
    QFile::copy(key.PublicKey(), resources + QStringLiteral("/update_pub.pem"));
    qputenv("PURGEWELL_SERVER_URL", "http://127.0.0.1:9/");
    EXPECT_TRUE(load());
    qunsetenv("PURGEWELL_SERVER_URL");
    EXPECT_EQ(settings.feedURL, QStringLiteral("http://127.0.0.1:9/appcast.xml"));
    EXPECT_EQ(settings.publicKey, key.PublicPem());
    EXPECT_EQ(settings.downloads.NativePath(), home.PathOf(QStringLiteral("Downloads")));
    QFile::remove(resources + QStringLiteral("/update_feed.txt"));
    EXPECT_FALSE(load());
}
