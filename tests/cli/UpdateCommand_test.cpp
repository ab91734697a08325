// SPDX-License-Identifier: GPL-3.0-or-later
// The maker's side and the user's side together: a signature file published with
// tools/publish-signatures, served by python's static web server on loopback, and taken in by
// purgewell-cli update; then purgewell-cli scan finds what only the new file describes.
#include "support/NetworkTestSupport.h"
#include "support/ProgramRun.h"
#include "support/StaticWebServer.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QString kPublish = QStringLiteral(PURGEWELL_SOURCE_DIR "/tools/publish-signatures");

// Returns the text "<missing>" when the file cannot be opened. An absent file then never equals an
// expected empty content, and a failed expectation prints that marker instead of nothing.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class UpdateCommand : public ::testing::Test {
protected:
    // keys takes its folder when it is built, so it is set up in the initializer list. That works
    // because home is declared before keys, and members are built in declaration order, so
    // home.Path() is ready.
    UpdateCommand() : keys(home.Path() + QStringLiteral("/keys")) {
        publicFolder = home.Path() + QStringLiteral("/www");
        appFolder = home.folders.ApplicationFolder().NativePath();
    }

    QString Home() const { return home.folders.home.NativePath(); }

    // Writes a signature file whose family "Family N" is found by the file "Library/fN" in the
    // home, and returns its path.
    QString WriteSignatures(int version, const QString& name) {
        // The "../" prefix puts the file one level above the home, outside what a scan walks. The
        // version sets both the version attribute and the family. For example, 2 gives "Family 2",
        // matched by Library/f2.
        return home.WriteFile(
            QStringLiteral("../%1").arg(name),
            QStringLiteral("<?xml version=\"1.0\"?>\n<signatures version=\"%1\">\n"
                           "  <adware name=\"Family %1\"><item type=\"path\" "
                           "relativeTo=\"home\">Library/f%1</item></adware>\n</signatures>\n")
                .arg(version)
                .toUtf8());
    }

    // Signs with the maker's private key and writes into publicFolder. The first test expects
    // sigversion.txt and a copy of the file there afterwards.
    ProgramRun Publish(const QString& file) {
        return RunProgram(kPublish,
                          {QStringLiteral("--key"), keys.PrivateKey(), file, publicFolder});
    }

    ProgramRun Cli(const QStringList& arguments, const QString& serverUrl) {
        // Both variables are set only while this call runs, so one run's server address does not
        // carry over to another. Every update and the scan pass through here.
        const ScopedEnvironment server("PURGEWELL_SERVER_URL", serverUrl.toUtf8());
        const ScopedEnvironment maker("PURGEWELL_MAKER_HOST", "localhost");
        return RunCli(arguments);
    }
    ProgramRun Update(const QString& serverUrl) {
        return Cli({QStringLiteral("update"), QStringLiteral("--home"), Home(),
                    QStringLiteral("--public-key"), keys.PublicKey()},
                   serverUrl);
    }

    // Must stay declared before keys, whose construction reads home.Path().
    TestHome home;
    TestKeyPair keys;
    QString publicFolder;
    QString appFolder;
};

TEST_F(UpdateCommand, DownloadsANewerPublishedFileThatALaterScanUses) {
    // The user's copy: version 1, signed by the maker.
    const QString local = WriteSignatures(1, QStringLiteral("v1.xml"));
    // The user's version 1 pair is planted straight into the application folder, so the update has
    // an older file to replace.
    QFile::copy(local, appFolder + QStringLiteral("/signatures.xml"));
    keys.Sign(local, appFolder + QStringLiteral("/signatures.sha1"));
    // Only family 2 matches Library/f2, so finding it later shows the scan used the downloaded
    // file.
    home.WriteFile(QStringLiteral("Library/f2"), "adware");

    const QString newer = WriteSignatures(2, QStringLiteral("v2.xml"));
    const ProgramRun published = Publish(newer);
    ASSERT_EQ(published.exitCode, 0) << published.err.toStdString();
    // The published version file holds the number followed by a newline.
    EXPECT_EQ(ReadAll(publicFolder + QStringLiteral("/sigversion.txt")), "2\n");
    EXPECT_EQ(ReadAll(publicFolder + QStringLiteral("/signatures.xml")), ReadAll(newer));

    StaticWebServer server(publicFolder);
    const ProgramRun update = Update(server.Url());
    EXPECT_EQ(update.exitCode, 0) << update.err.toStdString();
    EXPECT_EQ(update.out,
              QStringLiteral("Downloaded adware signatures version 2 (1 family) from %1.\n")
                  .arg(server.Url()));
    EXPECT_EQ(ReadAll(appFolder + QStringLiteral("/signatures.xml")), ReadAll(newer));

    const ProgramRun scan =
        Cli({QStringLiteral("scan"), QStringLiteral("--home"), Home(),
             QStringLiteral("--public-key"), keys.PublicKey(), QStringLiteral("--offline")},
            server.Url());
    // The scan that reports Family 2 is expected to exit with 1.
    EXPECT_EQ(scan.exitCode, 1) << scan.err.toStdString();
    EXPECT_TRUE(scan.out.contains(QStringLiteral("with adware signatures version 2.")));
    EXPECT_TRUE(scan.out.contains(QStringLiteral("\nFamily 2\n    ") + Home() +
                                  QStringLiteral("/Library/f2\n")))
        << scan.out.toStdString();

    // A second update against the same server finds equal versions and only reports that the local
    // file is up to date.
    const ProgramRun again = Update(server.Url());
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_EQ(again.out,
              QStringLiteral("The adware signatures version 2 (1 family) are up to date.\n"));
}

