// SPDX-License-Identifier: GPL-3.0-or-later
// The maker's side and the user's side of application updates together: builds published with
// tools/publish-update, served by a static web server on loopback, and checked, downloaded and
// verified by purgewell-cli check-update.
#include "platform/AppVersion.h"
#include "support/ProgramRun.h"
#include "support/StaticWebServer.h"
#include "support/TestHome.h"
#include "support/UpdateFeed.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {
// The command-line program inside the built macOS bundle, and the publishing tool from the source
// tree; both paths are fixed at compile time.
const QString kCli = QStringLiteral(PURGEWELL_BUNDLE_MACOS "/purgewell-cli");
const QString kPublish = QStringLiteral(PURGEWELL_SOURCE_DIR "/tools/publish-update");

// Sorted names of everything in `folder`, hidden entries included. A folder that does not exist
// gives an empty list, so "nothing was kept" holds whether or not the command created the folder.
QStringList Contents(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Each test gets a fresh home, a fresh Ed25519 key pair, an empty site folder and a loopback
// server that serves that folder.
class CheckUpdateCommand : public ::testing::Test {
protected:
    // Members are built in declaration order (home, key, site, server, serverUrl). This order lets
    // `server(site)` use the folder just made, and lets `serverUrl` copy the address of the
    // already running server.
    CheckUpdateCommand()
        : key(home.Path() + QStringLiteral("/keys")), site(home.MakeFolder(QStringLiteral("site"))),
          server(site) {
        notes = home.WriteFile(QStringLiteral("notes.html"), "<p>Better.</p>");
    }

    // A build number relative to the running one. If AppVersion::Build() is "100", Build(0) is
    // "100" and Build(2) is "102".
    QString Build(int ahead) const { return QString::number(AppVersion::Build().toInt() + ahead); }

    // Makes a package of version `shortVersion` named `name` and publishes it as build `build`.
    ProgramRun Publish(const QString& name, const QString& build, const QString& shortVersion) {
        // Every test uses a name only once, so the rename into build/ never meets an existing
        // file.
        const QString archive = home.PathOf(QStringLiteral("build/") + name);
        QDir().mkpath(home.PathOf(QStringLiteral("build")));
        QFile::rename(MakeDebianPackage(home.PathOf(QStringLiteral("package")), shortVersion),
                      archive);
        QFile file(archive);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        // The exact bytes that get signed are kept, so downloads can be compared with them and
        // tampered copies can be made from them.
        archives[name] = file.readAll();
        // The tool signs `archive` with the private key, copies it into `site` and adds an item to
        // site/appcast.xml. Its enclosure URL starts with the server's address, so the updater
        // downloads from loopback.
        return RunProgram(kPublish,
                          {"--key", key.PrivateKey(), "--version", build, "--short", shortVersion,
                           "--notes", notes, "--base-url", server.Url(), archive, site});
    }

    ProgramRun Check(QStringList arguments) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The updater reads `serverUrl` rather than server.Url(), so a test can point it at an
        // address where nothing answers.
        environment.insert(QStringLiteral("PURGEWELL_SERVER_URL"), serverUrl);
        environment.insert(QStringLiteral("PURGEWELL_MAKER_HOST"), QStringLiteral("localhost"));
        // The home of the test: the updater keeps its rollout group in its application folder.
        arguments = QStringList{QStringLiteral("check-update"), QStringLiteral("--home"),
                                home.folders.home.NativePath()} +
                    arguments;
        return RunProgram(kCli, arguments, environment);
    }

    TestHome home;
    Ed25519TestKey key;
    QString site;
    StaticWebServer server;
    // A copy of the address that tests may change; Check always reads this field.
    QString serverUrl = server.Url();
    QString notes;
    // The published bytes of each archive, keyed by the name passed to Publish.
    QHash<QString, QByteArray> archives;
};
} // namespace

