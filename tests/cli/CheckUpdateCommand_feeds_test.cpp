// SPDX-License-Identifier: GPL-3.0-or-later
// purgewell-cli check-update against feeds as publishers write them: a loopback server serves one
// feed per case, each using one thing an item may say, and the offer, the output and the exit
// code are what that thing means for this installation.
#include "platform/AppVersion.h"
#include "platform/Console.h"
#include "support/LoopbackHttpServer.h"
#include "support/ProgramRun.h"
#include "support/TestHome.h"
#include "support/UpdateFeed.h"
#include "update/MySUUpdater.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {
// The updater recognises its elements by this namespace URI, not by prefix. Cases bind this URI to
// "su", or make it the default namespace, and those are offered. Binding the usual prefix
// "sparkle" to another URI is treated as no update at all.
const QByteArray kOurs = "http://www.andymatuschak.org/xml-namespaces/sparkle";

// A feed of one item; "P:" in `item` is the prefix bound to `uri`.
QByteArray Feed(const QByteArray& item, const QByteArray& prefix = "sparkle",
                const QByteArray& uri = kOurs) {
    // Every "P:" in the item becomes the chosen prefix. For example,
    // Feed("<P:version>5</P:version>", "su") declares xmlns:su with kOurs and yields
    // "<su:version>5</su:version>". The replace works on a copy because `item` is const.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" xmlns:" + prefix +
           "=\"" + uri + "\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n<channel>\n" +
           "<title>Purgewell</title>\n<item>\n<dc:creator>Builds</dc:creator>\n" +
           QByteArray(item).replace("P:", prefix + ":") + "\n</item>\n</channel>\n</rss>\n";
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // The file is truncated so that a shorter value never keeps bytes from a longer one. An ASSERT
    // failure inside this void helper returns only from the helper, and the case then goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

QByteArray Date(qint64 daysAgo) {
    // This gives an RFC 2822 time `daysAgo` days before now, in UTC, for a pubDate. In the table,
    // a one-day interval published a day ago has not reached group 6, while one published three
    // days ago has reached group 2.
    return QDateTime::currentDateTimeUtc().addDays(-daysAgo).toString(Qt::RFC2822Date).toUtf8();
}

// A loopback server that publishes a signed package newer than the running build, and a home
// whose application folder may hold the updater's settings.
class CheckUpdateFeeds : public ::testing::Test {
protected:
    // `key` is built in a folder of `home`. This works only because `home` is declared before
    // `key`, and members are constructed in declaration order.
    CheckUpdateFeeds() : key(home.Path() + QStringLiteral("/keys")) {
        // One real package is built and signed. Every served archive, redirect and case below
        // refers back to it.
        const QString package =
            MakeDebianPackage(home.Path() + QStringLiteral("/build"), QStringLiteral("99.0"));
        archive = ReadWholeFile(package);
        signature = key.Sign(package);
        server.Serve(QStringLiteral("/dl/Purgewell-99.0.deb"), archive);
        QByteArray tampered = archive;
        // Flipping the lowest bit of the middle byte keeps the length unchanged: a 1000-byte
        // archive has byte 500 altered. Only the signature check can tell this copy apart from the
        // real one.
        tampered[tampered.size() / 2] = static_cast<char>(tampered[tampered.size() / 2] ^ 1);
        server.Serve(QStringLiteral("/dl/tampered.deb"), tampered);
        // The notes carry ESC control bytes. The expected output keeps the visible "[31m" text but
        // drops the ESC characters themselves.
        server.Serve(QStringLiteral("/notes.txt"), "Faster scans.\n\x1b[31mred\x1b[0m\n");
        server.ServeRedirect(QStringLiteral("/moved"), "/dl/Purgewell-99.0.deb");
        server.ServeRedirect(QStringLiteral("/moved-tampered"), "/dl/tampered.deb");
        // This redirect gives an absolute URL that names localhost with the server's port. The
        // table expects the download to refuse it as a redirect to another host.
        server.ServeRedirect(QStringLiteral("/elsewhere"),
                             QStringLiteral("http://localhost:%1/dl/Purgewell-99.0.deb")
                                 .arg(server.Port())
                                 .toUtf8());
        // This builds the chain /hop0 → /hop1 → … → /hop6, and only /hop6 serves the archive.
        // Starting at /hop0 takes six redirects and starting at /hop1 takes five, which puts the
        // two cases on either side of the limit of 5.
        for (int hop = 0; hop < 6; ++hop) {
            server.ServeRedirect(QStringLiteral("/hop%1").arg(hop),
                                 "/hop" + QByteArray::number(hop + 1));
        }
        server.Serve(QStringLiteral("/hop6"), archive);
    }

    // `text` with the test's values in place of {BUILD}, {BASE}, {LENGTH}, {SIG} and {CURRENT}.
    QByteArray Fill(QByteArray text) const {
        // QByteArray::replace changes the by-value copy in place and returns a reference, so the
        // calls chain. {INTO} is left as is here and filled in the loop, once the folder is known.
        return text.replace("{BUILD}", build.toUtf8())
            .replace("{CURRENT}", AppVersion::Build().toUtf8())
            .replace("{BASE}", server.Url().toUtf8())
            .replace("{LENGTH}", QByteArray::number(archive.size()))
            .replace("{SIG}", signature);
    }

    QString Home() const { return home.folders.home.NativePath(); }

    TestHome home;
    Ed25519TestKey key;
    LoopbackHttpServer server;
    // These are initialised after `server`, as declared, so server.Url() already holds its port.
    // The CLI is run with both variables set.
    ScopedEnvironment serverUrl{"PURGEWELL_SERVER_URL", server.Url().toUtf8()};
    ScopedEnvironment makerHost{"PURGEWELL_MAKER_HOST", "localhost"};
    // The build is ten above the running one, so an item carrying it is always newer unless the
    // item says otherwise.
    QString build = QString::number(AppVersion::Build().toInt() + 10);
    QByteArray archive;
    QByteArray signature;
};

const QByteArray kVersions = "<P:version>{BUILD}</P:version>\n"
                             "<P:shortVersionString>99.0</P:shortVersionString>\n";
// This enclosure is the complete, signed, full update that most cases build on. The delta and
// signature cases write their own enclosures instead.
const QByteArray kEnclosure = "<enclosure url=\"{BASE}/dl/Purgewell-99.0.deb\" length=\"{LENGTH}\" "
                              "type=\"application/octet-stream\" P:os=\"linux\" "
                              "P:edSignature=\"{SIG}\"/>";
const QByteArray kOffer = "Update available: build {BUILD}, version 99.0\n"
                          "{BASE}/dl/Purgewell-99.0.deb\n";
const QByteArray kSaved = "Saved the verified archive as ";
// {INTO} stands for the --download folder. It is filled per case, after Fill.
const QByteArray kOfferSaved = kOffer + kSaved + "{INTO}/Purgewell-99.0.deb\n";

// This lets a case vary only the url and length attributes while keeping a valid type, os and
// signature.
QByteArray WithEnclosure(const QByteArray& attributes) {
    return kVersions + "<enclosure " + attributes +
           " type=\"application/octet-stream\" P:os=\"linux\" P:edSignature=\"{SIG}\"/>";
}
} // namespace

