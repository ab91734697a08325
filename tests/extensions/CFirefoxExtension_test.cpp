// SPDX-License-Identifier: GPL-3.0-or-later
#include "extensions/CFirefoxExtCollection.h"
#include "platform/Console.h"
#include "support/ArchiveFixtures.h"
#include "support/ExtensionProbes.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

const QString kMozilla = QStringLiteral(
    "Library/Application Support/Mozilla/Extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384}/");
const QString kProfiles = QStringLiteral("Library/Application Support/Firefox/Profiles/");

const QByteArray kRdfWithElement = "<?xml version=\"1.0\"?>\n"
                                   "<RDF xmlns=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"\n"
                                   "     xmlns:em=\"http://www.mozilla.org/2004/em-rdf#\">\n"
                                   "  <!-- a comment before the description -->\n"
                                   "  <Description about=\"urn:mozilla:install-manifest\">\n"
                                   "    <em:id>twittube@yontoo.example</em:id>\n"
                                   "    <em:name>Twit Tube</em:name>\n"
                                   "  </Description>\n"
                                   "</RDF>\n";
const QByteArray kRdfWithAttribute =
    "<?xml version=\"1.0\"?>\n"
    "<RDF:RDF xmlns:RDF=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"\n"
    "         xmlns:em=\"http://www.mozilla.org/2004/em-rdf#\">\n"
    "  <RDF:Description RDF:about=\"urn:mozilla:install-manifest\" em:id=\"a@b\"\n"
    "                   em:name=\"Free Twit Tube\" em:version=\"1.0\"/>\n"
    "</RDF:RDF>\n";
const QByteArray kRdfWithoutName =
    "<RDF xmlns:em=\"http://www.mozilla.org/2004/em-rdf#\"><Other em:id=\"x\"/></RDF>";
const QByteArray kManifestXml =
    "<?xml version=\"1.0\"?>\n<extension>\n  <id>x</id>\n  <shortname>Search Toolbar</shortname>\n"
    "</extension>\n";

// Writes the files into an extension folder at `relative`, or into a ZIP there when `packed`.
QString InstallFirefoxExtension(TestHome& home, const QString& relative,
                                const QList<QPair<QString, QByteArray>>& files, bool packed) {
    const QString folder = packed ? QStringLiteral("../src/") + relative : relative;
    for (const auto& file : files) {
        home.WriteFile(folder + u'/' + file.first, file.second);
    }
    if (!packed) {
        return home.PathOf(relative);
    }
    const QString xpi = home.PathOf(relative);
    QDir().mkpath(QFileInfo(xpi).absolutePath());
    ArchiveFixtures::MakeZip(home.PathOf(folder), xpi);
    return xpi;
}

TEST(FirefoxExtensions, CollectionReadsTheMozillaFolderAndTheFirstDefaultProfile) {
    TestHome home;
    {
        ConsoleCapture console;
        CFirefoxExtCollection none(home.folders);
        EXPECT_EQ(none.GetExtensionCount(), 0);
        EXPECT_TRUE(console.Lines().isEmpty());
    }
    home.WriteFile(kMozilla + QStringLiteral("global@x.xpi"));
    home.WriteFile(kMozilla + QStringLiteral(".DS_STORE"));
    home.WriteFile(kProfiles + QStringLiteral("aaa.dev-edition/extensions/dev.xpi"));
    home.WriteFile(kProfiles + QStringLiteral("b1.DEFAULT/extensions/first.xpi"));
    home.MakeFolder(kProfiles + QStringLiteral("b1.DEFAULT/extensions/folder-ext"));
    home.WriteFile(kProfiles + QStringLiteral("c2.default/extensions/second.xpi"));

    const auto listed = [&home](const SpecialFolders& folders) {
        CFirefoxExtCollection collection(folders);
        QStringList names;
        for (int i = 0; i < collection.GetExtensionCount(); ++i) {
            names << collection.GetExtensionFile(i).NativePath().mid(home.Path().size());
        }
        return names;
    };
    EXPECT_EQ(listed(home.folders),
              (QStringList{u'/' + kMozilla.chopped(1).prepend(QStringLiteral("home/")) +
                               QStringLiteral("/global@x.xpi"),
                           QStringLiteral("/home/") + kProfiles +
                               QStringLiteral("b1.DEFAULT/extensions/first.xpi"),
                           QStringLiteral("/home/") + kProfiles +
                               QStringLiteral("b1.DEFAULT/extensions/folder-ext")}));

    // The first default profile has no extensions folder: later profiles are not looked at.
    QDir(home.PathOf(kProfiles + QStringLiteral("b1.DEFAULT/extensions"))).removeRecursively();
    EXPECT_EQ(listed(home.folders).size(), 1);
    // A profile not ending in ".default" is never used, even alone.
    QDir(home.PathOf(kProfiles + QStringLiteral("b1.DEFAULT"))).removeRecursively();
    QDir(home.PathOf(kProfiles + QStringLiteral("c2.default"))).removeRecursively();
    QDir(home.PathOf(kMozilla)).removeRecursively();
    EXPECT_EQ(listed(home.folders), QStringList());
}

