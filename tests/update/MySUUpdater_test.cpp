// SPDX-License-Identifier: GPL-3.0-or-later
// The updater: its feed, its checks and what each outcome shows the user and leaves on disk.
#include "platform/Console.h"
#include "support/ArchiveFixtures.h"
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
        // Overwritten rather than appended, so the events do not depend on how many chunks a
        // transfer takes; after a complete download the pair equals the archive size twice, which
        // the first test checks.
        void SetProgress(qint64 received, qint64 total) override {
            pOwner.lastProgress = {received, total};
        }
        void Close() override { pOwner.events << QStringLiteral("progress close"); }

    private:
        // A reference, so a Progress must not outlive the FakeUpdaterUserInterface that created
        // it.
        FakeUpdaterUserInterface& pOwner;
    };

    // Records the offered short version, build, running version and description on one line, e.g.
    // "update window: 1.6 (6) over 1.5 | <p>Fixes.</p>", which is kWindow, then answers with the
    // preset choice whatever was offered.
    UpdateChoice ShowUpdateWindow(const AppcastItem& update,
                                  const QString& currentVersion) override {
        events << QStringLiteral("update window: %1 (%2) over %3 | %4")
                      .arg(update.shortVersion, update.version, currentVersion, update.description);
        return choice;
    }
    // Each call makes a new Progress bound to this object, so an asked check that then downloads
    // shows two Start/Close pairs: one for checking, one for downloading.
    std::unique_ptr<UpdateProgress> CreateUpdateProgress() override {
        return std::make_unique<Progress>(*this);
    }

    // Defaults to RemindMeLater, so a test that never sets it sees the update window but no
    // download.
    UpdateChoice choice = UpdateChoice::RemindMeLater;
    QStringList events;
    // -1, -1 means SetProgress was never called.
    std::pair<qint64, qint64> lastProgress{-1, -1};
};

// Deterministic filler: byte i is seed plus 7·i, truncated to char. Since 7 is odd the pattern
// repeats only after 256 bytes; with seed 'q' the first bytes are 'q', 'x' and 127.
QByteArray Bytes(qsizetype size, char seed) {
    QByteArray bytes;
    for (qsizetype i = 0; i < size; ++i) {
        bytes += static_cast<char>(seed + i * 7);
    }
    return bytes;
}

// Truncates any existing file. A failed open is recorded as a test failure but the path is still
// returned, so calls can nest, as in PublishArchive(WriteFile(...)).
QString WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return path;
}

