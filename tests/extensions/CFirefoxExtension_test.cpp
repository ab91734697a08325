// SPDX-License-Identifier: GPL-3.0-or-later
#include "extensions/CFirefoxExtCollection.h"
#include "extensions/FirefoxAddonNames.h"
#include "extensions/FirefoxProfiles.h"
#include "platform/Console.h"
#include "support/ArchiveFixtures.h"
#include "support/BrowserPlaces.h"
#include "support/ExtensionProbes.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// The folder for extensions that every profile shares, relative to the test home. The trailing
// slash lets file names be appended directly.
const QString kMozilla = QStringLiteral(
    "Library/Application Support/Mozilla/Extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384}/");
// Profile folders sit directly below this path, and each holds its own extensions folder.
const QString kProfiles = QStringLiteral("Library/Application Support/Firefox/Profiles/");

// The name is an em:name child element of Description. A comment node comes before Description, so
// the name has to be found past a node that is not an element. The expected name is "Twit Tube".
const QByteArray kRdfWithElement = "<?xml version=\"1.0\"?>\n"
                                   "<RDF xmlns=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"\n"
                                   "     xmlns:em=\"http://www.mozilla.org/2004/em-rdf#\">\n"
                                   "  <!-- a comment before the description -->\n"
                                   "  <Description about=\"urn:mozilla:install-manifest\">\n"
                                   "    <em:id>twittube@yontoo.example</em:id>\n"
                                   "    <em:name>Twit Tube</em:name>\n"
                                   "  </Description>\n"
                                   "</RDF>\n";
// Every element carries the RDF prefix, and the name is an em:name attribute of the self-closed
// Description. The expected name is "Free Twit Tube".
const QByteArray kRdfWithAttribute =
    "<?xml version=\"1.0\"?>\n"
    "<RDF:RDF xmlns:RDF=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"\n"
    "         xmlns:em=\"http://www.mozilla.org/2004/em-rdf#\">\n"
    "  <RDF:Description RDF:about=\"urn:mozilla:install-manifest\" em:id=\"a@b\"\n"
    "                   em:name=\"Free Twit Tube\" em:version=\"1.0\"/>\n"
    "</RDF:RDF>\n";
// Has no Description at all, so no name can be found and the result is "[name not found in
// install.rdf]".
const QByteArray kRdfWithoutName =
    "<RDF xmlns:em=\"http://www.mozilla.org/2004/em-rdf#\"><Other em:id=\"x\"/></RDF>";
// The form read from extensionData/manifest.xml, where the name lives in shortname rather than in
// install.rdf.
const QByteArray kManifestXml =
    "<?xml version=\"1.0\"?>\n<extension>\n  <id>x</id>\n  <shortname>Search Toolbar</shortname>\n"
    "</extension>\n";

// Writes the files into an extension folder at `relative`, or into a ZIP there when `packed`.
QString InstallFirefoxExtension(TestHome& home, const QString& relative,
                                const QList<QPair<QString, QByteArray>>& files, bool packed) {
    // A packed extension's files are staged under ../src/, outside the home, so only the finished
    // ZIP lands in the home. For example, relative ".../ext2.XPI" stages
    // ".../ext2.XPI/install.rdf" under ../src/ and zips that folder to home/.../ext2.XPI.
    const QString folder = packed ? QStringLiteral("../src/") + relative : relative;
    for (const auto& file : files) {
        home.WriteFile(folder + u'/' + file.first, file.second);
    }
    if (!packed) {
        return home.PathOf(relative);
    }
    const QString xpi = home.PathOf(relative);
    // The archive's parent folder may not exist yet, because nothing else was written inside the
    // home.
    QDir().mkpath(QFileInfo(xpi).absolutePath());
    ArchiveFixtures::MakeZip(home.PathOf(folder), xpi);
    return xpi;
}