TEST_F(UpdateCommand, SaysWhatFailedAndKeepsTheLocalSignatures) {
    const QString local = WriteSignatures(5, QStringLiteral("v5.xml"));
    QFile::copy(local, appFolder + QStringLiteral("/signatures.xml"));
    keys.Sign(local, appFolder + QStringLiteral("/signatures.sha1"));

    // Nothing listens on the port of a server that was started and stopped.
    QString closedUrl;
    {
        // Nothing has been published yet in this test, so the folder is made for the short-lived
        // server.
        QDir().mkpath(publicFolder);
        // The server stops at the closing brace and frees its port, so closedUrl names a port no
        // one listens on.
        StaticWebServer gone(publicFolder);
        closedUrl = gone.Url();
    }
    const ProgramRun unreachable = Update(closedUrl);
    // Exit code 2 marks the failed update. Standard output still names version 5, the local file
    // that stays in use.
    EXPECT_EQ(unreachable.exitCode, 2);
    EXPECT_TRUE(unreachable.err.startsWith(QStringLiteral("No network connection\n\n")))
        << unreachable.err.toStdString();
    EXPECT_EQ(unreachable.out,
              QStringLiteral("The update did not complete; using adware signatures version 5 (1 "
                             "family).\n"));

    // A file published under another key is refused, and scanning goes on with version 5.
    TestKeyPair stranger(home.Path() + QStringLiteral("/stranger"));
    // Publishing under the stranger's key succeeds. The file is refused only on the user's side,
    // whose public key belongs to keys.
    ASSERT_EQ(RunProgram(kPublish, {QStringLiteral("--key"), stranger.PrivateKey(),
                                    WriteSignatures(6, QStringLiteral("v6.xml")), publicFolder})
                  .exitCode,
              0);
    StaticWebServer server(publicFolder);
    const ProgramRun refused = Update(server.Url());
    // A file that does not verify gives the same exit code 2 and "No network connection" opening
    // as an unreachable server.
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.err.startsWith(QStringLiteral("No network connection\n\n")))
        << refused.err.toStdString();

    // After both failures the installed file is still byte for byte the version 5 one.
    EXPECT_EQ(ReadAll(appFolder + QStringLiteral("/signatures.xml")), ReadAll(local));
}

TEST_F(UpdateCommand, PublishingRefusesAFileThatWouldNotLoad) {
    // One file is truncated XML and one has a non-numeric version; both must be refused.
    for (const QByteArray& bad : {QByteArray("<signatures version=\"3\"><adware"),
                                  QByteArray("<signatures version=\"soon\"/>")}) {
        SCOPED_TRACE(bad.toStdString());
        const ProgramRun run = Publish(home.WriteFile(QStringLiteral("../bad.xml"), bad));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(QStringLiteral("refusing to publish")))
            << run.err.toStdString();
        // With no sigversion.txt in the public folder, a refused file leaves nothing there for
        // clients to pick up.
        EXPECT_FALSE(QFile::exists(publicFolder + QStringLiteral("/sigversion.txt")));
    }
}

TEST(VerifyCommand, AnswersForAPairUnderAKey) {
    TestHome home;
    const TestKeyPair keys(home.Path() + QStringLiteral("/keys"));
    const TestKeyPair other(home.Path() + QStringLiteral("/other"));
    const QString file = home.WriteFile(QStringLiteral("s.xml"), "<signatures version=\"1\"/>\n");
    const QString signature = home.PathOf(QStringLiteral("s.sha1"));
    keys.Sign(file, signature);
    const QString tampered =
        home.WriteFile(QStringLiteral("t.xml"), "<signatures version=\"2\"/>\n");

    // An empty out expects no standard output at all. An empty err matches any standard error,
    // because QString::contains is true for an empty string.
    struct Case {
        QStringList arguments;
        int exitCode;
        QString out; // the start of standard output
        QString err; // a part of standard error
    };
    // A good pair exits 0. A changed file or another key exits 1 with INVALID. A missing signature
    // file or a lone argument exits 2.
    const QList<Case> cases = {
        {{file, signature, "--public-key", keys.PublicKey()}, 0, "Valid: " + file, {}},
        {{tampered, signature, "--public-key", keys.PublicKey()}, 1, "INVALID: " + tampered, {}},
        {{file, signature, "--public-key", other.PublicKey()}, 1, "INVALID: " + file, {}},
        {{file, home.PathOf("none.sha1"), "--public-key", keys.PublicKey()},
         2,
         {},
         "does not exist"},
        {{file}, 2, {}, "needs a signature file and its signature"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        // Goes through RunCli, unlike the next test, which runs the built program.
        const ProgramRun run = RunCli(QStringList{QStringLiteral("verify")} + c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        EXPECT_TRUE(c.out.isEmpty() ? run.out.isEmpty() : run.out.startsWith(c.out))
            << run.out.toStdString();
        EXPECT_TRUE(run.err.contains(c.err)) << run.err.toStdString();
    }
}

// Run as the built program: it finds the shipped key and pair beside itself.
TEST(VerifyCommand, TheShippedPairVerifiesWithTheShippedKey) {
    // No --public-key is passed, so exit 0 requires the program to locate the key itself. The
    // paths come from the bundle resources folder fixed at build time.
    const ProgramRun run = RunCliProgram(
        {QStringLiteral("verify"), QStringLiteral(PURGEWELL_BUNDLE_RESOURCES "/signatures.xml"),
         QStringLiteral(PURGEWELL_BUNDLE_RESOURCES "/signatures.sha1")});
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
}
} // namespace