// Everything in a folder, hidden files included.
QStringList Contents(const QString& folder) {
    // Sorted by name and without . and .., so lists compare exactly; a folder that does not exist
    // gives an empty list, which is how tests assert that Downloads was never filled.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// A home, a loopback server with a signed archive, and an updater over them that believes it is
// build 5 (version 1.5) on Linux 12.
struct UpdaterWorld {
    // key is built from home.Path() in the initializer list, which works because home is declared
    // before key and members are initialized in declaration order; reordering the members would
    // break it. The body publishes a 1.6 package but serves no feed, so each test decides what the
    // feed says.
    UpdaterWorld() : key(home.Path() + QStringLiteral("/keys")) {
        PublishArchive(MakeDebianPackage(home.Path() + QStringLiteral("/build"), "1.6", 4096));

        // The feed lives on the loopback server, and the running build 5 (1.5) on linux 12 is what
        // every release in these tests is measured against.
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

    // Serves the file at `path` as the archive of every release, signed with the test key.
    void PublishArchive(const QString& path) {
        // The archive bytes, the signature and the served body all come from the same file.
        // Release copies archive and signature, so a test that changes archivePath or the archive
        // must call this before Release.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        archive = file.readAll();
        signature = key.Sign(path);
        server.Serve(archivePath, archive);
    }

    // Every release, whatever version it claims, points at the one published archive with its true
    // length and signature; tests then change one field (os, length or signature) to build a
    // failing case.
    FeedRelease Release(const QString& version, const QString& shortVersion) const {
        FeedRelease release;
        release.version = version;
        release.shortVersion = shortVersion;
        release.url = server.Url() + archivePath;
        release.length = archive.size();
        release.signature = signature;
        return release;
    }
    // Serves the releases, as AppcastXml renders them, at the path settings.feedURL names.
    void Publish(const QList<FeedRelease>& releases) {
        server.Serve(QStringLiteral("/appcast.xml"), AppcastXml(releases));
    }
    // The same folder as settings.downloads, by path. The updater creates it when it saves, as the
    // first test shows; until then Contents gives an empty list.
    QString Downloads() const { return home.PathOf(QStringLiteral("Downloads")); }
    // Holds the skipped build; tests write it with a trailing newline and compare trimmed
    // contents, and a missing file counts as nothing skipped.
    QString SkippedFile() const {
        return settings.applicationFolder.Child(QStringLiteral("SkippedVersion")).NativePath();
    }

    TestHome home;
    LoopbackHttpServer server;
    Ed25519TestKey key;
    // The URL's last part, which becomes the saved file's name, as the expected Downloads lists
    // show.
    QString archivePath = QStringLiteral("/Purgewell-1.6.deb");
    QByteArray archive;
    QByteArray signature;
    UpdaterSettings settings;
    FakeUserInterface ui;
    FakeUpdaterUserInterface updaterUI;
};

// Expected FakeUserInterface lines, formed as alert, title, heading and message joined by " | ";
// kUpToDate names the running 1.5 set by UpdaterWorld.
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
const QString kWrongVersion = QStringLiteral(
    "alert: Software Update | Update Error! | The downloaded update is not the version it was "
    "announced as, or is not newer than this one. Nothing was installed.");
// The window for release 6 (1.6) over the running 1.5; the description is whatever AppcastXml
// writes for a release.
const QString kWindow = QStringLiteral("update window: 1.6 (6) over 1.5 | <p>Fixes.</p>");
// Appears only in asked checks, as the quiet rows show; the download window names the short
// version being fetched.
const QString kChecking = QStringLiteral("progress: Software Update | Checking for updates…");
const QString kDownloading =
    QStringLiteral("progress: Software Update | Downloading Purgewell 1.6…");
} // namespace

// Every way a check can go, quiet or asked for, with what the user sees and what stays on disk.
TEST(Updater, ChecksShowTheRightThingAndKeepOnlyVerifiedArchives) {
    // Each value selects how the loop prepares the server before the check.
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
    // One row per outcome. seen lists ui events, with %D standing for the Downloads path; windows
    // lists updaterUI events; an empty skippedAfter means the skip file is missing or empty
    // afterwards. The skip rows show that only a skip of the offered build 6 hides it, and only
    // from the quiet check.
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
    // A fresh world per row, so the home, server, skip file and Downloads of one row cannot affect
    // the next.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        UpdaterWorld world;
        FeedRelease release = world.Release(QStringLiteral("6"), QStringLiteral("1.6"));
        switch (test.feed) {
        case Feed::Newer:
            // The older 1.4 comes first, so the row also shows the updater picks the newest item,
            // not the first one.
            world.Publish({world.Release("4", "1.4"), release});
            break;
        case Feed::Equal:
            // Build 5 equals the running build, so it is no update: the asked check says up to
            // date and the quiet one shows nothing.
            world.Publish({world.Release("5", "1.5")});
            break;
        case Feed::Older:
            world.Publish({world.Release("4", "1.4"), world.Release("3", "1.3")});
            break;
        case Feed::OtherSystem:
            // The only release is for another system, which ends as up to date, not as an error.
            release.os = QStringLiteral("macos");
            world.Publish({release});
            break;
        // Flips the lowest bit of byte 100 and serves that under the archive's path, while the
        // feed keeps the original length and signature, so only the signature check can catch it.
        // The row expects kRefused and an empty Downloads, so a refused archive is not kept.
        case Feed::BadSignature: {
            QByteArray tampered = world.archive;
            tampered[100] = static_cast<char>(tampered[100] ^ 1);
            world.server.Serve(QStringLiteral("/Purgewell-1.6.deb"), tampered);
            world.Publish({release});
            break;
        }
        case Feed::WrongLength:
            // The signature is still valid; only the announced length is one byte short, and this
            // row expects the same kRefused alert and an empty Downloads.
            release.length = world.archive.size() - 1;
            world.Publish({release});
            break;
        case Feed::OverCap: {
            QByteArray feed = AppcastXml({release});
            // A 1 MiB XML comment before <channel> keeps the feed well formed, so only its size is
            // wrong; it must end as a retrieval error, not a parse error, and even the quiet check
            // writes a console line, as the last check in the loop expects.
            feed.insert(feed.indexOf("<channel>"), "<!--" + QByteArray(1024 * 1024, 'x') + "-->");
            world.server.Serve(QStringLiteral("/appcast.xml"), feed);
            break;
        }
        case Feed::Malformed:
            // An unclosed document, which must end as the parse alert rather than the retrieval
            // one.
            world.server.Serve(QStringLiteral("/appcast.xml"), "<rss><channel><item>");
            break;
        case Feed::NoAnswer:
            // The server stays silent; the asked check must still end, with the retrieval alert.
            world.server.SetSilent(true);
            break;
        }
        // Written before the updater is built; it is read back trimmed below, so the newline does
        // not matter.
        if (!test.skipped.isEmpty()) {
            WriteFile(world.SkippedFile(), test.skipped.toUtf8() + '\n');
        }
        world.updaterUI.choice = test.choice;
        // Collects what the updater prints during the check, compared at the end of the loop.
        ConsoleCapture console;

        // Alerts and opened URLs go to world.ui, update and progress windows to world.updaterUI,
        // which is why they are compared separately.
        MySUUpdater updater(world.settings, world.ui, &world.updaterUI);
        // checkForUpdates is the asked check, which shows the checking window and an alert for
        // every outcome; in these rows checkForUpdatesInBackground shows only an offered update,
        // or a failure after the user chose to install.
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
        // A saved archive must hold exactly the served bytes, and the progress must have ended at
        // size out of size.
        if (!test.downloads.isEmpty()) {
            QFile saved(world.Downloads() + u'/' + test.downloads.first());
            ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
            EXPECT_EQ(saved.readAll(), world.archive);
            EXPECT_EQ(world.updaterUI.lastProgress,
                      std::make_pair(qint64(world.archive.size()), qint64(world.archive.size())));
        }
        // A missing skip file reads as an empty string, matching rows whose skippedAfter is {}.
        QFile skipped(world.SkippedFile());
        const QString skippedAfter = skipped.open(QIODevice::ReadOnly)
                                         ? QString::fromUtf8(skipped.readAll()).trimmed()
                                         : QString();
        EXPECT_EQ(skippedAfter, test.skippedAfter);
        // Every failure leaves a line for whoever reads the console.
        const bool failed = !test.seen.isEmpty() && test.seen.first().startsWith("alert") &&
                            test.seen.first() != kUpToDate;
        // Console output is expected exactly for failures, plus the quiet over-cap feed that shows
        // nothing; a successful or up-to-date check must print nothing.
        EXPECT_EQ(!console.Lines().isEmpty(), failed || test.feed == Feed::OverCap)
            << console.Lines().join(u'\n').toStdString();
    }
}