// The order expected is: the shared Mozilla folder, then the first default profile, then every
// other profile in folder order.
TEST(FirefoxExtensions, CollectionReadsTheMozillaFolderTheFirstDefaultProfileThenTheOthers) {
    TestHome home;
    {
        ConsoleCapture console;
        CFirefoxExtCollection none(home.folders);
        EXPECT_EQ(none.GetExtensionCount(), 0);
        EXPECT_TRUE(console.Lines().isEmpty());
    }
    home.WriteFile(kMozilla + QStringLiteral("global@x.xpi"));
    // The expected lists never contain this hidden file, so it must not count as an extension.
    home.WriteFile(kMozilla + QStringLiteral(".DS_STORE"));
    // The folder names sort as aaa, b1, c2. b1.DEFAULT is upper case, yet it is still treated as
    // the default profile and moved ahead of aaa. c2.default is also a default profile, but it
    // keeps its folder-order place after aaa.
    home.WriteFile(kProfiles + QStringLiteral("aaa.dev-edition/extensions/dev.xpi"));
    home.WriteFile(kProfiles + QStringLiteral("b1.DEFAULT/extensions/first.xpi"));
    // A folder inside extensions is listed as an extension too, after first.xpi.
    home.MakeFolder(kProfiles + QStringLiteral("b1.DEFAULT/extensions/folder-ext"));
    home.WriteFile(kProfiles + QStringLiteral("c2.default/extensions/second.xpi"));

    // Builds a new collection on every call, so each call sees the disk as it is now. Cutting off
    // home.Path() leaves paths that begin at "/home/", the folder that PathOf resolves against.
    const auto listed = [&home](const SpecialFolders& folders) {
        CFirefoxExtCollection collection(folders);
        QStringList names;
        for (int i = 0; i < collection.GetExtensionCount(); ++i) {
            names << collection.GetExtensionFile(i).NativePath().mid(home.Path().size());
        }
        return names;
    };
    const QString global = u'/' + kMozilla.chopped(1).prepend(QStringLiteral("home/")) +
                           QStringLiteral("/global@x.xpi");
    const QString first =
        QStringLiteral("/home/") + kProfiles + QStringLiteral("b1.DEFAULT/extensions/first.xpi");
    const QString folderExt =
        QStringLiteral("/home/") + kProfiles + QStringLiteral("b1.DEFAULT/extensions/folder-ext");
    const QString dev =
        QStringLiteral("/home/") + kProfiles + QStringLiteral("aaa.dev-edition/extensions/dev.xpi");
    const QString second =
        QStringLiteral("/home/") + kProfiles + QStringLiteral("c2.default/extensions/second.xpi");
    // The first default profile keeps its place; every other profile follows in folder order.
    EXPECT_EQ(listed(home.folders), (QStringList{global, first, folderExt, dev, second}));

    // Without an extensions folder in the first default profile, the others are still read.
    QDir(home.PathOf(kProfiles + QStringLiteral("b1.DEFAULT/extensions"))).removeRecursively();
    // Only the extensions folder of b1.DEFAULT is gone. Its two entries drop out, and dev and
    // second keep their order.
    EXPECT_EQ(listed(home.folders), (QStringList{global, dev, second}));
    // A profile of any name is read, even alone.
    QDir(home.PathOf(kProfiles + QStringLiteral("b1.DEFAULT"))).removeRecursively();
    // With no default profile and no shared folder left, the dev-edition profile is still read on
    // its own.
    QDir(home.PathOf(kProfiles + QStringLiteral("c2.default"))).removeRecursively();
    QDir(home.PathOf(kMozilla)).removeRecursively();
    EXPECT_EQ(listed(home.folders), QStringList{dev});
}

