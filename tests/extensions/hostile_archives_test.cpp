// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Console.h"
#include "support/ArchiveFixtures.h"
#include "support/ExtensionProbes.h"
#include "support/TestHome.h"
#include "support/Watchdog.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// Home-relative folder the Firefox cases put their archives in; the trailing slash lets a file
// name be appended directly.
const QString kMozilla = QStringLiteral(
    "Library/Application Support/Mozilla/Extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384}/");
const QString kSafari = QStringLiteral("Library/Safari/Extensions/");
// A minimal install.rdf whose em:name every Firefox probe here is expected to report as "Evil
// Helper".
const QByteArray kInstallRdf = "<RDF xmlns:em=\"http://www.mozilla.org/2004/em-rdf#\">"
                               "<Description><em:name>Evil Helper</em:name></Description></RDF>";
// The marker line planted in every case. The probes are asked for "adsproxyengine" in lower case,
// so a match shows that the search ignores case.
const QByteArray kMarker = "var engine = new AdsProxyEngine();\n";

// Every path below `root`, so a test can tell what an unpacking wrote and where.
QSet<QString> Tree(const QString& root) {
    QSet<QString> paths;
    // System adds FIFOs, sockets and device files on Unix, and Hidden adds dot-files, so nothing
    // an unpacking writes escapes the set by being either. NoDotAndDotDot keeps "." and ".." out.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        paths << it.next();
    }
    return paths;
}