// What the feed says of an update changes what the desktop's updater offers and does: a critical
// update is shown even when skipped and cannot be skipped, news and a manual install open their
// page instead of downloading, and an unsigned update is never offered.
TEST(Updater, WhatTheFeedSaysOfAnUpdateDecidesWhatIsDone) {
    // Each row inserts extra into the feed's single item, and build 6 is already skipped. A
    // critical update is shown despite the skip; an informational item, or one needing a running
    // build above 5, opens its link on install and downloads nothing; an unsigned item gets no
    // update window, only the unsigned alert.
    const struct {
        const char* name;
        QByteArray extra; // inside the item
        bool signedItem;
        UpdateChoice choice;
        QStringList seen;
        QStringList windows;
        QString skippedAfter;
    } cases[] = {
        {"critical, skipped before and skipped again",
         "<sparkle:criticalUpdate/>",
         true,
         UpdateChoice::SkipThisVersion,
         {},
         {kWindow},
         "6"},
        {"informational",
         "<link>http://127.0.0.1:9/news</link><sparkle:informationalUpdate/>",
         true,
         UpdateChoice::InstallUpdate,
         {"open url: http://127.0.0.1:9/news"},
         {kWindow},
         "6"},
        {"below the minimum autoupdate version",
         "<link>http://127.0.0.1:9/get</link>"
         "<sparkle:minimumAutoupdateVersion>6</sparkle:minimumAutoupdateVersion>",
         true,
         UpdateChoice::InstallUpdate,
         {"open url: http://127.0.0.1:9/get"},
         {kWindow},
         "6"},
        {"unsigned", {}, false, UpdateChoice::InstallUpdate, {}, {}, "6"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        UpdaterWorld world;
        FeedRelease release = world.Release("6", "1.6");
        // The item goes into the feed without a signature; the unsigned alert below, not
        // test.seen, is then expected.
        if (!test.signedItem) {
            release.signature.clear();
        }
        QByteArray feed = AppcastXml({release});
        // Inserted before <sparkle:version>, which places the extra elements inside the item.
        feed.insert(feed.indexOf("<sparkle:version>"), test.extra);
        world.server.Serve(QStringLiteral("/appcast.xml"), feed);
        // Every case was skipped before: only a critical update comes back.
        WriteFile(world.SkippedFile(), "6\n");
        world.updaterUI.choice = test.choice;
        ConsoleCapture console;
        // An asked check on a temporary updater, so every row starts with the checking window.
        MySUUpdater(world.settings, world.ui, &world.updaterUI).checkForUpdates();
        QStringList windows{kChecking, "progress close"};
        windows << test.windows;
        EXPECT_EQ(world.ui.events,
                  test.signedItem
                      ? test.seen
                      : QStringList{"alert: Software Update | Update Error! | The update is not "
                                    "signed and could not be validated. Nothing was installed."});
        EXPECT_EQ(world.updaterUI.events, windows);
        // No row downloads anything, not even when install is chosen for the informational or
        // minimum-version item.
        EXPECT_EQ(Contents(world.Downloads()), QStringList());
        // The skip file still reads 6 in every row, whatever was chosen, including skipping the
        // critical update again.
        EXPECT_EQ(ReadWholeFile(world.SkippedFile()).trimmed(), test.skippedAfter.toUtf8());
    }
    // The quiet check shows a critical update that was skipped.
    UpdaterWorld world;
    // The quiet check on a fresh world: no checking window, and with the default RemindMeLater
    // only the update window appears, although build 6 is skipped.
    QByteArray feed = AppcastXml({world.Release("6", "1.6")});
    feed.insert(feed.indexOf("<sparkle:version>"), "<sparkle:criticalUpdate/>");
    world.server.Serve(QStringLiteral("/appcast.xml"), feed);
    WriteFile(world.SkippedFile(), "6\n");
    MySUUpdater(world.settings, world.ui, &world.updaterUI).checkForUpdatesInBackground();
    EXPECT_EQ(world.updaterUI.events, QStringList{kWindow});
}

// A second archive of the same name does not replace the first one in Downloads.
TEST(Updater, SavedArchivesNeverReplaceAFileOfTheSameName) {
    // The planted file "mine" must survive, and the archive goes to a new name with " 2" before
    // the extension.
    UpdaterWorld world;
    world.Publish({world.Release("6", "1.6")});
    // Downloads must exist before a file can be planted in it.
    QDir().mkpath(world.Downloads());
    WriteFile(world.Downloads() + QStringLiteral("/Purgewell-1.6.deb"), "mine");
    // No updater interface: the test calls the two steps directly, FetchUpdate and then
    // DownloadAndVerify with the update the check found, a target folder and no progress.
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

// The feed is not signed, so the version it announces is believed only when the signed archive
// holds it: a package whose control file says another version, or one not newer than the running
// 1.5, is refused with nothing left in Downloads and nothing handed to the installer.
TEST(Updater, AnArchiveMustHoldTheAnnouncedVersionAndBeNewer) {
    // The feed announces build and shortVersion, and each archive is signed with the test key, so
    // only the version inside can cause a refusal. 1.6.0 counts as 1.6, while a Debian revision,
    // an old package under a high build number, and the running 1.5 are all refused.
    const struct {
        const char* name;
        QString inside; // the package's Version; null: not a package at all
        QString build;  // announced
        QString shortVersion;
        bool accepted;
    } cases[] = {
        {"the announced version", "1.6", "6", "1.6", true},
        {"the same version written longer", "1.6.0", "6", "1.6", true},
        {"an old package announced as newer", "1.4", "999", "1.6", false},
        {"the running version again", "1.5", "6", "1.5", false},
        {"an older version, announced truly", "1.4", "6", "1.4", false},
        {"a version with a Debian revision", "1.6-1", "6", "1.6", false},
        {"no version field", "", "6", "1.6", false},
        {"not a package", QString(), "6", "1.6", false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        UpdaterWorld world;
        const QString build = world.home.Path() + QStringLiteral("/build");
        // isNull, not isEmpty: the "" row still builds a package, only the QString() row serves
        // plain bytes.
        if (test.inside.isNull()) {
            // 3000 filler bytes, signed and served at the usual archive path, so only the check of
            // the contents can refuse them.
            world.PublishArchive(WriteFile(world.home.Path() + "/junk.deb", Bytes(3000, 'j')));
        } else {
            world.PublishArchive(MakeDebianPackage(build, test.inside));
        }
        world.Publish({world.Release(test.build, test.shortVersion)});
        world.updaterUI.choice = UpdateChoice::InstallUpdate;
        ConsoleCapture console;

        MySUUpdater(world.settings, world.ui, &world.updaterUI).checkForUpdatesInBackground();

        // The accepted archive is saved under the URL's name and handed on by opening its file
        // URL.
        if (test.accepted) {
            EXPECT_EQ(world.ui.events,
                      QStringList{"open url: file://" + world.Downloads() + "/Purgewell-1.6.deb"});
            EXPECT_EQ(Contents(world.Downloads()), QStringList{"Purgewell-1.6.deb"});
        } else {
            EXPECT_EQ(world.ui.events, QStringList{kWrongVersion});
            EXPECT_EQ(Contents(world.Downloads()), QStringList());
            // A refusal prints exactly one console line naming the archive.
            ASSERT_EQ(console.Lines().size(), 1);
            EXPECT_TRUE(console.Lines()[0].startsWith("Update refused: the archive at "))
                << console.Lines()[0].toStdString();
        }
    }
}

// On the Mac the archive holds the bundle, whose build number must be the one announced.
TEST(Updater, ABundleArchiveMustHoldTheAnnouncedBuild) {
    // Each row writes an Info.plist from a Python literal at path, zips the folder and announces
    // build 7 for macOS. Only a string CFBundleVersion equal to 7 inside Purgewell.app/Contents is
    // accepted; an older build, a number instead of a string, or a plist outside the bundle gives
    // WrongVersion and an empty Downloads.
    const struct {
        const char* name;
        const char* plist; // Info.plist, as Python
        const char* path;  // where it lies in the archive
        bool accepted;
    } cases[] = {
        {"the announced build", "{'CFBundleVersion': '7'}", "Purgewell.app/Contents/Info.plist",
         true},
        {"an older build", "{'CFBundleVersion': '4'}", "Purgewell.app/Contents/Info.plist", false},
        {"a number, not a string", "{'CFBundleVersion': 7}", "Purgewell.app/Contents/Info.plist",
         false},
        {"no bundle", "{'CFBundleVersion': '7'}", "Contents/Info.plist", false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        UpdaterWorld world;
        // The updater must run as macOS, and the release below must be for macOS too, or the check
        // finds no update, as the other-system row of the first test shows.
        world.settings.os = QStringLiteral("macos");
        const QString folder = world.home.Path() + QStringLiteral("/bundle");
        ArchiveFixtures::WritePlist(folder + u'/' + test.path, test.plist, true);
        const QString zip = world.home.Path() + QStringLiteral("/Purgewell.zip");
        ArchiveFixtures::MakeZip(folder, zip);
        // Changed before PublishArchive and Release, since Release builds the URL from
        // archivePath; the saved name is then Purgewell.zip.
        world.archivePath = QStringLiteral("/Purgewell.zip");
        world.PublishArchive(zip);
        FeedRelease release = world.Release("7", "1.7");
        release.os = QStringLiteral("macos");
        world.Publish({release});
        MySUUpdater updater(world.settings, world.ui, nullptr);
        const MySUUpdater::Check check = updater.FetchUpdate();
        ASSERT_EQ(check.status, MySUUpdater::Check::Status::Available);
        const MySUUpdater::Download download =
            updater.DownloadAndVerify(*check.update, FileItem(world.Downloads()), nullptr);
        EXPECT_EQ(download.status, test.accepted ? MySUUpdater::Download::Status::Saved
                                                 : MySUUpdater::Download::Status::WrongVersion)
            << download.error.toStdString();
        EXPECT_EQ(Contents(world.Downloads()),
                  test.accepted ? QStringList{"Purgewell.zip"} : QStringList());
    }
}

// The saved name comes from the feed, which nothing signs: it is one plain name, or a fixed one.
TEST(Updater, SavedNamesAreOnePlainName) {
    // The name comes from the URL's last part, not from the short version, which every row sets to
    // a path climbing out of the folder. A name that is empty or only dots falls back to the fixed
    // name; leading dots and spaces are dropped; backslashes, line breaks and a direction override
    // are removed.
    const struct {
        const char* urlName; // the URL's last part, percent-encoded
        const char* saved;
    } cases[] = {
        {"Purgewell-1.6.deb", "Purgewell-1.6.deb"},
        {"", "Purgewell-update.deb"},
        {"..", "Purgewell-update.deb"},
        {"%2E%2E", "Purgewell-update.deb"},
        {".hidden.deb", "hidden.deb"},
        {"a%5Cb.deb", "ab.deb"},
        {"a%0Ab%0D.deb", "ab.deb"},
        {"%E2%80%AEbed.exe", "bed.exe"}, // a right-to-left override
        {"%20.x.deb", "x.deb"},
    };
    for (const auto& test : cases) {
        AppcastItem update;
        update.shortVersion = QStringLiteral("/../../target/pwned.deb");
        // urlName is ASCII with percent escapes, so Latin-1 reads it unchanged; the expected names
        // are UTF-8.
        update.url = QStringLiteral("http://127.0.0.1/dl/") + QString::fromLatin1(test.urlName);
        EXPECT_EQ(MySUUpdater::SavedFileName(update), QString::fromUtf8(test.saved))
            << test.urlName;
    }
    AppcastItem update;
    // A 300-character name falls back to the fixed name rather than being shortened.
    update.url = QStringLiteral("http://127.0.0.1/dl/") + QString(300, u'x') + ".deb";
    EXPECT_EQ(MySUUpdater::SavedFileName(update), QStringLiteral("Purgewell-update.deb"));
    // On macOS the fixed name ends in .dmg instead of .deb.
    update.os = QStringLiteral("macos");
    update.url = QStringLiteral("http://127.0.0.1/dl/");
    EXPECT_EQ(MySUUpdater::SavedFileName(update), QStringLiteral("Purgewell-update.dmg"));
}

// An archive whose URL names no file is saved under the fixed name in Downloads, whatever the
// feed's short version says; a short version that climbs out of the folder is then refused, as
// the package does not hold it, and nothing lands anywhere.
TEST(Updater, AnArchiveWithoutANameStaysInDownloads) {
    // The plain short version, and one that climbs out of Downloads.
    for (const QString& shortVersion :
         {QStringLiteral("1.6"), QStringLiteral("/../../target/pwned.deb")}) {
        SCOPED_TRACE(shortVersion.toStdString());
        UpdaterWorld world;
        // The URL ends in a slash, so its last part is empty and the fixed name
        // Purgewell-update.deb is used.
        world.archivePath = QStringLiteral("/download/");
        world.PublishArchive(MakeDebianPackage(world.home.Path() + "/build", "1.6"));
        world.Publish({world.Release("6", shortVersion)});
        // home/target must stay empty whatever the short version says.
        const QString target = world.home.MakeFolder(QStringLiteral("target"));
        // A real folder named Purgewell- in Downloads, so a path made of Purgewell- followed by
        // the climbing short version would resolve through it to home/target/pwned.deb. It also
        // appears in both expected Contents lists below.
        QDir().mkpath(world.Downloads() + QStringLiteral("/Purgewell-"));
        MySUUpdater updater(world.settings, world.ui, nullptr);
        const MySUUpdater::Check check = updater.FetchUpdate();
        ASSERT_EQ(check.status, MySUUpdater::Check::Status::Available);
        const MySUUpdater::Download download =
            updater.DownloadAndVerify(*check.update, FileItem(world.Downloads()), nullptr);
        EXPECT_EQ(Contents(target), QStringList());
        // The plain version is saved; the climbing one is refused because the package holds 1.6,
        // and only the planted folder remains.
        const bool plain = shortVersion == QStringLiteral("1.6");
        EXPECT_EQ(download.status, plain ? MySUUpdater::Download::Status::Saved
                                         : MySUUpdater::Download::Status::WrongVersion);
        EXPECT_EQ(Contents(world.Downloads()),
                  plain ? (QStringList{"Purgewell-", "Purgewell-update.deb"})
                        : QStringList{"Purgewell-"});
    }
}

// An archive signed by another key, or announced larger than the cap, is refused before or after
// the transfer and leaves nothing.
TEST(Updater, ArchivesFromAnotherKeyOrOverTheCapAreRefused) {
    // The updater trusts another key, so an archive signed with world.key gives BadSignature.
    UpdaterWorld world;
    Ed25519TestKey other(world.home.Path() + QStringLiteral("/other"));
    world.settings.publicKey = other.PublicPem();
    MySUUpdater updater(world.settings, world.ui, nullptr);
    // Parsed directly, not fetched: this test publishes no feed, only the archive.
    const AppcastItem update = Appcast::Parse(AppcastXml({world.Release("6", "1.6")}))->at(0);
    EXPECT_EQ(updater.DownloadAndVerify(update, FileItem(world.Downloads()), nullptr).status,
              MySUUpdater::Download::Status::BadSignature);
    EXPECT_TRUE(Contents(world.Downloads()).isEmpty());

    // The announced length is larger than this cap, and requestedPaths below shows the archive is
    // refused without being requested.
    world.settings.archiveLimitBytes = 100;
    MySUUpdater capped(world.settings, world.ui, nullptr);
    // A copy of the paths requested so far, to show that none is added.
    const QStringList before = world.server.requestedPaths;
    EXPECT_EQ(capped.DownloadAndVerify(update, FileItem(world.Downloads()), nullptr).status,
              MySUUpdater::Download::Status::Failed);
    EXPECT_EQ(world.server.requestedPaths, before); // not even asked for
    EXPECT_TRUE(Contents(world.Downloads()).isEmpty());
}

// A body sent without a length is cut off as it passes the cap, not after it has all arrived.
TEST(CappedDownloadTest, StopsABodyWithoutALengthAtItsCap) {
    // Port 0 lets the system pick a free port.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    qint64 sent = 0;
    // The server answers 200 without Content-Length and with Connection: close, so the body ends
    // only when the connection does and the client cannot know its size in advance.
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &sent] {
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
            // Far more than the cap, in pieces, without announcing a length.
            for (int i = 0; i < 64 && socket->state() == QAbstractSocket::ConnectedState; ++i) {
                // Each piece is 64 KiB, 4 MiB at most over 64 pieces; the loop stops early once
                // the client has disconnected, and sent adds up what the socket accepted.
                sent += socket->write(QByteArray(64 * 1024, 'z'));
                socket->flush();
            }
            socket->disconnectFromHost();
        });
    });
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    // The first argument, 100 KiB, is the cap the assertions below use.
    const CappedDownload download(100 * 1024, 10000, 5000);
    const CappedDownload::Result result =
        download.Get(QStringLiteral("http://127.0.0.1:%1/feed").arg(server.serverPort()), sink);
    EXPECT_EQ(result.status, CappedDownload::Status::TooLarge);
    // No more than the cap reached the sink, so the body was cut as it passed the cap.
    EXPECT_LE(sink.data().size(), 100 * 1024);
}