// Profiles listed in profiles.ini come first, in that file's order. Folders under Profiles that
// the file does not name follow, and no folder appears twice.
TEST(FirefoxExtensions, ProfilesComeFromProfilesIniThenTheUnlistedFoldersEachOnce) {
    TestHome home;
    // The expected list below depends on the profiles.ini and profile folders that Plant writes.
    BrowserPlaces::Plant(home);
    const QString firefox = home.PathOf(BrowserPlaces::kFirefox);
    // Cleaned, so the comparison does not depend on "." or ".." segments in the planted path.
    const QString absolute = QDir::cleanPath(home.PathOf(BrowserPlaces::kAbsoluteProfile));
    QStringList profiles;
    for (const FileItem& profile : FirefoxProfiles::List(home.folders)) {
        profiles << profile.NativePath();
    }
    // r7.default-release is both in profiles.ini and under Profiles: it comes once, in the place
    // profiles.ini gives it.
    EXPECT_EQ(profiles,
              (QStringList{absolute, firefox + QStringLiteral("Profiles/r7.default-release"),
                           firefox + QStringLiteral("Profiles/q0.default"),
                           firefox + QStringLiteral("Profiles/zz9.unlisted")}));

    // How profiles.ini places a path: relative unless IsRelative says 0, absolute on the scanned
    // disk, which may be mounted elsewhere.
    const SpecialFolders onDisk =
        home.folders.WithSystemRoot(home.PathOf(QStringLiteral("../disk")));
    // Profile0 is relative and is joined to /F. Profile1 is absolute and lands under the disk
    // root. Profile2 has no IsRelative and an absolute path, and it also lands under the disk
    // root. Profile3 is cleaned from /F/c/../d to /F/d. Profile4 has no Path and is skipped, and
    // the Install1 section names no profile.
    const QByteArray ini = "[Profile0]\nPath=Profiles/a.b\nIsRelative=1\n"
                           "[Profile1]\nIsRelative=0\nPath=/Users/ann/p\n"
                           "[Profile2]\nPath=/Users/ann/q\n"
                           "[Profile3]\nPath=c/../d\n"
                           "[Profile4]\nName=no path\n"
                           "[Install1]\nDefault=Profiles/x\n";
    QStringList placed;
    // /F is the Firefox folder that relative paths are joined to. onDisk makes absolute paths
    // resolve under ../disk.
    for (const FileItem& profile :
         FirefoxProfiles::FromProfilesIni(ini, FileItem(QStringLiteral("/F")), onDisk)) {
        placed << profile.NativePath();
    }
    const QString disk = QDir::cleanPath(home.PathOf(QStringLiteral("../disk")));
    EXPECT_EQ(placed,
              (QStringList{QStringLiteral("/F/Profiles/a.b"), disk + QStringLiteral("/Users/ann/p"),
                           disk + QStringLiteral("/Users/ann/q"), QStringLiteral("/F/d")}));
}

// Three of the four profiles lead outside the home. They do so through an absolute path, a
// relative path that climbs out, and a symbolic link, and each is dropped.
TEST(FirefoxExtensions, AProfileIsReadOnlyWhereItReallyLiesInsideTheHome) {
    TestHome home;
    // Equals PathOf("../outside"). Profile1's "../../../outside", starting from
    // home/.mozilla/firefox, resolves to this same folder.
    const QString outside = home.Path() + QStringLiteral("/outside");
    home.WriteFile(QStringLiteral("../outside/prefs.js"));
    const QString firefox = home.PathOf(QStringLiteral(".mozilla/firefox/"));
    QDir().mkpath(firefox);
    // profiles.ini names the place outside absolutely and by climbing, and a link leads there.
    home.WriteFile(QStringLiteral(".mozilla/firefox/profiles.ini"),
                   "[Profile0]\nIsRelative=0\nPath=" + outside.toUtf8() +
                       "\n[Profile1]\nIsRelative=1\nPath=../../../outside\n"
                       "[Profile2]\nIsRelative=1\nPath=in.default-esr\n");
    // Asserted, because without the link the test would prove nothing about links that lead out of
    // the home.
    ASSERT_TRUE(QFile::link(outside, firefox + QStringLiteral("linked.default")));
    home.WriteFile(QStringLiteral(".mozilla/firefox/in.default-esr/prefs.js"));
    QStringList profiles;
    for (const FileItem& profile : FirefoxProfiles::List(home.folders)) {
        profiles << profile.NativePath();
    }
    // Only in.default-esr, which truly lies inside the home, is listed. The link named
    // linked.default, found by scanning the folder, is dropped like the others.
    EXPECT_EQ(profiles, QStringList{firefox + QStringLiteral("in.default-esr")});
}

