// SPDX-License-Identifier: GPL-3.0-or-later
#include "extensions/CSafariExtCollection.h"
#include "platform/Console.h"
#include "support/ArchiveFixtures.h"
#include "support/ExtensionProbes.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Only entries directly in this folder are listed.
const QString kExtensions = QStringLiteral("Library/Safari/Extensions/");

// Packs a bundle folder "<name>.safariextension" holding `plist` as Info.plist (a binary one when
// `binaryName` is set) and a script, into Library/Safari/Extensions/<archiveName>.
QString InstallSafariExtension(TestHome& home, const QString& archiveName, const QByteArray& plist,
                               const QString& binaryName = QString()) {
    // The bundle is built under ../src/, outside the home, so only the archive lands in
    // Library/Safari/Extensions.
    const QString source = home.PathOf(QStringLiteral("../src/") + archiveName);
    const QString bundle = QStringLiteral("Example.safariextension");
    QDir().mkpath(source + u'/' + bundle);
    // A null binaryName writes `plist` as raw bytes. Otherwise a binary Info.plist with that
    // display name is written and `plist` is ignored.
    if (binaryName.isNull()) {
        QFile file(source + u'/' + bundle + QStringLiteral("/Info.plist"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(plist);
    } else {
        ArchiveFixtures::WriteBinaryInfoPlist(
            source + u'/' + bundle + QStringLiteral("/Info.plist"), binaryName);
    }
    QFile script(source + u'/' + bundle + QStringLiteral("/main.js"));
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    // Gives the content search a known text, "JsRun", to find.
    script.write("trackAnalyticsEvent(\"execution\",\"JsRun\");\n");
    script.close();
    const QString archive = home.PathOf(kExtensions + archiveName);
    QDir().mkpath(QFileInfo(archive).absolutePath());
    // Packs the single bundle folder from `source` into the archive path inside the home.
    ArchiveFixtures::MakeXar(source, bundle, archive);
    return archive;
}

// Only entries whose names end in .safariextz, in any letter case, are listed, ordered a, b, d.
// The folder d.safariextz counts, while the folder c.safariextension, Extensions.plist and
// .DS_Store do not.
TEST(SafariExtensions, CollectionListsOnlyArchivesOfTheUsersSafariFolder) {
    TestHome home;
    {
        ConsoleCapture console;
        CSafariExtCollection none(home.folders);
        EXPECT_EQ(none.GetExtensionCount(), 0);
        EXPECT_TRUE(console.Lines().isEmpty());
    }
    home.WriteFile(kExtensions + QStringLiteral("b.SAFARIEXTZ"));
    home.WriteFile(kExtensions + QStringLiteral("a.safariextz"));
    home.WriteFile(kExtensions + QStringLiteral("Extensions.plist"));
    home.WriteFile(kExtensions + QStringLiteral(".DS_Store"));
    home.MakeFolder(kExtensions + QStringLiteral("c.safariextension"));
    home.MakeFolder(kExtensions + QStringLiteral("d.safariextz"));

    CSafariExtCollection collection(home.folders);
    ASSERT_EQ(collection.GetExtensionCount(), 3);
    EXPECT_EQ(collection.GetExtensionFile(0).Name(), QStringLiteral("a.safariextz"));
    EXPECT_EQ(collection.GetExtensionFile(1).Name(), QStringLiteral("b.SAFARIEXTZ"));
    EXPECT_EQ(collection.GetExtensionFile(2).Name(), QStringLiteral("d.safariextz"));
    EXPECT_NE(dynamic_cast<CSafariExtension*>(collection.GetExtension(0).get()), nullptr);
    // The indices -1 and 3 lie outside the three entries. Each lookup gives an empty name, a null
    // file and a null extension instead of failing.
    for (int outside : {-1, 3}) {
        EXPECT_EQ(collection.GetExtensionName(outside), QString());
        EXPECT_TRUE(collection.GetExtensionFile(outside).IsNull());
        EXPECT_EQ(collection.GetExtension(outside), nullptr);
    }
}

// How the name depends on Info.plist inside the archive. A display name given in XML is read and
// cached. A plist without the key gives an empty name. A binary plist, bytes that are not a
// property list, or a key with no value fall back to the archive's file name. None of the
// fallbacks is cached.
TEST(SafariExtensions, DisplayNameComesFromTheBundlesPropertyList) {
    TestHome home;
    const struct {
        const char* archive;
        QByteArray plist;
        QString binaryName;
        QString expected;
        bool cached;
    } cases[] = {
        {"named.safariextz", ArchiveFixtures::InfoPlistXml(QStringLiteral("Genieo Safari")),
         QString(), QStringLiteral("Genieo Safari"), true},
        {"nokey.safariextz", ArchiveFixtures::InfoPlistXml(QString()), QString(), QString(), false},
        {"binary.safariextz", QByteArray(), QStringLiteral("Binary Name"),
         QStringLiteral("binary.safariextz"), false},
        {"notxml.safariextz", QByteArray("not a property list"), QString(),
         QStringLiteral("notxml.safariextz"), false},
        {"novalue.safariextz",
         QByteArray("<plist><dict><key>CFBundleDisplayName</key></dict></plist>"), QString(),
         QStringLiteral("novalue.safariextz"), false},
    };
    // A single capture covers every case. All five reads, fallbacks included, must print nothing.
    ConsoleCapture console;
    for (const auto& c : cases) {
        const QString archive =
            InstallSafariExtension(home, QString::fromUtf8(c.archive), c.plist, c.binaryName);
        SafariProbe extension(FileItem(archive), home.folders);
        EXPECT_EQ(extension.GetName(), c.expected) << c.archive;
        EXPECT_EQ(extension.pName, c.cached ? c.expected : QString()) << c.archive;
        // Every case unpacks the archive to read its Info.plist, so Unpacked is true even when the
        // name falls back.
        EXPECT_TRUE(extension.Unpacked()) << c.archive;
    }
    EXPECT_TRUE(console.Lines().isEmpty()) << console.Lines().join(u'\n').toStdString();
}

// The archive is read in memory. The recorder must see no start of the tool recorded as "xar", and
// the home tree must stay unchanged.
TEST(SafariExtensions, ArchiveIsUnpackedOnceAndItsFilesAreSearched) {
    TestHome home;
    ToolRecorder tools(home);
    // With xar installed it is the tool; bsdtar stands in for it here with the same arguments.
    tools.Record(QStringLiteral("xar"), QStringLiteral("bsdtar"));
    const QString archive =
        InstallSafariExtension(home, QStringLiteral("genieo.safariextz"),
                               ArchiveFixtures::InfoPlistXml(QStringLiteral("Omnibar")));
    const QStringList homeBefore = TreeBelow(home.Path());
    auto extension = std::make_unique<SafariProbe>(FileItem(archive), home.folders);

    // "omni" matches the name Omnibar, and "JSRUN" matches "JsRun" in main.js, so both checks
    // ignore case.
    EXPECT_TRUE(extension->MatchesSignature(QStringLiteral("omni"), QStringLiteral("JSRUN")));
    EXPECT_FALSE(extension->ContentsMatchPattern(QStringLiteral("getSafariHistory")));
    // The name is read after the content search, from the same archive.
    EXPECT_EQ(extension->GetName(), QStringLiteral("Omnibar"));
    // Read in memory, by no tool.
    EXPECT_EQ(tools.Count(QStringLiteral("xar")), 0);
    EXPECT_EQ(TreeBelow(home.Path()), homeBefore);
}

// Each reading call retries the extraction and reports the failure again. The printed order is:
// extraction failure, the GetName line, extraction failure, the ContentsMatchPattern line.
TEST(SafariExtensions, UnreadableArchiveFallsBackToItsFileNameAndLeavesNoFolder) {
    TestHome home;
    const QString archive =
        home.WriteFile(kExtensions + QStringLiteral("broken.safariextz"), "not an archive");
    const QStringList homeBefore = TreeBelow(home.Path());
    SafariProbe extension{FileItem(archive), home.folders};
    ConsoleCapture console;

    // The name falls back to the archive's file name rather than to a bracketed error.
    EXPECT_EQ(extension.GetName(), QStringLiteral("broken.safariextz"));
    EXPECT_EQ(TreeBelow(home.Path()), homeBefore);
    EXPECT_FALSE(extension.ContentsMatchPattern(QStringLiteral("x")));
    // A failed extraction leaves no folder behind, after either call.
    EXPECT_EQ(TreeBelow(home.Path()), homeBefore);
    const QString failed =
        QStringLiteral("Error in CSafariExtension.ExtractExtension: unable to extract contents of "
                       "broken.safariextz");
    EXPECT_EQ(
        console.Lines(),
        (QStringList{failed,
                     QStringLiteral("Error in CSafariExtension.GetName: pExtractedFiles = nil"),
                     failed,
                     QStringLiteral("Error in CSafariExtension.ContentsMatchPattern: "
                                    "pExtractedFiles = nil")}));
}

} // namespace
