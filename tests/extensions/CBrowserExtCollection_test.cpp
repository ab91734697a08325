// SPDX-License-Identifier: GPL-3.0-or-later
#include "extensions/CFirefoxExtCollection.h"
#include "extensions/CSafariExtCollection.h"
#include "platform/ShellQuote.h"
#include "removal/CAdwareRemovalAction.h"
#include "scanner/CAdwareDetectionGroup.h"
#include "support/ArchiveFixtures.h"
#include "support/BrowserPlaces.h"
#include "support/ChromiumFamilyHome.h"
#include "support/ExtensionProbes.h"
#include "support/ScannerHarness.h"

#include <QDir>
#include <QMap>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Chrome's data folder relative to the test home; it ends in a slash so profile and extension
// paths can be appended to it directly.
const QString kChrome = QStringLiteral("Library/Application Support/Google/Chrome/");
// One Firefox profile's extensions folder, relative to the home; both the fixture and the
// command-line check append file names to it, so it keeps its trailing slash.
const QString kProfile =
    QStringLiteral("Library/Application Support/Firefox/Profiles/q1w2e3r4.default/extensions/");

// Each family's findings, as the detection window would list them.
QMap<QString, QStringList> FindingsByFamily(const ScanResult& scan) {
    // Keyed by family name; QMap equality compares keys and values, so the order in which families
    // appear in the scan does not matter, but the order of entries within one family does.
    QMap<QString, QStringList> findings;
    for (const auto& group : scan.groups) {
        for (int i = 0; i < group->AdwareCount(); ++i) {
            // Entries go into the list under the group's name rather than replacing it, so a
            // family reported more than once keeps every entry, in scan order; Genieo below lists
            // the same archive twice this way.
            findings[group->AdwareName()] << group->Adware(i)->Description();
        }
    }
    return findings;
}