TEST_F(CheckUpdateFeeds, EachThingAnItemSaysIsHonoured) {
    // This is the exact output for every case in which the item is no update for this
    // installation.
    const QByteArray upToDate = "Purgewell " + AppVersion::Long().toUtf8() + " is up to date.\n";
    const struct {
        const char* name;
        QByteArray feed;
        QByteArray channels;     // the application folder's UpdateChannels; empty: none
        QByteArray rolloutGroup; // the application folder's rollout group; empty: none kept
        bool download;           // with --download
        int exitCode;
        // "" is not null. Those cases therefore demand empty output, while {} skips the
        // comparison.
        QByteArray out;  // exactly, with the test's values filled in; null: not compared
        QString err;     // contained in the error output
        QString console; // a console line that starts so
    } cases[] = {
        {"our namespace under its usual prefix",
         Feed(kVersions + kEnclosure),
         {},
         {},
         false,
         1,
         kOffer,
         {},
         {}},
        {"our namespace under another prefix",
         Feed(kVersions + kEnclosure, "su"),
         {},
         {},
         false,
         1,
         kOffer,
         {},
         {}},
        {"our namespace as the default one on the item's values",
         Feed("<version xmlns=\"" + kOurs + "\">{BUILD}</version>" + kEnclosure),
         {},
         {},
         false,
         1,
         "Update available: build {BUILD}, version {BUILD}\n{BASE}/dl/Purgewell-99.0.deb\n",
         {},
         {}},
        {"the usual prefix bound to another namespace",
         Feed(kVersions + kEnclosure, "sparkle", "http://example.com/not-ours"),
         {},
         {},
         false,
         0,
         upToDate,
         {},
         "Update feed "},
        {"a channel not opted into",
         Feed("<P:channel>beta</P:channel>" + kVersions + kEnclosure),
         {},
         {},
         false,
         0,
         upToDate,
         {},
         {}},
        {"a channel opted into",
         Feed("<P:channel>beta</P:channel>" + kVersions + kEnclosure),
         "nightly\nbeta\n",
         {},
         false,
         1,
         kOffer,
         {},
         {}},
        {"a minimum system above this one",
         Feed("<P:minimumSystemVersion>999</P:minimumSystemVersion>" + kVersions + kEnclosure),
         {},
         {},
         false,
         0,
         upToDate,
         {},
         {}},
        {"a maximum system below this one",
         Feed("<P:maximumSystemVersion>0.1</P:maximumSystemVersion>" + kVersions + kEnclosure),
         {},
         {},
         false,
         0,
         upToDate,
         {},
         {}},
        {"a maximum system above this one",
         Feed("<P:maximumSystemVersion>999</P:maximumSystemVersion>" + kVersions + kEnclosure),
         {},
         {},
         false,
         1,
         kOffer,
         {},
         {}},
        {"a critical update",
         Feed("<P:criticalUpdate/>" + kVersions + kEnclosure),
         {},
         {},
         false,
         1,
         kOffer + "This is a critical update.\n",
         {},
         {}},
        {"critical only below the running build",
         Feed("<P:criticalUpdate P:version=\"{CURRENT}\"/>" + kVersions + kEnclosure),
         {},
         {},
         false,
         1,
         kOffer,
         {},
         {}},
        {"an informational update",
         Feed("<link>{BASE}/news</link><P:informationalUpdate/>" + kVersions),
         {},
         {},
         false,
         1,
         "Update available: build {BUILD}, version 99.0\n{BASE}/news\nThis update is information "
         "only; read about it at {BASE}/news\n",
         {},
         {}},
        {"an informational update is never downloaded",
         Feed("<link>{BASE}/news</link><P:informationalUpdate/>" + kVersions + kEnclosure),
         {},
         {},
         true,
         2,
         {},
         "is information only",
         {}},
        {"informational only below the running build, with nothing to download",
         Feed("<P:informationalUpdate><P:belowVersion>{CURRENT}</P:belowVersion>"
              "</P:informationalUpdate>" +
              kVersions),
         {},
         {},
         false,
         0,
         upToDate,
         {},
         {}},
        {"a phased rollout that has not reached this group",
         Feed("<pubDate>" + Date(1) +
              "</pubDate><P:phasedRolloutInterval>86400"
              "</P:phasedRolloutInterval>" +
              kVersions + kEnclosure),
         {},
         "6\n",
         false,
         0,
         upToDate,
         {},
         {}},
        {"a phased rollout that has reached this group",
         Feed("<pubDate>" + Date(3) +
              "</pubDate><P:phasedRolloutInterval>86400"
              "</P:phasedRolloutInterval>" +
              kVersions + kEnclosure),
         {},
         "2\n",
         false,
         1,
         kOffer,
         {},
         {}},
        {"a critical update skips the phasing",
         Feed("<pubDate>" + Date(0) +
              "</pubDate><P:phasedRolloutInterval>86400"
              "</P:phasedRolloutInterval><P:criticalUpdate/>" +
              kVersions + kEnclosure),
         {},
         "6\n",
         false,
         1,
         kOffer + "This is a critical update.\n",
         {},
         {}},
        {"an interval that is no number is ignored with a reason",
         Feed("<pubDate>" + Date(0) +
              "</pubDate><P:phasedRolloutInterval>soon"
              "</P:phasedRolloutInterval>" +
              kVersions + kEnclosure),
         {},
         "6\n",
         false,
         1,
         kOffer,
         {},
         "Update feed "},
        {"a minimum autoupdate version above the running build",
         Feed("<P:minimumAutoupdateVersion>{BUILD}</P:minimumAutoupdateVersion>" + kVersions +
              kEnclosure),
         {},
         {},
         false,
         1,
         kOffer + "This version cannot install the update by itself; download it by hand.\n",
         {},
         {}},
        {"release notes from a link, as text without control characters",
         Feed("<P:releaseNotesLink>{BASE}/notes.txt</P:releaseNotesLink>" + kVersions + kEnclosure),
         {},
         {},
         false,
         1,
         kOffer + "Release notes:\nFaster scans.\n[31mred[0m\n",
         {},
         {}},
        {"a release notes link that is a file is ignored",
         Feed("<P:releaseNotesLink>file:///etc/passwd</P:releaseNotesLink>" + kVersions +
              kEnclosure),
         {},
         {},
         false,
         1,
         kOffer,
         {},
         "Update feed "},
        {"a delta at the top of the item is not the update",
         Feed(kVersions + "<enclosure url=\"{BASE}/dl/delta\" length=\"10\" P:deltaFrom=\"1\" "
                          "P:os=\"linux\" P:edSignature=\"{SIG}\"/>"),
         {},
         {},
         false,
         0,
         upToDate,
         {},
         "Update feed "},
        {"deltas inside their element beside the full update",
         Feed(kVersions +
              "<P:deltas><enclosure url=\"{BASE}/dl/delta\" length=\"10\" "
              "P:deltaFrom=\"1\" P:os=\"linux\" P:edSignature=\"{SIG}\"/></P:deltas>" +
              kEnclosure),
         {},
         {},
         true,
         1,
         kOfferSaved,
         {},
         {}},
        {"a relative url is resolved against the feed",
         Feed(WithEnclosure("url=\"dl/Purgewell-99.0.deb\" length=\"{LENGTH}\"")),
         {},
         {},
         true,
         1,
         kOfferSaved,
         {},
         {}},
        {"a redirect on the same host",
         Feed(WithEnclosure("url=\"/moved\" length=\"{LENGTH}\"")),
         {},
         {},
         true,
         1,
         {},
         {},
         {}},
        {"a redirect to a tampered archive",
         Feed(WithEnclosure("url=\"/moved-tampered\" length=\"{LENGTH}\"")),
         {},
         {},
         true,
         2,
         {},
         "does not carry a valid signature",
         {}},
        {"a redirect to another host",
         Feed(WithEnclosure("url=\"/elsewhere\" length=\"{LENGTH}\"")),
         {},
         {},
         true,
         2,
         {},
         "refused the redirect",
         {}},
        {"six redirects",
         Feed(WithEnclosure("url=\"/hop0\" length=\"{LENGTH}\"")),
         {},
         {},
         true,
         2,
         {},
         "more than 5 redirects",
         {}},
        {"five redirects",
         Feed(WithEnclosure("url=\"/hop1\" length=\"{LENGTH}\"")),
         {},
         {},
         true,
         1,
         {},
         {},
         {}},
        {"no length",
         Feed(WithEnclosure("url=\"{BASE}/dl/Purgewell-99.0.deb\"")),
         {},
         {},
         true,
         1,
         {},
         {},
         {}},
        {"a length of 0",
         Feed(WithEnclosure("url=\"{BASE}/dl/Purgewell-99.0.deb\" length=\"0\"")),
         {},
         {},
         true,
         1,
         {},
         {},
         {}},
        {"no signature",
         Feed(kVersions + "<enclosure url=\"{BASE}/dl/Purgewell-99.0.deb\" length=\"{LENGTH}\" "
                          "P:os=\"linux\"/>"),
         {},
         {},
         false,
         2,
         "",
         "is not signed",
         {}},
        {"a signature that is not one",
         Feed(kVersions + "<enclosure url=\"{BASE}/dl/Purgewell-99.0.deb\" length=\"{LENGTH}\" "
                          "P:os=\"linux\" P:edSignature=\"%%%\"/>"),
         {},
         {},
         false,
         2,
         "",
         "is not signed",
         {}},
        {"entities of a DOCTYPE are not expanded",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE rss [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
         "\"&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]>\n" +
             Feed("<title>&c;&c;&c;</title>" + kVersions + kEnclosure).mid(39),
         {},
         {},
         false,
         1,
         kOffer,
         {},
         {}},
    };
    // Each case resets everything a previous case could leave behind: the served feed, both
    // settings files and the download folder.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Serving the same path again replaces the previous case's feed.
        server.Serve(QStringLiteral("/appcast.xml"), Fill(test.feed));
        const QString appFolder = home.folders.ApplicationFolder().NativePath();
        QDir().mkpath(appFolder);
        // Both settings files are removed first, so that only a case that names channels or a
        // group has them.
        QFile::remove(appFolder + u'/' + MySUUpdater::ChannelsFileName());
        QFile::remove(appFolder + u'/' + MySUUpdater::RolloutGroupFileName());
        if (!test.channels.isEmpty()) {
            WriteFile(appFolder + u'/' + MySUUpdater::ChannelsFileName(), test.channels);
        }
        if (!test.rolloutGroup.isEmpty()) {
            WriteFile(appFolder + u'/' + MySUUpdater::RolloutGroupFileName(), test.rolloutGroup);
        }
        const QString into = home.Path() + QStringLiteral("/into");
        // The folder is emptied, so `savedNames` below counts only what this run saved.
        QDir(into).removeRecursively();
        QStringList arguments{"check-update", "--home", Home(), "--public-key", key.PublicKey()};
        if (test.download) {
            arguments << "--download" << into;
        }
        // The capture starts just before the run, so its first line belongs to this case.
        ConsoleCapture console;
        const ProgramRun run = RunCli(arguments);

        EXPECT_EQ(run.exitCode, test.exitCode) << run.err.toStdString();
        if (!test.out.isNull()) {
            // {INTO} is filled after Fill. This is because kOfferSaved ends in it and only the
            // loop knows the folder.
            EXPECT_EQ(run.out, QString::fromUtf8(Fill(test.out).replace("{INTO}", into.toUtf8())));
        }
        if (!test.err.isEmpty()) {
            EXPECT_TRUE(run.err.contains(test.err)) << run.err.toStdString();
        }
        if (!test.console.isEmpty()) {
            // value(0) yields an empty string when no line was captured, so the check fails rather
            // than indexing out of range.
            EXPECT_TRUE(console.Lines().value(0).startsWith(test.console))
                << console.Lines().join(u'\n').toStdString();
        }
        // A download is kept only when it is the signed archive, whatever way it came.
        const QByteArray saved = ReadWholeFile(into + QStringLiteral("/Purgewell-99.0.deb"));
        const QStringList savedNames = FolderEntries(into);
        // Exit code 1 with --download means the offer was made and saved. The folder must then
        // hold one file equal to the signed archive. Every other outcome, including tampered and
        // refused downloads, must leave it empty.
        if (test.download && test.exitCode == 1) {
            EXPECT_EQ(savedNames.size(), 1) << savedNames.join(u' ').toStdString();
            EXPECT_EQ(ReadWholeFile(into + u'/' + savedNames.value(0)), archive);
            EXPECT_TRUE(run.out.contains(kSaved)) << run.out.toStdString();
        } else {
            EXPECT_TRUE(savedNames.isEmpty()) << savedNames.join(u' ').toStdString();
        }
    }
}