TEST(FirefoxExtensions, NamesFromInstallRdfAndManifestXml) {
    TestHome home;
    const struct {
        const char* label;
        QList<QPair<QString, QByteArray>> files;
        QString expected;
        QStringList console = {};
    } cases[] = {
        {"Description element", {{"install.rdf", kRdfWithElement}}, QStringLiteral("Twit Tube")},
        {"prefixed description attribute",
         {{"install.rdf", kRdfWithAttribute}},
         QStringLiteral("Free Twit Tube")},
        {"neither",
         {{"install.rdf", kRdfWithoutName}},
         QStringLiteral("[name not found in install.rdf]")},
        {"manifest.xml",
         {{"extensionData/manifest.xml", kManifestXml}, {"chrome/x.js", "x"}},
         QStringLiteral("Search Toolbar")},
        {"manifest.xml without shortname",
         {{"extensionData/manifest.xml", "<extension><id>x</id></extension>"}},
         QStringLiteral("[name not found in manifest.xml]")},
        {"empty manifest.xml",
         {{"extensionData/manifest.xml", "<!-- nothing -->"}},
         QStringLiteral("[manifest.xml file appears to be malformed]"),
         {QStringLiteral("Error in CFirefoxExtension.GetNameFromManifestXML: docNode = nil")}},
        {"extensionData without manifest.xml",
         {{"extensionData/other.txt", "x"}},
         QStringLiteral("[not a valid Firefox extension]"),
         {QStringLiteral("Error in CFirefoxExtension.GetNameFromManifestXML: manifestFile = nil")}},
        {"nothing to read",
         {{"chrome.manifest", "x"}},
         QStringLiteral("[not a valid Firefox extension]")},
    };
    int n = 0;
    for (const auto& c : cases) {
        for (bool packed : {false, true}) {
            const QString relative =
                kMozilla + QStringLiteral("ext%1").arg(++n) + (packed ? ".XPI" : "");
            const QString path = InstallFirefoxExtension(home, relative, c.files, packed);
            FirefoxProbe extension(FileItem(path), home.folders);
            ConsoleCapture console;
            EXPECT_EQ(extension.GetName(), c.expected) << c.label << packed;
            EXPECT_EQ(extension.pName, c.expected) << c.label << packed;
            EXPECT_EQ(console.Lines(), c.console) << c.label << packed;
            EXPECT_EQ(extension.Unpacked(), packed) << c.label;
        }
    }
}