// A home with adware and ordinary extensions of all three browsers, packed and unpacked.
class ExtensionScan : public ::testing::Test {
protected:
    // Paths starting with "../" are written beside the home rather than in it, so the folders used
    // to build archives are not themselves browser extensions in the home.
    ExtensionScan() {
        TestHome& home = harness.home;
        // Safari: a Genieo archive and an ordinary one.
        for (const auto& [archive, identifier, name] :
             {std::tuple{"Genieo.safariextz", "com.genieo.safari", "Genieo"},
              std::tuple{"Reader.safariextz", "com.example.reader", "Reader"}}) {
            // Each archive gets its own source folder, with a bundle of the same name inside, so
            // the two archives differ only in identifier, display name and file name.
            const QString bundle = QStringLiteral("../src/%1/Ext.safariextension/").arg(archive);
            // The plist template carries the identifier com.example.safari; replacing it gives
            // com.genieo.safari for the first archive, which Genieo's extContent item matches, and
            // com.example.reader for the second, which matches nothing.
            QByteArray plist = ArchiveFixtures::InfoPlistXml(QString::fromUtf8(name));
            plist.replace("com.example.safari", identifier);
            home.WriteFile(bundle + QStringLiteral("Info.plist"), plist);
            // Both bundles carry the same script, so Genieo's havingContent condition holds for
            // either archive; only the name pattern ^genieo$ separates them.
            home.WriteFile(bundle + QStringLiteral("main.js"),
                           "trackAnalyticsEvent(\"execution\",\"JsRun\");");
            home.MakeFolder(QStringLiteral("Library/Safari/Extensions"));
            // The archive is written into the Safari Extensions folder made just above, under the
            // same file name as its source folder.
            ArchiveFixtures::MakeXar(home.PathOf(QStringLiteral("../src/%1").arg(archive)),
                                     QStringLiteral("Ext.safariextension"),
                                     home.PathOf(QStringLiteral("Library/Safari/Extensions/") +
                                                 QString::fromUtf8(archive)));
        }
        // Only the Genieo archive's path is kept; the test rebuilds the Reader archive's path
        // where it checks it.
        safari = home.PathOf(QStringLiteral("Library/Safari/Extensions/Genieo.safariextz"));

        // Chrome: a profile extension named through its English messages, and an external JSON
        // naming a packed file of the current layout that carries InstallCore's script.
        const QString id =
            kChrome + QStringLiteral("Default/Extensions/abcdefghijklmnopabcdefghijklmnop/");
        // The manifest gives its name as a message key, so the scanner must resolve
        // __MSG_appName__ through the English messages to "Free Twit Tube" before Yontoo's "Twit
        // ?Tube" can match.
        home.WriteFile(id + QStringLiteral("3.1_0/manifest.json"),
                       "{\"name\": \"__MSG_appName__\"}");
        home.WriteFile(id + QStringLiteral("3.1_0/_locales/en/messages.json"),
                       "{\"appName\": {\"message\": \"Free Twit Tube\"}}");
        // chopped(1) drops the trailing slash, so the expected path is the extension's id folder,
        // not its 3.1_0 version folder.
        chromeByName = home.PathOf(id).chopped(1);
        // An extension whose name and files match no signature; it must be absent from the
        // findings.
        home.WriteFile(kChrome + QStringLiteral("Default/Extensions/ordinary/1.0/manifest.json"),
                       "{\"name\": \"Ordinary\"}");
        home.WriteFile(QStringLiteral("../src/ic/manifest.json"), "{\"name\": \"Search Tool\"}");
        // InstallCore's marker is only in this script, so InstallCore can be found only by
        // searching inside the packed file.
        home.WriteFile(QStringLiteral("../src/ic/bg.js"), "var ICJavaScriptEnvironmentInfo;");
        ArchiveFixtures::MakeZip(home.PathOf(QStringLiteral("../src/ic")),
                                 home.PathOf(QStringLiteral("../src/ic.zip")));
        // The packed file lies outside the home; the scanner reaches it only through the external
        // JSON that names it.
        crx = home.PathOf(QStringLiteral("../packed/hinehnlkkmckjblijjpbpamhljokoohh.crx"));
        QDir().mkpath(QFileInfo(crx).absolutePath());
        ArchiveFixtures::MakeCrx3(home.PathOf(QStringLiteral("../src/ic.zip")), crx, 300);
        // The JSON holds the cleaned path of the packed file, and the expected InstallCore entry
        // pairs the JSON with QDir::cleanPath(crx), so both must be written the same way to
        // compare equal.
        chromeByContent = home.WriteFile(
            kChrome + QStringLiteral("External Extensions/hinehnlkkmckjblijjpbpamhljokoohh.json"),
            "{\"external_crx\": \"" + QDir::cleanPath(crx).toUtf8() + "\"}");

        // Firefox: Twit Tube packed, an unpacked extension carrying Pirrit's proxy engine.
        home.WriteFile(QStringLiteral("../src/tt/install.rdf"),
                       "<RDF><Description><em:name>Twit Tube</em:name></Description></RDF>");
        // The profile folder must exist before the xpi is zipped into it.
        home.MakeFolder(kProfile);
        ArchiveFixtures::MakeZip(home.PathOf(QStringLiteral("../src/tt")),
                                 home.PathOf(kProfile + QStringLiteral("tt@example.xpi")));
        // Twit Tube's name is an em:name element inside install.rdf, read from within the xpi.
        firefoxByName = home.PathOf(kProfile + QStringLiteral("tt@example.xpi"));
        // This manifest gives its name as an attribute; the extension is found by content instead:
        // "AdsProxyEngine" in engine.js against Pirrit's "adsproxyengine", which only matches if
        // content search ignores case.
        home.WriteFile(kProfile + QStringLiteral("proxy@example/install.rdf"),
                       "<RDF><RDF:Description em:name=\"Proxy\"/></RDF>");
        home.WriteFile(kProfile + QStringLiteral("proxy@example/lib/engine.js"),
                       "AdsProxyEngine.start();");
        // An unpacked extension is reported as its folder, not as a file inside it.
        firefoxByContent = home.PathOf(kProfile + QStringLiteral("proxy@example"));
    }

    // Owns the test home and the scanner; the constructor fills the paths below before each test
    // body runs.
    ScannerHarness harness;
    // Absolute paths of the planted items, from which the expected findings are built.
    QString safari, chromeByName, chromeByContent, crx, firefoxByName, firefoxByContent;
};