// Only a complete 200 answer yields Complete: a 404 page, a 302 that is not followed, and a body
// cut short all give Failed.
TEST(CappedDownloadTest, OnlyAWholeOkAnswerCounts) {
    LoopbackHttpServer server;
    // A 302 with a body, which must not be taken as the download.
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
    // The first request carried the user agent "Purgewell/1.0".
    EXPECT_EQ(server.userAgents.value(0), QByteArray("Purgewell/1.0"));
}

// Sign returns base64, decoded here to raw signature bytes. Each mismatch must fail: another key,
// one changed byte, one byte missing from the data, one byte missing from the 64-byte signature,
// and an RSA public key, which IsPublicKey also rejects.
TEST(Ed25519Test, AcceptsOnlyTheSignedBytesUnderTheRightKey) {
    TestHome home;
    Ed25519TestKey key(home.Path() + QStringLiteral("/a"));
    Ed25519TestKey other(home.Path() + QStringLiteral("/b"));
    const QByteArray data = Bytes(1000, 'q');
    const QByteArray signature =
        QByteArray::fromBase64(key.Sign(WriteFile(home.Path() + QStringLiteral("/data"), data)));
    // bytes is taken by value so the calls can pass temporaries such as data.left(999).
    const auto verify = [&](const QByteArray& pem, QByteArray bytes, const QByteArray& sig) {
        return Ed25519::Verify(pem, reinterpret_cast<const unsigned char*>(bytes.constData()),
                               bytes.size(), sig);
    };
    EXPECT_TRUE(verify(key.PublicPem(), data, signature));
    EXPECT_FALSE(verify(other.PublicPem(), data, signature));
    QByteArray changed = data;
    // Only the last byte changes, so the signature must cover the whole input.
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

// Components compare as numbers, a missing one counts as zero, and leading zeros are ignored:
// "1.10" beats "1.9" because 10 > 9, "2" equals "2.0", "007" equals "7".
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
        // Only the sign of the result is checked; (r > 0) - (r < 0) maps any positive value to 1
        // and any negative one to -1.
        EXPECT_EQ((result > 0) - (result < 0), test.sign) << test.a << " vs " << test.b;
    }
}

