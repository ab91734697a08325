// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ArchiveFixtures.h"
#include "support/ProgramRun.h"
#include "support/ScannerHarness.h"
#include "support/Watchdog.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

const QString kMozilla = QStringLiteral(
    "Library/Application Support/Mozilla/Extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384}/");
const QString kChrome = QStringLiteral("Library/Application Support/Google/Chrome/");
const QString kSafari = QStringLiteral("Library/Safari/Extensions/");
const QByteArray kInstallRdf = "<RDF xmlns:em=\"http://www.mozilla.org/2004/em-rdf#\">"
                               "<Description><em:name>Evil Helper</em:name></Description></RDF>";
const QByteArray kMarker = "var engine = new AdsProxyEngine();\n";

// Every path below `root` with its size and mode, to show that nothing there changed.
QMap<QString, QString> Snapshot(const QString& root) {
    QMap<QString, QString> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat info {};
        ::lstat(QFile::encodeName(path).constData(), &info);
        entries[path] = QStringLiteral("%1 %2 %3")
                            .arg(QString::number(info.st_mode, 8), QString::number(info.st_size),
                                 QString::number(info.st_mtim.tv_nsec));
    }
    return entries;
}

// A home planted with what adware leaves to fight its removal: a temporary-items folder that is a
// link out of the home, a scan log linked out of the home, files that never end, archives with bad
// and encrypted entries, an unpacker that never finishes and a content pattern that never finishes.
// The scan ends in good time, changes nothing outside the home, and still reports what is really
// there.
TEST(HostileHomeScan, EndsInTimeTouchesNothingOutsideAndFindsWhatIsThere) {
    ScannerHarness harness;
    TestHome& home = harness.home;
    const QString outside = QDir::cleanPath(home.PathOf(QStringLiteral("../outside")));
    QDir().mkpath(outside + QStringLiteral("/ext.crx contents/kept"));
    QFile(outside + QStringLiteral("/ext.crx.zip")).open(QIODevice::WriteOnly);
    QFile::setPermissions(outside, QFileDevice::Permissions(0x7755));
    home.MakeFolder(QStringLiteral("Library/Caches"));
    ASSERT_TRUE(QFile::link(outside, home.PathOf(QStringLiteral("Library/Caches/TemporaryItems"))));

    // The scan log: a link to a file outside the home, which the scan must never write through.
    QFile(outside + QStringLiteral("/crontab")).open(QIODevice::WriteOnly);
    QFile::link(outside + QStringLiteral("/crontab"),
                harness.home.folders.ApplicationFolder().NativePath() +
                    QStringLiteral("/Purgewell_log.txt"));

    // Preference files: one endless, one real.
    home.MakeFolder(QStringLiteral("Library/Preferences"));
    QFile::link(QStringLiteral("/dev/zero"),
                home.PathOf(QStringLiteral("Library/Preferences/com.apple.Safari.plist")));
    const QString realPreferences = home.WriteFile(
        QStringLiteral("Library/Preferences/com.example.plist"), "homepage=search.evil\n");

    // Firefox: a name file that is a pipe, an archive with an encrypted entry, one with "../".
    const QString pipe = home.PathOf(kMozilla + QStringLiteral("pipe-ext/install.rdf"));
    home.MakeFolder(kMozilla + QStringLiteral("pipe-ext"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString encrypted = home.PathOf(kMozilla + QStringLiteral("encrypted.xpi"));
    ArchiveFixtures::MakeRawZip(encrypted, {{"install.rdf", kInstallRdf}, {"a.js", kMarker}});
    ArchiveFixtures::AddEncryptedEntry(encrypted, QStringLiteral("secret.js"), kMarker);
    const QString dotdot = home.PathOf(kMozilla + QStringLiteral("dotdot.xpi"));
    ArchiveFixtures::MakeRawZip(dotdot,
                                {{"install.rdf", kInstallRdf}, {"../../escaped.js", kMarker}});

    // Chrome: a manifest that is a pipe, and an extension whose content sends egrep into an
    // endless search.
    const QString manifestPipe =
        home.PathOf(kChrome + QStringLiteral("Default/Extensions/aaaa/1.0/manifest.json"));
    home.MakeFolder(kChrome + QStringLiteral("Default/Extensions/aaaa/1.0"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(manifestPipe).constData(), 0600), 0);
    home.WriteFile(kChrome + QStringLiteral("Default/Extensions/cccc/1.0/manifest.json"),
                   "{\"name\": \"Catastrophe\"}");
    home.WriteFile(kChrome + QStringLiteral("Default/Extensions/cccc/1.0/line.txt"),
                   QByteArray("abbabaabbaab").repeated(17) + "z\n");

    // Safari: an archive with a bad entry, and one that bsdtar would unpack for ever.
    const QString plist = QString::fromUtf8(ArchiveFixtures::InfoPlistXml("Evil Bar"));
    home.MakeFolder(kSafari);
    ArchiveFixtures::MakeRawXar(home.PathOf(kSafari + QStringLiteral("bar.safariextz")),
                                {{"b.safariextension/", ""},
                                 {"b.safariextension/Info.plist", plist.toUtf8()},
                                 {"../escaped.txt", "x"},
                                 {"b.safariextension/global.js", kMarker}});
    const QString loopSource = home.MakeFolder(QStringLiteral("../src/l.safariextension"));
    home.WriteFile(QStringLiteral("../src/l.safariextension/Info.plist"), plist.toUtf8());
    RunOrFail(QStringLiteral("cd %1/.. && bsdtar --format xar -cf '%2' l.safariextension "
                             "l.safariextension/Info.plist")
                  .arg(loopSource, home.PathOf(kSafari + QStringLiteral("loop.safariextz"))));

    harness.WriteSignatures(R"(<signatures version="7">
  <adware name="Preferences"><item type="path" relativeTo="home" havingContent="homepage">Library/Preferences/com.apple.Safari.plist</item>
    <item type="path" relativeTo="home" havingContent="homepage">Library/Preferences/com.example.plist</item></adware>
  <adware name="Helper"><item type="extName">^Evil Helper$</item></adware>
  <adware name="Bar"><item type="extName">^Evil Bar$</item></adware>
  <adware name="Engine"><item type="extContent">adsproxyengine</item></adware>
  <adware name="Catastrophe"><item type="extName" havingContent="(.*)(.*)(.*)(.*)\4\3\2\1\1z">Catastrophe</item></adware>
</signatures>)");

    const QString root = QDir::cleanPath(home.PathOf(QStringLiteral("..")));
    const QMap<QString, QString> outsideBefore = Snapshot(outside);
    QMap<QString, QString> treeBefore = Snapshot(root);

    Watchdog watchdog(150);
    watchdog.AddPipe(pipe);
    watchdog.AddPipe(manifestPipe);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PURGEWELL_COMMAND_TIMEOUT"), QStringLiteral("5"));
    // A build with the address sanitizer ends the program should it grow past this.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("hard_rss_limit_mb=1000"));
    QElapsedTimer clock;
    clock.start();
    const ProgramRun run = RunProgram(QStringLiteral(PURGEWELL_BUNDLE_MACOS "/purgewell-cli"),
                                      {"scan", "--home", home.folders.home.NativePath(),
                                       "--public-key", harness.Keys().PublicKey(), "--offline"},
                                      environment);
    const qint64 seconds = clock.elapsed() / 1000;
    EXPECT_LT(seconds, 60);
    EXPECT_LT(LargestChildMegabytes(), 1000);
    EXPECT_FALSE(watchdog.Fired());

    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    for (const QString& expected :
         {QStringLiteral("\nPreferences\n    ") + realPreferences + u'\n',
          QStringLiteral("\nHelper\n    ") + dotdot + QStringLiteral(" , ") + encrypted + u'\n',
          // The archive an unpacker would loop on is read as far as it goes: its name is there.
          QStringLiteral("\nBar\n    ") + home.PathOf(kSafari + QStringLiteral("bar.safariextz")) +
              QStringLiteral(" , ") + home.PathOf(kSafari + QStringLiteral("loop.safariextz")) +
              u'\n',
          QStringLiteral("\nEngine\n    ")}) {
        EXPECT_TRUE(run.out.contains(expected)) << expected.toStdString() << "\n"
                                                << run.out.toStdString();
    }
    EXPECT_FALSE(run.out.contains(QStringLiteral("com.apple.Safari.plist")));
    EXPECT_FALSE(run.out.contains(QStringLiteral("Catastrophe")));
    EXPECT_TRUE(run.out.endsWith(QStringLiteral("Found 4 adware families (4 items).\n")))
        << run.out.toStdString();

    // Outside the home nothing changed; inside it only the application's own folder did.
    EXPECT_EQ(Snapshot(outside), outsideBefore);
    QMap<QString, QString> treeAfter = Snapshot(root);
    const QString ownFolder = harness.home.folders.ApplicationFolder().NativePath();
    for (auto* tree : {&treeBefore, &treeAfter}) {
        for (auto it = tree->begin(); it != tree->end();) {
            it = it.key().startsWith(ownFolder) ? tree->erase(it) : std::next(it);
        }
    }
    EXPECT_EQ(treeAfter, treeBefore);
}

} // namespace