// Each case traces where a WebExtension's name and id come from. The order is: the manifest's
// name, a __MSG_ key resolved through _locales, the profile's extensions.json record, and finally
// the name as written.
TEST(FirefoxExtensions, WebExtensionsAreNamedByTheirManifestsLocalesOrTheProfilesRecord) {
    TestHome home;
    BrowserPlaces::Plant(home);
    const QString firefox = home.PathOf(BrowserPlaces::kFirefox);
    // Builds a FirefoxAddonNames for a profile folder. The extension consults it when no locale
    // yields a name.
    const auto recordOf = [](const QString& profile) {
        return std::make_shared<FirefoxAddonNames>(FileItem(profile));
    };
    const QString absolute = QDir::cleanPath(home.PathOf(BrowserPlaces::kAbsoluteProfile));
    // Each row gives the extension entry, the profile whose record is passed (empty for none), and
    // the name and id expected.
    const struct {
        const char* label;
        QString entry;
        QString profile;
        QString name;
        QString id;
    } cases[] = {
        {"__MSG_ name from the default locale, id from browser_specific_settings",
         firefox + QStringLiteral("Profiles/r7.default-release/extensions/shopper@deals.xpi"),
         firefox + QStringLiteral("Profiles/r7.default-release"), QStringLiteral("Deal Finder Pro"),
         QStringLiteral("shopper@deals.example")},
        {"name only in en, id from applications, a folder",
         firefox + QStringLiteral("Profiles/zz9.unlisted/extensions/coupon-folder"),
         firefox + QStringLiteral("Profiles/zz9.unlisted"), QStringLiteral("Coupon Buddy"),
         QStringLiteral("coupon@buddy.example")},
        {"no locale names it: extensions.json by the file's id",
         absolute + QStringLiteral("/extensions/{5b1e-77aa}.xpi"), absolute,
         QStringLiteral("Search Helper Plus"), QStringLiteral("{5b1e-77aa}")},
        {"the same without a record of the profile: the name as written",
         absolute + QStringLiteral("/extensions/{5b1e-77aa}.xpi"), QString(),
         QStringLiteral("__MSG_appName__"), QStringLiteral("{5b1e-77aa}")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ConsoleCapture console;
        // An empty profile passes nullptr. This exercises the path where an unresolved __MSG_ name
        // stays exactly as written.
        CFirefoxExtension extension(FileItem(c.entry), home.folders,
                                    c.profile.isEmpty() ? nullptr : recordOf(c.profile));
        EXPECT_EQ(extension.GetName(), c.name);
        EXPECT_EQ(extension.GetAddonId(), c.id);
        EXPECT_EQ(extension.GetBrowser(), QStringLiteral("Firefox"));
        // None of these successful reads may print anything. The captured lines are joined into
        // the failure message to show what was printed.
        EXPECT_TRUE(console.Lines().isEmpty()) << console.Lines().join(u'\n').toStdString();
    }

    // A plain name; a manifest that is not JSON falls back to the profile's record, then to
    // "[not a valid Firefox extension]"; a locale that climbs out of _locales names nothing.
    // Where the climbing locale below would lead.
    home.WriteFile(QStringLiteral("addons/climbing locale/a/secret/messages.json"),
                   R"({"n": {"message": "Read From Outside"}})");
    // Each row gives a manifest.json and the name expected. From addons/<label>/a/b/c/_locales,
    // the locale "../../../secret" would resolve to addons/climbing locale/a/secret/messages.json,
    // written above. The expected "__MSG_n__" shows that this file is not read.
    const struct {
        const char* label;
        QByteArray manifest;
        QString name;
        // Only the manifest that is not JSON is expected to print exactly one console line.
        bool consoleLine;
    } manifests[] = {
        {"plain", R"({"name": "Plain Name"})", QStringLiteral("Plain Name"), false},
        {"broken", "{not json", QStringLiteral("[not a valid Firefox extension]"), true},
        {"no name", R"({"version": "1"})", QStringLiteral("[not a valid Firefox extension]"),
         false},
        {"climbing locale", R"({"name": "__MSG_n__", "default_locale": "../../../secret"})",
         QStringLiteral("__MSG_n__"), false},
    };
    for (const auto& m : manifests) {
        SCOPED_TRACE(m.label);
        // Each case gets its own folder, named after its label, so the manifests do not overwrite
        // one another.
        const QString folder =
            home.PathOf(QStringLiteral("addons/%1/a/b/c").arg(QString::fromUtf8(m.label)));
        home.WriteFile(
            QStringLiteral("addons/%1/a/b/c/manifest.json").arg(QString::fromUtf8(m.label)),
            m.manifest);
        // Each folder also gets an empty _locales/fr folder, which holds no messages.
        home.MakeFolder(
            QStringLiteral("addons/%1/a/b/c/_locales/fr").arg(QString::fromUtf8(m.label)));
        ConsoleCapture console;
        // No profile record is passed, so a broken or nameless manifest falls through to the
        // generic bracketed name.
        CFirefoxExtension extension(FileItem(folder), home.folders);
        EXPECT_EQ(extension.GetName(), m.name);
        EXPECT_EQ(console.Lines().size(), m.consoleLine ? 1 : 0)
            << console.Lines().join(u'\n').toStdString();
    }
    // extensions.json names an add-on whose manifest is broken.
    home.WriteFile(QStringLiteral("p/extensions/broken@x/manifest.json"), "{");
    // The record's id matches the folder name broken@x. Its defaultLocale.name is used when the
    // manifest cannot be parsed.
    home.WriteFile(QStringLiteral("p/extensions.json"),
                   R"({"addons": [{"id": "broken@x", "defaultLocale": {"name": "Recorded"}}]})");
    ConsoleCapture console;
    CFirefoxExtension recorded(FileItem(home.PathOf(QStringLiteral("p/extensions/broken@x"))),
                               home.folders, recordOf(home.PathOf(QStringLiteral("p"))));
    EXPECT_EQ(recorded.GetName(), QStringLiteral("Recorded"));
}

// Each case is installed twice: once as a folder and once as a packed .XPI. Both forms must give
// the same name, cache it in pName and print the same console lines.
TEST(FirefoxExtensions, NamesFromInstallRdfAndManifestXml) {
    TestHome home;
    const struct {
        const char* label;
        QList<QPair<QString, QByteArray>> files;
        QString expected;
        // Defaults to no console lines. Only the two cases that report an error override it.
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
    // Numbers every install, so each case and form gets its own path. For example, the first case
    // makes ext1 as a folder and ext2.XPI packed.
    int n = 0;
    for (const auto& c : cases) {
        for (bool packed : {false, true}) {
            const QString relative =
                kMozilla + QStringLiteral("ext%1").arg(++n) + (packed ? ".XPI" : "");
            const QString path = InstallFirefoxExtension(home, relative, c.files, packed);
            FirefoxProbe extension(FileItem(path), home.folders);
            // Capture starts after construction, so only what GetName prints is compared.
            ConsoleCapture console;
            EXPECT_EQ(extension.GetName(), c.expected) << c.label << packed;
            // pName holds the same text as the returned name, bracketed fallbacks included, so
            // each of these results is cached.
            EXPECT_EQ(extension.pName, c.expected) << c.label << packed;
            EXPECT_EQ(console.Lines(), c.console) << c.label << packed;
            // A folder is never unpacked. Only the packed form reports Unpacked.
            EXPECT_EQ(extension.Unpacked(), packed) << c.label;
        }
    }
}

// When install.rdf cannot be parsed, the printed error line becomes the name, wrapped in brackets,
// and is cached.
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
        // Installed as folders only. Each case gets its own path, bad1 and bad2.
        const QString path = InstallFirefoxExtension(
            home, kMozilla + QStringLiteral("bad%1").arg(++n), {{"install.rdf", c.rdf}}, false);
        FirefoxProbe extension(FileItem(path), home.folders);
        ConsoleCapture console;
        const QString name = extension.GetName();
        // Exactly one line is printed per failure. The test reads it back to build the expected
        // name.
        ASSERT_EQ(console.Lines().size(), 1) << c.label;
        EXPECT_TRUE(console.Lines().first().startsWith(c.linePrefix))
            << console.Lines().first().toStdString();
        // The name is the printed line with '[' before it and ']' after it.
        EXPECT_EQ(name, u'[' + console.Lines().first() + u']');
        EXPECT_EQ(extension.pName, name);
    }
}