// Builds a release whose short version is "v" plus the build, with a base64 signature of 64 's'
// bytes.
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
    // Parse keeps all five items, including other systems and those needing a newer system;
    // choosing is left to FindUpdate.
    const auto items = Appcast::Parse(
        AppcastXml({item("7", "linux"), item("12", "linux", "13"), item("11", "macos"),
                    item("9", "linux", "11.4"), item("8", "LINUX")}));
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 5u);
    // For build 5 on linux 12: 12 needs system 13 and is out, 11 is for macOS, so 9, which needs
    // 11.4, is the newest that fits, above 8 and 7.
    const auto update = Appcast::FindUpdate(*items, "5", "linux", "12");
    ASSERT_TRUE(update);
    EXPECT_EQ(update->version, QStringLiteral("9"));
    EXPECT_EQ(update->shortVersion, QStringLiteral("v9"));
    // edSignature holds the base64-decoded signature.
    EXPECT_EQ(update->edSignature, QByteArray(64, 's'));
    // On macOS 14 the macOS item 11 is chosen.
    EXPECT_EQ(Appcast::FindUpdate(*items, "5", "macos", "14")->version, QStringLiteral("11"));
    // Running build 12 on linux 99: 12 is not newer than itself and the rest are older, so there
    // is no update.
    EXPECT_FALSE(Appcast::FindUpdate(*items, "12", "linux", "99"));

    // Not a feed at all, and items that lack what an update needs.
    EXPECT_FALSE(Appcast::Parse("<html><body>Not found</body></html>"));
    // Parse gives no result, rather than an empty list, for input that is not XML.
    EXPECT_FALSE(Appcast::Parse("no xml"));
    // An unreadable signature is no signature: the item stays, to be refused as unsigned.
    FeedRelease unsigned_ = item("20", "linux");
    unsigned_.signature = "***";
    const auto unsignedItems = Appcast::Parse(AppcastXml({unsigned_}));
    ASSERT_EQ(unsignedItems->size(), 1u);
    EXPECT_TRUE(unsignedItems->at(0).edSignature.isEmpty());
}