// Each case hides one bad entry among good ones. The probe must still name the extension and find
// the marker, print only the expected warning, add nothing outside the extraction folder, and
// leave the tree as it found it once destroyed.
TEST(HostileArchives, ABadEntryNeitherHidesTheExtensionNorWritesOutsideItsFolder) {
    TestHome home;
    // The snapshot root is the home's parent, so an entry that escapes the home, such as
    // "../escaped.txt" or one aimed at outside, still shows up as a new path.
    const QString root = QDir::cleanPath(home.PathOf(QStringLiteral("..")));
    const QString outside = QDir::cleanPath(home.PathOf(QStringLiteral("../outside")));
    // Made before any snapshot, so the folder itself never counts as new; only what lands in it
    // does.
    QDir().mkpath(outside);
    const QString plist = QString::fromUtf8(ArchiveFixtures::InfoPlistXml("Evil Bar"));
    // Entries are listed in the order they go into the archive. The duplicate cases keep both
    // copies of one name, and each bad entry sits between the manifest and the marker.
    const struct {
        const char* archive;
        ArchiveFixtures::Entries entries;
        bool encryptedEntry;
    } cases[] = {
        {"dotdot.xpi",
         {{"install.rdf", kInstallRdf}, {"../escaped.txt", "x"}, {"content.js", kMarker}},
         false},
        {"absolute.xpi",
         {{"install.rdf", kInstallRdf}, {outside + "/absolute.txt", "x"}, {"content.js", kMarker}},
         false},
        {"duplicate.xpi",
         {{"install.rdf", kInstallRdf}, {"content.js", kMarker}, {"content.js", "other"}},
         false},
        {"link.xpi",
         {{"install.rdf", kInstallRdf},
          {"evil", "->" + outside.toUtf8()},
          {"evil/through-link.txt", "x"},
          {"content.js", kMarker}},
         false},
        {"encrypted.xpi", {{"install.rdf", kInstallRdf}, {"content.js", kMarker}}, true},
        {"dotdot.safariextz",
         {{"b.safariextension/", ""},
          {"b.safariextension/Info.plist", plist.toUtf8()},
          {"../escaped.txt", "x"},
          {"b.safariextension/global.js", kMarker}},
         false},
        {"absolute.safariextz",
         {{"b.safariextension/", ""},
          {"b.safariextension/Info.plist", plist.toUtf8()},
          {outside + "/absolute.txt", "x"},
          {"b.safariextension/global.js", kMarker}},
         false},
        {"duplicate.safariextz",
         {{"b.safariextension/", ""},
          {"b.safariextension/Info.plist", plist.toUtf8()},
          {"b.safariextension/global.js", kMarker},
          {"b.safariextension/global.js", kMarker}},
         false},
    };
    // Fired() is checked once, after the loop, so a case that hangs fails the test as a whole.
    Watchdog watchdog(120);
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(c.archive);
        // The suffix alone picks both the folder and the writer: .safariextz gets a xar archive in
        // the Safari folder, anything else a zip in the Firefox one.
        const bool safari = name.endsWith(QStringLiteral(".safariextz"));
        const QString archive = home.PathOf((safari ? kSafari : kMozilla) + name);
        QDir().mkpath(QFileInfo(archive).absolutePath());
        if (safari) {
            ArchiveFixtures::MakeRawXar(archive, c.entries);
        } else {
            ArchiveFixtures::MakeRawZip(archive, c.entries);
        }
        // The encrypted entry is added to the finished zip, beside a readable manifest and marker
        // that must still be found.
        if (c.encryptedEntry) {
            ArchiveFixtures::AddEncryptedEntry(archive, QStringLiteral("secret.js"), kMarker);
        }
        // Taken after the archive is written, so the archive and its parent folders are part of
        // the baseline and only the probe's own output counts as new.
        const QSet<QString> before = Tree(root);

        std::unique_ptr<CBrowserExtension> extension;
        // Capture starts only now, so the console lines checked below come from the probe alone.
        ConsoleCapture console;
        QString unpacked;
        if (safari) {
            auto probe = std::make_unique<SafariProbe>(FileItem(archive), home.folders);
            EXPECT_EQ(probe->GetName(), QStringLiteral("Evil Bar")) << c.archive;
            EXPECT_TRUE(probe->MatchesSignature(QString(), QStringLiteral("adsproxyengine")))
                << c.archive;
            // unpacked stays empty unless the probe reports itself unpacked; the assertion below
            // then ends the test instead of checking an empty prefix.
            unpacked = probe->Unpacked() ? archive : QString();
            extension = std::move(probe);
        } else {
            auto probe = std::make_unique<FirefoxProbe>(FileItem(archive), home.folders);
            EXPECT_EQ(probe->GetName(), QStringLiteral("Evil Helper")) << c.archive;
            EXPECT_TRUE(probe->MatchesSignature(QString(), QStringLiteral("adsproxyengine")))
                << c.archive;
            unpacked = probe->Unpacked() ? archive : QString();
            extension = std::move(probe);
        }
        // ASSERT returns from the whole test, so a failing case also skips every case after it.
        ASSERT_FALSE(unpacked.isEmpty()) << c.archive;
        // No line at all also passes. Any line present must be a warning that ends with this
        // archive's name.
        for (const QString& line : console.Lines()) {
            EXPECT_TRUE(line.startsWith(QStringLiteral("Warning in C")) &&
                        line.endsWith(name + QStringLiteral("; what it read is searched")))
                << line.toStdString();
        }
        // Whatever the archive held went into the extraction folder and nowhere else.
        for (const QString& path : Tree(root) - before) {
            // The "/" keeps a sibling that merely shares the prefix, such as "a.xpi2" beside
            // "a.xpi", from passing.
            EXPECT_TRUE(path == unpacked || path.startsWith(unpacked + u'/'))
                << c.archive << ": " << path.toStdString();
        }
        // Destroying the probe must take away everything it wrote, so the tree afterwards equals
        // the baseline exactly.
        extension.reset();
        EXPECT_EQ(Tree(root), before) << c.archive;
    }
    EXPECT_FALSE(watchdog.Fired());
}

TEST(HostileArchives, AnArchiveThatMakesAnUnpackerLoopIsReadInBoundedTime) {
    TestHome home;
    Watchdog watchdog(60);
    // bsdtar loops for ever over a xar archive that holds a file twice, once by its folder: the
    // reader under it answers an empty block that is not the end, again and again.
    const QString source = home.MakeFolder(QStringLiteral("../src/b.safariextension"));
    home.WriteFile(QStringLiteral("../src/b.safariextension/Info.plist"),
                   ArchiveFixtures::InfoPlistXml(QStringLiteral("Looping")));
    const QString archive = home.PathOf(kSafari + QStringLiteral("loop.safariextz"));
    QDir().mkpath(QFileInfo(archive).absolutePath());
    // Running from the parent makes the stored names relative. The quotes keep the space in
    // "Application Support" from splitting the archive path in the shell.
    RunOrFail(QStringLiteral("cd %1/.. && bsdtar --format xar -cf '%2' b.safariextension "
                             "b.safariextension/Info.plist")
                  .arg(source, archive));

    ConsoleCapture console;
    // Built after the capture starts, so its warning about the damaged entry is among the lines
    // checked below.
    SafariProbe extension(FileItem(archive), home.folders);
    EXPECT_EQ(extension.GetName(), QStringLiteral("Looping"));
    EXPECT_TRUE(extension.MatchesSignature(QStringLiteral("^loop"), QStringLiteral("looping")));
    // A count of zero shows the looping unpacker was ended, not left running behind the probe.
    EXPECT_EQ(ChildProcessCount(), 0);
    EXPECT_FALSE(watchdog.Fired());
    // What the reader could not read is said, never passed over in silence.
    for (const QString& line : console.Lines()) {
        // Zero lines also passes; any line present must be exactly this warning naming
        // loop.safariextz.
        EXPECT_EQ(line, QStringLiteral("Warning in CSafariExtension.ExtractExtension: the archive "
                                       "reader skipped damaged entries of loop.safariextz; what "
                                       "it read is searched"));
    }
}