TEST_F(ExtensionScan, FindsExtensionsOfAllBrowsersByNameAndByContent) {
    // Reader has a name item that matches its archive and a content item that matches nothing, to
    // show the two items are tested separately.
    harness.WriteSignatures(R"(<signatures version="2">
  <adware name="Genieo">
    <item type="extContent">com\.genieo\.safari</item>
    <item type="extName" havingContent="trackAnalyticsEvent">^genieo$</item>
  </adware>
  <adware name="InstallCore"><item type="extContent">ICJavaScriptEnvironmentInfo</item></adware>
  <adware name="Yontoo"><item type="extName">Twit ?Tube</item></adware>
  <adware name="Pirrit"><item type="extContent">adsproxyengine</item></adware>
  <adware name="Reader"><item type="extName">Reader</item><item type="extContent">nowhere-at-all</item></adware>
</signatures>)");
    // The scanner is made after the signatures are written, so it reads them.
    ExposedScanner& scanner = harness.Make();
    // Only the application's own folder (the scan log, the lock) may change in the home.
    const QString ownFolder = harness.AppFolder().mid(harness.home.Path().size());
    const auto homeBesideOwnFolder = [&] {
        QStringList paths = TreeBelow(harness.home.Path());
        paths.removeIf([&](const QString& path) { return path.startsWith(ownFolder); });
        return paths;
    };
    // Taken before the scan, so any file the scan unpacks or leaves in the home shows as a
    // difference.
    const QStringList homeBefore = homeBesideOwnFolder();
    const ScanResult scan = scanner.Scan();

    // Yontoo's Chrome and Firefox extensions form one entry joined by " , ", as do InstallCore's
    // JSON and its packed file.
    const QMap<QString, QStringList> expected = {
        {QStringLiteral("Genieo"), {safari, safari}},
        // An external entry is shown with the packed file it names, which goes with it.
        {QStringLiteral("InstallCore"),
         {chromeByContent + QStringLiteral(" , ") + QDir::cleanPath(crx)}},
        {QStringLiteral("Yontoo"), {chromeByName + QStringLiteral(" , ") + firefoxByName}},
        {QStringLiteral("Pirrit"), {firefoxByContent}},
    };
    // A name item finds an ordinary extension by its name alone; the content item finds nothing.
    QMap<QString, QStringList> found = FindingsByFamily(scan);
    // take removes Reader from the map, so the rest can be compared whole with the expected map.
    EXPECT_EQ(found.take(QStringLiteral("Reader")),
              QStringList{harness.home.PathOf(
                  QStringLiteral("Library/Safari/Extensions/Reader.safariextz"))});
    EXPECT_EQ(found, expected);

    // The packed extensions were read in memory: nothing was unpacked to disk.
    harness.scanner.reset();
    EXPECT_EQ(homeBesideOwnFolder(), homeBefore);
}

TEST(ChromiumFamilyScan, TheShippedSignaturesFindAFamilyInEachPlaceOfTheFamily) {
    ScannerHarness harness;
    // Plants extensions across the Chromium-family browsers; its members hold the paths the
    // expected entries are built from.
    const ChromiumFamilyHome planted(harness.home);
    // An installer's entry named by InstallCore's id, whose packed file is already gone.
    const QString byId = harness.home.WriteFile(
        QStringLiteral("Library/Application Support/Yandex/YandexBrowser/External Extensions/"
                       "hinehnlkkmckjblijjpbpamhljokoohh.json"),
        "{\"external_crx\": \"/nonexistent/installcore.crx\"}");
    // No signatures are written, so the scanner uses the signatures it ships with.
    const ScanResult scan = harness.Make().Scan();

    // Chrome's second profile, Brave, Edge, Opera, the machine's external entry of Vivaldi and
    // Yandex's entry named by the id;
    // Chrome's own "System Profile" holds a Twit Tube that is not the user's.
    const QMap<QString, QStringList> expected = {
        {QStringLiteral("InstallCore"),
         {planted.brave + QStringLiteral(" , ") + planted.vivaldiJson + QStringLiteral(" , ") +
              planted.vivaldiCrx,
          QStringLiteral("Yandex, external JSON: ") + byId}},
        {QStringLiteral("Yontoo"),
         {planted.chromeProfile2 + QStringLiteral(" , ") + planted.opera}},
        {QStringLiteral("ChatZum"), {planted.edge}},
    };
    // The System Profile's Twit Tube must not appear, so Yontoo holds only the second profile and
    // Opera.
    EXPECT_EQ(FindingsByFamily(scan), expected);
}

// Each extension of a collection as "name | browser | file", the file relative to the folder
// holding the test home.
QStringList Rows(const CBrowserExtCollection& collection, const TestHome& home) {
    QStringList rows;
    // cleanPath gives a path with no trailing separator, so mid(top.size() + 1) drops exactly top
    // and the one separator after it.
    const QString top = QDir::cleanPath(home.Path());
    for (int i = 0; i < collection.GetExtensionCount(); ++i) {
        // Extensions are read by index, 0 to GetExtensionCount() - 1, so the rows follow the
        // collection's own order.
        const auto extension = collection.GetExtension(i);
        rows << QStringLiteral("%1 | %2 | %3")
                    .arg(extension->GetName(), extension->GetBrowser(),
                         extension->GetFile().NativePath().mid(top.size() + 1));
    }
    return rows;
}