// The updater starts only with a readable feed URL and an Ed25519 key in Resources; a feed path
// lies on the product server, whose setting can be overridden.
TEST(UpdaterSettingsTest, LoadNeedsTheFeedAndTheKeyInResources) {
    // Load reads update_feed.txt and update_pub.pem from Resources and fails without either, or
    // when the key file holds no key.
    TestHome home;
    Ed25519TestKey key(home.Path() + QStringLiteral("/keys"));
    const QString resources = home.MakeFolder(QStringLiteral("Resources"));
    UpdaterSettings settings;
    const auto load = [&] {
        // settings is filled in place; the boolean result says whether loading succeeded.
        return UpdaterSettings::Load(FileItem(resources), home.folders.home, FileItem(), settings);
    };
    EXPECT_FALSE(load());
    // The feed file holds a path on the server, not a whole URL.
    WriteFile(resources + QStringLiteral("/update_feed.txt"), "/appcast.xml\n");
    EXPECT_FALSE(load()); // no key
    WriteFile(resources + QStringLiteral("/update_pub.pem"), "not a key");
    EXPECT_FALSE(load());
    QFile::remove(resources + QStringLiteral("/update_pub.pem"));
    QFile::copy(key.PublicKey(), resources + QStringLiteral("/update_pub.pem"));
    // The server URL comes from PURGEWELL_SERVER_URL here; it is unset right after the load so
    // later tests do not see it.
    qputenv("PURGEWELL_SERVER_URL", "http://127.0.0.1:9/");
    EXPECT_TRUE(load());
    qunsetenv("PURGEWELL_SERVER_URL");
    EXPECT_EQ(settings.feedURL, QStringLiteral("http://127.0.0.1:9/appcast.xml"));
    EXPECT_EQ(settings.publicKey, key.PublicPem());
    EXPECT_EQ(settings.downloads.NativePath(), home.PathOf(QStringLiteral("Downloads")));
    QFile::remove(resources + QStringLiteral("/update_feed.txt"));
    // A failed load after a good one: settings was already filled, but the result is still false.
    EXPECT_FALSE(load());
}