// Neither file is a readable extension. Both checks confirm that no external unzip tool is ever
// started.
TEST(FirefoxExtensions, FilesThatAreNotExtensions) {
    TestHome home;
    ToolRecorder tools(home);
    // Counts starts of a tool named unzip, so the test can require that there are none.
    tools.Record(QStringLiteral("unzip"));
    const QString zip = home.WriteFile(kMozilla + QStringLiteral("archive.zip"), "PK");
    FirefoxProbe notXpi(FileItem(zip), home.folders);
    EXPECT_EQ(notXpi.GetName(), QStringLiteral("[not a valid Firefox extension]"));
    // A .zip file is not treated as an extension at all. The fallback name is returned but not
    // cached in pName.
    EXPECT_EQ(notXpi.pName, QString());
    EXPECT_EQ(tools.Count(QStringLiteral("unzip")), 0);

    const QString broken = home.WriteFile(kMozilla + QStringLiteral("broken.xpi"), "not a zip");
    FirefoxProbe unreadable(FileItem(broken), home.folders);
    ConsoleCapture console;
    const QStringList expectedLines = {
        QStringLiteral("Error in CFirefoxExtension.ExtractExtension: unable to extract contents of "
                       "broken.xpi"),
        QStringLiteral("Error in CFirefoxExtension.GetName: pExtractedFiles = nil")};
    // Each GetName retries the extraction and prints both lines again, as expectedLines +
    // expectedLines shows. A failed extraction is not remembered between calls.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        EXPECT_EQ(unreadable.GetName(),
                  QStringLiteral("[Error in CFirefoxExtension.GetName: pExtractedFiles = nil]"));
        EXPECT_EQ(tools.Count(QStringLiteral("unzip")), 0) << attempt;
    }
    EXPECT_EQ(console.Lines(), expectedLines + expectedLines);
    // Cleared, so only what ContentsMatchPattern prints is examined.
    console.Clear();
    EXPECT_FALSE(unreadable.ContentsMatchPattern(QStringLiteral("x")));
    // Only the last line is pinned, because the retried extraction may print its own failure
    // first.
    EXPECT_EQ(
        console.Lines().last(),
        QStringLiteral("Error in CFirefoxExtension.ContentsMatchPattern: pExtractedFiles = nil"));
}