// The quiet checks draw the installation's rollout group once and keep it.
TEST_F(CheckUpdateFeeds, TheRolloutGroupIsDrawnOnceAndKept) {
    // A plain feed is offered, so every run below goes through the rollout step.
    server.Serve(QStringLiteral("/appcast.xml"), Fill(Feed(kVersions + kEnclosure)));
    const QString kept =
        home.folders.ApplicationFolder().Child(MySUUpdater::RolloutGroupFileName()).NativePath();
    // Removing the kept file makes the first run draw a new group.
    QFile::remove(kept);
    ASSERT_EQ(RunCli({"check-update", "--home", Home(), "--public-key", key.PublicKey()}).exitCode,
              1);
    const QByteArray group = ReadWholeFile(kept);
    // Only a single digit from 0 to 6 followed by a newline is accepted as a drawn group.
    ASSERT_TRUE(group == "0\n" || group == "1\n" || group == "2\n" || group == "3\n" ||
                group == "4\n" || group == "5\n" || group == "6\n")
        << group.toStdString();
    // Three more runs must each find the kept group and leave it byte for byte as it is.
    for (int check = 0; check < 3; ++check) {
        RunCli({"check-update", "--home", Home(), "--public-key", key.PublicKey()});
        EXPECT_EQ(ReadWholeFile(kept), group);
    }
    // What adware leaves in its place is no group: a link is not followed, another is drawn.
    QFile::remove(kept);
    // The link points to a file holding "9\n", which is outside the range of 0 to 6. After the run
    // that file must be unchanged, so the link was neither followed for writing nor overwritten
    // through.
    const QString elsewhere = home.WriteFile(QStringLiteral("elsewhere"), "9\n");
    ASSERT_TRUE(QFile::link(elsewhere, kept));
    RunCli({"check-update", "--home", Home(), "--public-key", key.PublicKey()});
    EXPECT_EQ(ReadWholeFile(elsewhere), QByteArray("9\n"));
}