TEST_F(CheckUpdateCommand, AnswersWithItsExitCode) {
    // Nothing newer yet: the feed holds the running build only.
    ASSERT_EQ(Publish("Purgewell-now.deb", Build(0), "1.0").exitCode, 0);
    ProgramRun run = Check({"--public-key", key.PublicKey()});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("Purgewell %1 is up to date.\n").arg(AppVersion::Long()));
    // With nothing newer, --json prints an empty object and still exits 0.
    EXPECT_EQ(Check({"--json"}).out, QStringLiteral("{}\n"));

    // Two newer builds published one after the other: the feed keeps both, the newest is offered.
    ASSERT_EQ(Publish("Purgewell-1.1.deb", Build(1), "1.1").exitCode, 0);
    const ProgramRun published = Publish("Purgewell-1.2.deb", Build(2), "1.2");
    ASSERT_EQ(published.exitCode, 0) << published.err.toStdString();
    QFile feed(site + QStringLiteral("/appcast.xml"));
    ASSERT_TRUE(feed.open(QIODevice::ReadOnly));
    // Three items: the running build plus the two newer ones. Publishing appends to the feed
    // instead of replacing it.
    EXPECT_EQ(feed.readAll().count("<item>"), 3);

    // Exit code 1 means an update is offered, 0 means up to date, and 2 means the check itself
    // failed.
    run = Check({});
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    // The offered URL is the --base-url followed by the archive's name.
    const QString url = server.Url() + QStringLiteral("/Purgewell-1.2.deb");
    EXPECT_EQ(run.out,
              QStringLiteral("Update available: build %1, version 1.2\n%2\n").arg(Build(2), url));

    run = Check({"--json"});
    EXPECT_EQ(run.exitCode, 1);
    const QJsonObject object = QJsonDocument::fromJson(run.out.toUtf8()).object();
    EXPECT_EQ(object.value("version").toString(), Build(2));
    EXPECT_EQ(object.value("shortVersion").toString(), QStringLiteral("1.2"));
    EXPECT_EQ(object.value("url").toString(), url);
    // The feed's length attribute equals the size of the published archive.
    EXPECT_EQ(object.value("length").toInteger(), archives["Purgewell-1.2.deb"].size());

    // No server at all, and a feed that is not one.
    serverUrl = QStringLiteral("http://127.0.0.1:9");
    run = Check({});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("purgewell-cli: could not check for updates: ")))
        << run.err.toStdString();
    serverUrl = server.Url();
    // The server still answers, but the file it serves is not a feed, which also gives exit code
    // 2.
    home.WriteFile(QStringLiteral("site/appcast.xml"), "<html>moved</html>");
    EXPECT_EQ(Check({}).exitCode, 2);
}

TEST_F(CheckUpdateCommand, DownloadKeepsOnlyAnArchiveThatPassesEveryCheck) {
    ASSERT_EQ(Publish("Purgewell-1.1.deb", Build(1), "1.1").exitCode, 0);
    const QString into = home.Path() + QStringLiteral("/into");

    // The shipped key is the build's own development key, not this test's: refused.
    ProgramRun run = Check({"--download", into});
    // Without --public-key the updater checks against the key shipped in the build. This test
    // signed with its own key, so the download is refused and nothing is saved.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains("does not carry a valid signature")) << run.err.toStdString();
    EXPECT_TRUE(Contents(into).isEmpty());

    // A successful download still exits with 1, because an update was offered.
    run = Check({"--public-key", key.PublicKey(), "--download", into, "--json"});
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_EQ(Contents(into), QStringList{"Purgewell-1.1.deb"});
    QFile saved(into + QStringLiteral("/Purgewell-1.1.deb"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), archives["Purgewell-1.1.deb"]);
    EXPECT_EQ(QJsonDocument::fromJson(run.out.toUtf8()).object().value("file").toString(),
              saved.fileName());

    // The archive on the server changed after it was signed: refused, nothing new kept.
    QByteArray tampered = archives["Purgewell-1.1.deb"];
    // Flipping one bit of byte 10 keeps the length the same. Only the signature check can catch
    // this change.
    tampered[10] = static_cast<char>(tampered[10] ^ 0x20);
    home.WriteFile(QStringLiteral("site/Purgewell-1.1.deb"), tampered);
    // A separate folder, so the archive already saved in `into` cannot hide a file wrongly kept.
    const QString other = home.Path() + QStringLiteral("/other");
    run = Check({"--public-key", key.PublicKey(), "--download", other});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(Contents(other).isEmpty());

    // Longer than the feed says.
    home.WriteFile(QStringLiteral("site/Purgewell-1.1.deb"),
                   archives["Purgewell-1.1.deb"] + "tail");
    run = Check({"--public-key", key.PublicKey(), "--download", other});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(
        QStringLiteral("is not %1 bytes long").arg(archives["Purgewell-1.1.deb"].size())))
        << run.err.toStdString();
    EXPECT_TRUE(Contents(other).isEmpty());
}