// Matching covers a folder read in place and a packed .xpi read in memory. The home tree must be
// byte-for-byte the same afterwards.
TEST(FirefoxExtensions, ContentsOfFoldersAndPackedFilesAreSearched) {
    TestHome home;
    ToolRecorder tools(home);
    tools.Record(QStringLiteral("unzip"));
    const QList<QPair<QString, QByteArray>> files = {
        {"install.rdf", kRdfWithElement}, {"content/overlay.js", "var TwitTubeAdsProxyEngine;"}};
    const QString folder = InstallFirefoxExtension(home, kMozilla + "folder-ext", files, false);
    const QString xpi = InstallFirefoxExtension(home, kMozilla + "packed.xpi", files, true);
    // Taken after installing, so any file an unpacker writes later would show up as a difference.
    const QStringList homeBefore = TreeBelow(home.Path());

    FirefoxProbe unpacked(FileItem(folder), home.folders);
    // The lower-case pattern matches "TwitTubeAdsProxyEngine" in overlay.js, so content matching
    // ignores case.
    EXPECT_TRUE(unpacked.MatchesSignature(QString(), QStringLiteral("adsproxyengine")));
    EXPECT_FALSE(unpacked.Unpacked());

    auto packed = std::make_unique<FirefoxProbe>(FileItem(xpi), home.folders);
    // "twit" matches the name "Twit Tube", read from install.rdf inside the ZIP, again ignoring
    // case.
    EXPECT_TRUE(packed->MatchesSignature(QStringLiteral("twit"), QStringLiteral("AdsProxyEngine")));
    // A pattern absent from every file gives false, even though the archive was read.
    EXPECT_FALSE(packed->ContentsMatchPattern(QStringLiteral("OfferController")));
    // Read in memory: no unpacker, nothing on disk.
    EXPECT_EQ(tools.Count(QStringLiteral("unzip")), 0);
    EXPECT_TRUE(packed->Unpacked());
    EXPECT_EQ(TreeBelow(home.Path()), homeBefore);
}

} // namespace