// The search hijackers are known by their Safari bundle identifiers, which an extension's
// Info.plist holds: an archive of old or an app extension alike.
TEST(ShippedSignatures, FindASearchHijackerByItsSafariIdentifier) {
    ScannerHarness harness;
    QByteArray plist = ArchiveFixtures::InfoPlistXml(QStringLiteral("Search Tab"));
    // The identifier is inserted just before the closing tags; if the template did not end exactly
    // with "</dict>\n</plist>", replace would change nothing and the plist would carry no
    // identifier.
    plist.replace("</dict>\n</plist>",
                  "<key>CFBundleIdentifier</key><string>com.tabgreg.safariext</string>"
                  "</dict>\n</plist>");
    harness.home.WriteFile(QStringLiteral("../src/t/Tab.safariextension/Info.plist"), plist);
    harness.home.MakeFolder(QStringLiteral("Library/Safari/Extensions"));
    const QString archive =
        harness.home.PathOf(QStringLiteral("Library/Safari/Extensions/Tab.safariextz"));
    ArchiveFixtures::MakeXar(harness.home.PathOf(QStringLiteral("../src/t")),
                             QStringLiteral("Tab.safariextension"), archive);
    const ScanResult scan = harness.Make().Scan();
    // The archive is the only planted extension, so exactly one family with one entry is expected.
    const QMap<QString, QStringList> expected = {{QStringLiteral("Search hijacker"), {archive}}};
    EXPECT_EQ(FindingsByFamily(scan), expected);
}

TEST(BrowserPlacesCollections, ListEachExtensionWithItsNameBrowserAndFile) {
    TestHome home;
    // Plants app extensions and Firefox profiles in both the home and the machine folder.
    BrowserPlaces::Plant(home);
    // An archive of old beside the app extensions.
    home.WriteFile(QStringLiteral("../src/old/Ext.safariextension/Info.plist"),
                   ArchiveFixtures::InfoPlistXml(QStringLiteral("Old Style")));
    home.MakeFolder(QStringLiteral("Library/Safari/Extensions"));
    ArchiveFixtures::MakeXar(
        home.PathOf(QStringLiteral("../src/old")), QStringLiteral("Ext.safariextension"),
        home.PathOf(QStringLiteral("Library/Safari/Extensions/Old.safariextz")));
    // Relative to the folder holding the home, matching what Rows strips.
    const QString profiles = QStringLiteral("home/Library/Application Support/Firefox/Profiles/");
    const struct {
        const char* label;
        std::shared_ptr<CBrowserExtCollection> collection;
        QStringList rows;
    } cases[] = {
        {"Safari",
         std::make_shared<CSafariExtCollection>(home.folders),
         {QStringLiteral("Old Style | Safari | home/Library/Safari/Extensions/Old.safariextz"),
          QStringLiteral("Tab Search Pro | Safari | home/") + BrowserPlaces::kTabSearchAppex,
          QStringLiteral("Weather Web | Safari | machine/") + BrowserPlaces::kWeatherAppex}},
        {"Firefox",
         std::make_shared<CFirefoxExtCollection>(home.folders),
         {QStringLiteral("Legacy Toolbar | Firefox | ") + profiles +
              QStringLiteral("q0.default/extensions/legacy@toolbar.example"),
          QStringLiteral("Search Helper Plus | Firefox | home/Documents/Firefox profile/extensions/"
                         "{5b1e-77aa}.xpi"),
          QStringLiteral("Deal Finder Pro | Firefox | ") + profiles +
              QStringLiteral("r7.default-release/extensions/shopper@deals.xpi"),
          QStringLiteral("Coupon Buddy | Firefox | ") + profiles +
              QStringLiteral("zz9.unlisted/extensions/coupon-folder")}},
    };
    for (const auto& c : cases) {
        // The label is printed on failure to tell which collection differed.
        EXPECT_EQ(Rows(*c.collection, home), c.rows) << c.label;
    }
}