// A feed kept by hand, with a namespace of its own, comments and the updater's namespace under
// another prefix: publishing twice adds two items and keeps everything else, and the updater
// reads the result.
TEST_F(CheckUpdateCommand, PublishKeepsWhatTheFeedAlreadyHolds) {
    // The old item has version 1 and a 64-byte signature value. Both new builds are higher, so the
    // updater must offer build Build(2) over it.
    const QByteArray handWritten =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- the feed of the site -->\n"
        "<rss version=\"2.0\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
        "xmlns:su=\"http://www.andymatuschak.org/xml-namespaces/sparkle\" "
        "xmlns:sparkle=\"http://example.com/another\">\n<channel>\n<title>Purgewell</title>\n"
        "<!-- builds before 2026 -->\n<sparkle:mirror>http://example.com/m</sparkle:mirror>\n"
        "<item><title>Old</title><dc:creator>Builds</dc:creator><su:version>1</su:version>"
        "<enclosure url=\"old.deb\" length=\"1\" su:os=\"linux\" su:edSignature=\"" +
        QByteArray(64, 'a').toBase64() + "\"/></item>\n</channel>\n</rss>\n";
    // The hand-kept feed is written before the first Publish, so publishing has to merge into it.
    home.WriteFile(QStringLiteral("site/appcast.xml"), handWritten);
    ASSERT_EQ(Publish("Purgewell-1.1.deb", Build(1), "1.1").exitCode, 0);
    const ProgramRun second = Publish("Purgewell-1.2.deb", Build(2), "1.2");
    ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();

    const QString feed = QString::fromUtf8(ReadWholeFile(site + QStringLiteral("/appcast.xml")));
    // Each comment, namespace declaration and foreign element of the hand-kept feed must still be
    // in the file.
    for (const char* kept :
         {"<!-- the feed of the site -->", "<!-- builds before 2026 -->",
          "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"", "<dc:creator>Builds</dc:creator>",
          "xmlns:sparkle=\"http://example.com/another\"",
          "<sparkle:mirror>http://example.com/m</sparkle:mirror>",
          "xmlns:su=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"",
          "<su:version>1</su:version>"}) {
        EXPECT_TRUE(feed.contains(QLatin1String(kept))) << kept << "\n" << feed.toStdString();
    }
    EXPECT_EQ(feed.count(QStringLiteral("<item>")), 3) << feed.toStdString();
    // Three <su:version> elements means the new items reuse the su prefix already bound to the
    // updater's namespace. In this feed, "sparkle" is bound to another namespace.
    EXPECT_EQ(feed.count(QStringLiteral("<su:version>")), 3) << feed.toStdString();

    const ProgramRun run = Check(
        {"--public-key", key.PublicKey(), "--download", home.Path() + QStringLiteral("/into")});
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    // Only the start is compared, because --download adds a line naming the saved file.
    EXPECT_TRUE(run.out.startsWith(
        QStringLiteral("Update available: build %1, version 1.2\n").arg(Build(2))))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Saved the verified archive as ")));
}

TEST_F(CheckUpdateCommand, PublishRefusesWhatItCannotSignRightly) {
    // An RSA pair, to show that a key of the wrong type is refused.
    TestKeyPair rsa(home.Path() + QStringLiteral("/rsa"));
    // None of the cases below gets as far as signing, so the content of the archive does not
    // matter.
    const QString archive = home.WriteFile(QStringLiteral("a.deb"), "x");
    const struct {
        QStringList arguments;
        const char* error;
    } cases[] = {
        {{"--key", rsa.PrivateKey(), "--version", "7", "--short", "1.1", "--notes", notes, archive,
          site},
         "is not an Ed25519 key"},
        {{"--key", key.PrivateKey(), "--version", "1.x", "--short", "1.1", "--notes", notes,
          archive, site},
         "is not made of whole numbers"},
        {{"--key", key.PrivateKey(), "--version", "7", "--short", "1.1", "--notes", notes, "--os",
          "windows", archive, site},
         "is neither macos nor linux"},
    };
    // Every refusal makes the publishing tool exit with 1, and its error names the faulty
    // argument.
    for (const auto& test : cases) {
        const ProgramRun run = RunProgram(kPublish, test.arguments);
        EXPECT_EQ(run.exitCode, 1) << test.error;
        EXPECT_TRUE(run.err.contains(test.error)) << run.err.toStdString();
    }
    // No case wrote a feed. The site folder was empty when the test began, so the feed file is
    // still absent.
    EXPECT_FALSE(QFile::exists(site + QStringLiteral("/appcast.xml")));
}