TEST(FirefoxExtensions, MalformedInstallRdfGivesABracketedName) {
    TestHome home;
    const struct {
        const char* label;
        QByteArray rdf;
        QString linePrefix;
    } cases[] = {
        {"not XML", "<RDF><Description>",
         QStringLiteral(
             "XmlException raised in in CFirefoxExtension.GetNameFromInstallRDF - Error ")},
        {"em:name without text", "<RDF><Description><em:name/></Description></RDF>",
         QStringLiteral(
             "XmlException raised in in CFirefoxExtension.GetNameFromInstallRDF - Error 0  : ")},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString path = InstallFirefoxExtension(
            home, kMozilla + QStringLiteral("bad%1").arg(++n), {{"install.rdf", c.rdf}}, false);
        FirefoxProbe extension(FileItem(path), home.folders);
        ConsoleCapture console;
        const QString name = extension.GetName();
        ASSERT_EQ(console.Lines().size(), 1) << c.label;
        EXPECT_TRUE(console.Lines().first().startsWith(c.linePrefix))
            << console.Lines().first().toStdString();
        EXPECT_EQ(name, u'[' + console.Lines().first() + u']');
        EXPECT_EQ(extension.pName, name);
    }
}

TEST(FirefoxExtensions, FilesThatAreNotExtensions) {
    TestHome home;
    ToolRecorder tools(home);
    tools.Record(QStringLiteral("unzip"));
    const QString zip = home.WriteFile(kMozilla + QStringLiteral("archive.zip"), "PK");
    FirefoxProbe notXpi(FileItem(zip), home.folders);
    EXPECT_EQ(notXpi.GetName(), QStringLiteral("[not a valid Firefox extension]"));
    EXPECT_EQ(notXpi.pName, QString());
    EXPECT_EQ(tools.Count(QStringLiteral("unzip")), 0);

    const QString broken = home.WriteFile(kMozilla + QStringLiteral("broken.xpi"), "not a zip");
    FirefoxProbe unreadable(FileItem(broken), home.folders);
    ConsoleCapture console;
    const QStringList expectedLines = {
        QStringLiteral("Error in CFirefoxExtension.ExtractExtension: unable to extract contents of "
                       "broken.xpi"),
        QStringLiteral("Error in CFirefoxExtension.GetName: pExtractedFiles = nil")};
    for (int attempt = 1; attempt <= 2; ++attempt) {
        EXPECT_EQ(unreadable.GetName(),
                  QStringLiteral("[Error in CFirefoxExtension.GetName: pExtractedFiles = nil]"));
        EXPECT_EQ(tools.Count(QStringLiteral("unzip")), 0) << attempt;
    }
    EXPECT_EQ(console.Lines(), expectedLines + expectedLines);
    console.Clear();
    EXPECT_FALSE(unreadable.ContentsMatchPattern(QStringLiteral("x")));
    EXPECT_EQ(
        console.Lines().last(),
        QStringLiteral("Error in CFirefoxExtension.ContentsMatchPattern: pExtractedFiles = nil"));
}

TEST(FirefoxExtensions, ContentsOfFoldersAndPackedFilesAreSearched) {
    TestHome home;
    ToolRecorder tools(home);
    tools.Record(QStringLiteral("unzip"));
    const QList<QPair<QString, QByteArray>> files = {
        {"install.rdf", kRdfWithElement}, {"content/overlay.js", "var TwitTubeAdsProxyEngine;"}};
    const QString folder = InstallFirefoxExtension(home, kMozilla + "folder-ext", files, false);
    const QString xpi = InstallFirefoxExtension(home, kMozilla + "packed.xpi", files, true);

    FirefoxProbe unpacked(FileItem(folder), home.folders);
    EXPECT_TRUE(unpacked.MatchesSignature(QString(), QStringLiteral("adsproxyengine")));
    EXPECT_FALSE(unpacked.Unpacked());

    auto packed = std::make_unique<FirefoxProbe>(FileItem(xpi), home.folders);
    EXPECT_TRUE(packed->MatchesSignature(QStringLiteral("twit"), QStringLiteral("AdsProxyEngine")));
    EXPECT_FALSE(packed->ContentsMatchPattern(QStringLiteral("OfferController")));
    // Read in memory: no unpacker, nothing on disk.
    EXPECT_EQ(tools.Count(QStringLiteral("unzip")), 0);
    EXPECT_TRUE(packed->Unpacked());
    EXPECT_EQ(home.folders.temporaryItems.Count(), 0);
}

} // namespace
