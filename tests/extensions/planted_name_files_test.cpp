// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Console.h"
#include "support/ExtensionProbes.h"
#include "support/TestHome.h"
#include "support/Watchdog.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Home-relative folders the Firefox and Chrome cases plant under; both end in a slash so a subpath
// can be appended.
const QString kMozilla = QStringLiteral(
    "Library/Application Support/Mozilla/Extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384}/");
const QString kChrome = QStringLiteral("Library/Application Support/Google/Chrome/");

// Pipe makes a FIFO that nobody writes, so a read blocks. DevZero makes a link to /dev/zero, so a
// read never reaches an end.
enum class Kind { Pipe, DevZero };

// The ASSERTs here return only from Plant, not from the test, so a case goes on after a failed
// plant.
void Plant(const QString& path, Kind kind) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (kind == Kind::Pipe) {
        // Mode 0600 limits the FIFO to its owner; mkfifo answers 0 on success.
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path));
    }
}

// The files read for an extension's name, planted as a pipe or as a link to /dev/zero: each is
// skipped with a console line and the extension gets the name its Part gives an unreadable file.
TEST(PlantedNameFiles, AFileThatNeverEndsIsSkippedAndTheExtensionStillNamed) {
    // nameOf builds the probe for the case and returns its name. expectedStart is compared only as
    // a prefix, because the tail of each message is not fixed.
    const struct {
        const char* name;
        QString planted; // relative to the home
        Kind kind;
        std::function<QString(TestHome&)> nameOf;
        QString expectedStart;
    } cases[] = {
        {"Firefox install.rdf", kMozilla + "pipe-ext/install.rdf", Kind::Pipe,
         [](TestHome& home) {
             return FirefoxProbe(FileItem(home.PathOf(kMozilla + "pipe-ext")), home.folders)
                 .GetName();
         },
         "[IOException raised in in CFirefoxExtension.GetNameFromInstallRDF - Error 0  : "},
        {"Firefox install.rdf", kMozilla + "zero-ext/install.rdf", Kind::DevZero,
         [](TestHome& home) {
             return FirefoxProbe(FileItem(home.PathOf(kMozilla + "zero-ext")), home.folders)
                 .GetName();
         },
         "[IOException raised in in CFirefoxExtension.GetNameFromInstallRDF - Error 0  : "},
        {"Firefox manifest.xml", kMozilla + "old-ext/extensionData/manifest.xml", Kind::Pipe,
         [](TestHome& home) {
             // An older layout keeps its manifest under extensionData. The expected name reports
             // that the XML came back nil.
             return FirefoxProbe(FileItem(home.PathOf(kMozilla + "old-ext")), home.folders)
                 .GetName();
         },
         "[Error in CFirefoxExtension.GetNameFromManifestXML: thexml = nil]"},
        {"Chrome manifest.json", kChrome + "Default/Extensions/aaaa/1.0/manifest.json", Kind::Pipe,
         [](TestHome& home) {
             return ChromeProbe(FileItem(home.PathOf(kChrome + "Default/Extensions/aaaa")),
                                home.folders)
                 .GetName();
         },
         "[IOException raised in in CChromeExtension.GetNameFromManifestFile - Error 0  : "},
        {"Chrome messages.json", kChrome + "Default/Extensions/bbbb/1.0/_locales/en/messages.json",
         Kind::DevZero,
         [](TestHome& home) {
             // The manifest names the extension by "__MSG_appName__", so the probe must read the
             // planted messages.json to resolve it.
             home.WriteFile(kChrome + "Default/Extensions/bbbb/1.0/manifest.json",
                            "{\"name\": \"__MSG_appName__\"}");
             return ChromeProbe(FileItem(home.PathOf(kChrome + "Default/Extensions/bbbb")),
                                home.folders)
                 .GetName();
         },
         "[error finding localized extension name: IOException, error 0 : "},
        {"Chrome external JSON", kChrome + "External Extensions/pipe.json", Kind::Pipe,
         [](TestHome& home) {
             // Here the probe is given the JSON file itself rather than a folder.
             return ChromeProbe(FileItem(home.PathOf(kChrome + "External Extensions/pipe.json")),
                                home.folders)
                 .GetName();
         },
         "[Unknown error extracting extension in CChromeExtension.GetNameFromCRX]"},
    };
    // Each case gets its own home, so one planted node never sits in the path of another case.
    for (const auto& c : cases) {
        TestHome home;
        const QString path = home.PathOf(c.planted);
        Plant(path, c.kind);
        Watchdog watchdog(30, 900);
        watchdog.AddPipe(path);
        ConsoleCapture console;
        // Called after the capture starts, so the skip line for the planted path is among the
        // lines checked.
        const QString name = c.nameOf(home);
        EXPECT_TRUE(name.startsWith(c.expectedStart)) << c.name << ": " << name.toStdString();
        // The expected line holds the full planted path, not just its file name.
        EXPECT_TRUE(console.Contains(QStringLiteral("Skipped %1: not a regular file").arg(path)))
            << c.name << ": " << console.Lines().join(u'\n').toStdString();
        EXPECT_FALSE(watchdog.Fired()) << c.name;
    }
}

// A packed Chrome extension named by an external JSON file is copied only when it is a regular
// file: a pipe there never holds the scan.
TEST(PlantedNameFiles, APackedFileThatIsAPipeIsNeverCopied) {
    TestHome home;
    // The package lies outside the Chrome folder; only the JSON file below points at it, by
    // absolute path.
    const QString crx = home.PathOf(QStringLiteral("planted/ext.crx"));
    Plant(crx, Kind::Pipe);
    const QString json = home.WriteFile(kChrome + QStringLiteral("External Extensions/e.json"),
                                        "{\"external_crx\": \"" + crx.toUtf8() + "\"}");
    Watchdog watchdog(30);
    watchdog.AddPipe(crx);
    // Taken after planting, so the pipe is part of the baseline and any copy of it would show as a
    // difference.
    const QStringList homeBefore = TreeBelow(home.Path());
    ConsoleCapture console;
    ChromeProbe extension(FileItem(json), home.folders);
    // With the package skipped there is nothing to search, so even a single "x" finds nothing.
    EXPECT_FALSE(extension.ContentsMatchPattern(QStringLiteral("x")));
    EXPECT_TRUE(console.Contains(QStringLiteral("Skipped %1: not a regular file").arg(crx)));
    // This line shows that extraction went on with no stream instead of opening the pipe.
    EXPECT_TRUE(console.Contains(
        QStringLiteral("Error in CChromeExtension.ExtractExtension: inStream = nil")));
    EXPECT_EQ(TreeBelow(home.Path()), homeBefore);
    EXPECT_FALSE(watchdog.Fired());
}

} // namespace