TEST(HostileArchives, ACatastrophicContentPatternIsEndedByTheTimeOut) {
    TestHome home;
    // The first expected console line reports "Ended after 2 seconds", which ties that text to
    // this variable's value.
    ScopedEnvironment timeout("PURGEWELL_COMMAND_TIMEOUT", "2");
    Watchdog watchdog(60);
    // Back-references make egrep try every split of the line: this runs for hours.
    home.WriteFile(QStringLiteral("ext/line.txt"), QByteArray("abbabaabbaab").repeated(17) + "z\n");
    const FileItem folder(home.PathOf(QStringLiteral("ext")));
    FirefoxProbe extension(folder, home.folders);
    ConsoleCapture console;
    QElapsedTimer clock;
    clock.start();
    // The test expects a search ended by the timeout to count as no match.
    EXPECT_FALSE(
        extension.ContentsMatchPattern(QStringLiteral("(.*)(.*)(.*)(.*)\\4\\3\\2\\1\\1z")));
    // 20000 ms is ten times the 2-second timeout: room for a slow machine, yet far below what the
    // pattern alone would take.
    EXPECT_LT(clock.elapsed(), 20000);
    // Asserted first so the two at() calls below stay in range.
    ASSERT_EQ(console.Lines().size(), 2) << console.Lines().join(u'\n').toStdString();
    EXPECT_TRUE(console.Lines().at(0).startsWith(
        QStringLiteral("Ended after 2 seconds without finishing: grep -E -i -q -e ")));
    EXPECT_EQ(console.Lines().at(1),
              QStringLiteral(
                  "Error in CBrowserExtension.FolderContainsPattern: grep returned error code -1"));
    EXPECT_EQ(ChildProcessCount(), 0);
    EXPECT_FALSE(watchdog.Fired());
}

TEST(HostileArchives, TwoRunsOverOneHomeNeverTouchEachOthersFolders) {
    TestHome home;
    const QString xpi = home.PathOf(kMozilla + QStringLiteral("shared.xpi"));
    QDir().mkpath(QFileInfo(xpi).absolutePath());
    ArchiveFixtures::MakeRawZip(xpi, {{"install.rdf", kInstallRdf}, {"content.js", kMarker}});
    // A second run over the same home builds its own folders, as a second program would.
    const SpecialFolders otherRun = SpecialFolders::Build(
        home.folders.home.NativePath(), home.folders.resources.NativePath(),
        home.folders.localLibrary.NativePath(), home.folders.system.NativePath());
    // Taken after the archive is written, so only what the probes leave behind could differ.
    const QStringList homeBefore = TreeBelow(home.Path());

    FirefoxProbe first(FileItem(xpi), home.folders);
    ASSERT_EQ(first.GetName(), QStringLiteral("Evil Helper"));
    {
        // Scoped so the second probe is destroyed while the first still lives. Its cleanup must
        // not take the first probe's data with it.
        FirefoxProbe second(FileItem(xpi), otherRun);
        ASSERT_EQ(second.GetName(), QStringLiteral("Evil Helper"));
    }
    // Each run reads the archive in memory: nothing is shared on disk.
    EXPECT_TRUE(first.ContentsMatchPattern(QStringLiteral("AdsProxyEngine")));
    EXPECT_EQ(TreeBelow(home.Path()), homeBefore);
}

} // namespace