TEST(BrowserPlacesScan, FindsAFamilyInEachNewPlace) {
    ScannerHarness harness;
    BrowserPlaces::Plant(harness.home);
    // No planted extension is named "Other Thing", so Other has no entry in the expected map;
    // "^tab search" hits "Tab Search Pro" only if name matching ignores case.
    harness.WriteSignatures(R"(<signatures version="3">
  <adware name="TabSearch"><item type="extName">^tab search</item></adware>
  <adware name="TabTracker"><item type="extContent">tabsearch-tracker\.example</item></adware>
  <adware name="Weather"><item type="extName">Weather Web</item></adware>
  <adware name="Deals"><item type="extName" havingContent="deals-finder">Deal Finder</item></adware>
  <adware name="SearchHelper"><item type="extName">Search Helper Plus</item></adware>
  <adware name="Coupon"><item type="extName">Coupon Buddy</item></adware>
  <adware name="Other"><item type="extName">Other Thing</item></adware>
</signatures>)");
    const ScanResult scan = harness.Make().Scan();
    // kFirefox ends with a slash, since "Profiles/..." is appended to it directly.
    const QString firefox = harness.home.PathOf(BrowserPlaces::kFirefox);
    const QString tabSearchApp = harness.home.PathOf(BrowserPlaces::kTabSearchApp);
    // An app extension is shown as the application that carries it, which is what moves.
    const QMap<QString, QStringList> expected = {
        {QStringLiteral("TabSearch"), {tabSearchApp}},
        {QStringLiteral("TabTracker"), {tabSearchApp}},
        {QStringLiteral("Weather"),
         {BrowserPlaces::MachineFolder(harness.home) +
          QStringLiteral("/Applications/Weather.app")}},
        {QStringLiteral("Deals"),
         {firefox + QStringLiteral("Profiles/r7.default-release/extensions/shopper@deals.xpi")}},
        {QStringLiteral("SearchHelper"),
         {QDir::cleanPath(harness.home.PathOf(BrowserPlaces::kAbsoluteProfile)) +
          QStringLiteral("/extensions/{5b1e-77aa}.xpi")}},
        {QStringLiteral("Coupon"),
         {firefox + QStringLiteral("Profiles/zz9.unlisted/extensions/coupon-folder")}},
    };
    EXPECT_EQ(FindingsByFamily(scan), expected);
}

TEST(ExtensionDemo, TheCommandLineListsTheDemoHomesExtensionsOfEachBrowser) {
    TestHome scratch;
    // The demo home is copied to a scratch folder so the scan runs on a copy and the source tree
    // stays as it is.
    const QString home = scratch.Path() + QStringLiteral("/demo");
    // Both paths are quoted for the command line, since either may contain spaces.
    RunOrFail(QStringLiteral("cp -a %1 %2")
                  .arg(ShellQuote(QStringLiteral(PURGEWELL_SOURCE_DIR "/examples/demo-home")),
                       ShellQuote(home)));
    QProcess cli;
    cli.start(
        QStringLiteral(PURGEWELL_BUNDLE_MACOS "/purgewell-cli"),
        {QStringLiteral("scan"), QStringLiteral("--home"), home, QStringLiteral("--offline")});
    // Waits up to 120000 ms, two minutes; a slower run fails the test rather than hanging it.
    ASSERT_TRUE(cli.waitForFinished(120000));
    const QString out = QString::fromUtf8(cli.readAllStandardOutput());
    // The demo home holds adware, and the test expects exit code 1 from such a scan; standard
    // error is printed if the code differs.
    EXPECT_EQ(cli.exitCode(), 1) << cli.readAllStandardError().toStdString();
    // The leading newline makes a family name match only at the start of a line; InstallCore's and
    // Yontoo's paths are checked with their four-space indent, Genieo's path without it.
    for (const QString& expected :
         {QStringLiteral("\nGenieo\n"),
          home + QStringLiteral("/Library/Safari/Extensions/Genieo.safariextz\n"),
          QStringLiteral("\nInstallCore\n    ") + home + u'/' + kChrome +
              QStringLiteral("Default/Extensions/hinehnlkkmckjblijjpbpamhljokoohh\n"),
          QStringLiteral("\nYontoo (damages Firefox)\n    ") + home +
              QStringLiteral("/Library/Application Support/Firefox/Profiles/x8k2pq1v.default/"
                             "extensions/twittube@twittube.example.xpi\n")}) {
        // On failure the missing piece and the whole output are printed.
        EXPECT_TRUE(out.contains(expected)) << expected.toStdString() << "\n" << out.toStdString();
    }
}

} // namespace
