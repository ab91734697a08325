// SPDX-License-Identifier: GPL-3.0-or-later
#include "extensions/CChromeExtCollection.h"
#include "platform/Console.h"
#include "support/ArchiveFixtures.h"
#include "support/ExtensionProbes.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Chrome's Default profile extension folder, relative to the test home.
const QString kDefault =
    QStringLiteral("Library/Application Support/Google/Chrome/Default/Extensions/");
// The user-level external folder; the tests reach the machine-level one by prefixing
// "../machine/".
const QString kExternal =
    QStringLiteral("Library/Application Support/Google/Chrome/External Extensions/");
// Used both as a profile extension folder name and as the stem of an external JSON file.
const QString kInstallCore = QStringLiteral("hinehnlkkmckjblijjpbpamhljokoohh");

// The name is pasted in without escaping, so a name that holds a quote would break the JSON.
QByteArray Manifest(const char* name) {
    return QByteArray("{\"manifest_version\": 2, \"version\": \"1.0\", \"name\": \"") + name +
           "\"}";
}

// Writes an unpacked extension (manifest, script, optional files) under ../src/<name> and zips it
// into ../src/<name>.zip; answers the ZIP's path.
QString MakeExtensionZip(TestHome& home, const QString& name, const QByteArray& manifest,
                         const QList<QPair<QString, QByteArray>>& files = {}) {
    const QString source = QStringLiteral("../src/") + name;
    // A null manifest skips manifest.json entirely, which is how the no-manifest packed test
    // builds its ZIP.
    if (!manifest.isNull()) {
        home.WriteFile(source + QStringLiteral("/manifest.json"), manifest);
    }
    // Every ZIP carries this script, and later tests search the packed contents for its text.
    home.WriteFile(source + QStringLiteral("/js/background.js"),
                   "window.ICJavaScriptEnvironmentInfo = {};\n");
    for (const auto& file : files) {
        home.WriteFile(source + u'/' + file.first, file.second);
    }
    const QString zip = home.PathOf(source + QStringLiteral(".zip"));
    ArchiveFixtures::MakeZip(home.PathOf(source), zip);
    return zip;
}

TEST(ChromeExtensions, CollectionWalksTheProfileAndBothExternalFolders) {
    TestHome home;
    {
        // An empty home gives no extensions and writes nothing to the console.
        ConsoleCapture console;
        CChromeExtCollection none(home.folders);
        EXPECT_EQ(none.GetExtensionCount(), 0);
        EXPECT_TRUE(console.Lines().isEmpty());
    }
    // The expected list keeps this folder and "not-an-id", but it leaves out the upper-case
    // folder, the apdf… folder and the .ds_store file planted below.
    home.MakeFolder(kDefault + kInstallCore + QStringLiteral("/1.0_0"));
    home.MakeFolder(kDefault + QStringLiteral("not-an-id"));
    home.MakeFolder(kDefault + QStringLiteral("NMMHKKEGCCAGDLDGIIMEDPICCMGMIEDA/1.0"));
    home.MakeFolder(kDefault + QStringLiteral("apdfllckaahabafndbhieahigkjlhalf/14.5_0"));
    home.WriteFile(kDefault + QStringLiteral(".ds_store"));
    home.WriteFile(kExternal + QStringLiteral("user.json"), "{}");
    home.WriteFile(kExternal + QStringLiteral("packed.crx"), "x");
    home.WriteFile(QStringLiteral("../machine/Library/Application Support/Google/Chrome/"
                                  "External Extensions/machine.json"),
                   "{}");

    CChromeExtCollection collection(home.folders);
    QStringList listed;
    for (int i = 0; i < collection.GetExtensionCount(); ++i) {
        listed << collection.GetExtensionFile(i).NativePath();
    }
    // Profile folders come first, then the user externals in name order (packed.crx before
    // user.json), then the machine file.
    EXPECT_EQ(listed, (QStringList{home.PathOf(kDefault + kInstallCore),
                                   home.PathOf(kDefault + QStringLiteral("not-an-id")),
                                   home.PathOf(kExternal + QStringLiteral("packed.crx")),
                                   home.PathOf(kExternal + QStringLiteral("user.json")),
                                   QDir::cleanPath(home.PathOf(
                                       QStringLiteral("../machine/Library/Application Support/"
                                                      "Google/Chrome/External Extensions/"
                                                      "machine.json")))}));
}

TEST(ChromeExtensions, ProfileFolderIsNamedByItsFirstVersionAndSearchedWhole) {
    TestHome home;
    const QString id = kDefault + kInstallCore;
    // There are two version folders: the name must come from 1.0_0, while the signature text
    // exists only in 2.0_0, so the content search has to cover the whole id folder.
    home.WriteFile(id + QStringLiteral("/1.0_0/manifest.json"), Manifest("Search Helper"));
    home.WriteFile(id + QStringLiteral("/2.0_0/manifest.json"), Manifest("Newer Name"));
    home.WriteFile(id + QStringLiteral("/2.0_0/content.js"), "ICJavaScriptEnvironmentInfo");
    ChromeProbe extension(FileItem(home.PathOf(id)), home.folders);

    EXPECT_EQ(extension.GetName(), QStringLiteral("Search Helper"));
    // pName is expected to hold the name once GetName has run.
    EXPECT_EQ(extension.pName, QStringLiteral("Search Helper"));
    EXPECT_TRUE(extension.MatchesSignature(QStringLiteral("search h"),
                                           QStringLiteral("icjavascriptenvironment")));
    // An extension that lives in a profile folder is not unpacked and names no external file.
    EXPECT_FALSE(extension.Unpacked());
    EXPECT_TRUE(extension.GetExternalExtensionFile().IsNull());

    // No manifest in the first version folder: an empty name that is worked out again next time.
    const QString bare = kDefault + QStringLiteral("bare");
    // The version folder exists with no manifest, so the name is empty; because it is not kept,
    // writing a manifest afterwards makes the same object answer "Late".
    home.MakeFolder(bare + QStringLiteral("/1.0"));
    ChromeProbe unnamed(FileItem(home.PathOf(bare)), home.folders);
    EXPECT_EQ(unnamed.GetName(), QString());
    home.WriteFile(bare + QStringLiteral("/1.0/manifest.json"), Manifest("Late"));
    EXPECT_EQ(unnamed.GetName(), QStringLiteral("Late"));
}

TEST(ChromeExtensions, MessageReferencesAreLookedUpInEnglishThenInTheDefaultLocale) {
    TestHome home;
    const QByteArray reference = Manifest("__MSG_extName__");
    // The key is spelled "EXTNAME" while the manifest asks for "extName", so the first case shows
    // that the message lookup ignores case.
    const QByteArray messages = "{\"EXTNAME\": {\"message\": \"Localised Name\"}}";
    const struct {
        const char* label;
        QList<QPair<QString, QByteArray>> files;
        QByteArray manifest;
        QString expected;
    } cases[] = {
        {"en_US only, key in other case",
         {{"_locales/en_US/messages.json", messages},
          {"_locales/en_GB/messages.json", "{\"extName\": {\"message\": \"British\"}}"}},
         reference,
         QStringLiteral("Localised Name")},
        {"en before en_US",
         {{"_locales/en/messages.json", "{\"extname\": {\"message\": \"Plain English\"}}"},
          {"_locales/en_US/messages.json", messages}},
         reference,
         QStringLiteral("Plain English")},
        {"en_GB last",
         {{"_locales/en_GB/messages.json", messages}},
         reference,
         QStringLiteral("Localised Name")},
        {"no _locales", {}, reference, QStringLiteral("__MSG_extName__")},
        {"no English locale",
         {{"_locales/fr/messages.json", messages}},
         reference,
         QStringLiteral("[no English locale folder found in extension]")},
        {"English before the default locale",
         {{"_locales/en/messages.json", "{\"extName\": {\"message\": \"English\"}}"},
          {"_locales/fr/messages.json", messages}},
         R"({"name": "__MSG_extName__", "default_locale": "fr"})",
         QStringLiteral("English")},
        {"no English locale, the default locale",
         {{"_locales/fr/messages.json", messages}},
         R"({"name": "__MSG_extName__", "default_locale": "fr"})",
         QStringLiteral("Localised Name")},
        {"a default locale outside _locales",
         {{"_locales/fr/messages.json", messages}, {"messages.json", messages}},
         R"({"name": "__MSG_extName__", "default_locale": ".."})",
         QStringLiteral("[no English locale folder found in extension]")},
        {"key missing",
         {{"_locales/en/messages.json", "{\"other\": {\"message\": \"x\"}}"}},
         reference,
         QStringLiteral("[error finding localized extension name: JSONException, error 0 : no "
                        "member named \"extName\"]")},
        {"plain name", {}, Manifest("Plain"), QStringLiteral("Plain")},
    };
    // Each case writes to its own ext<n> folder, so no case can see another case's locale files.
    int n = 0;
    for (const auto& c : cases) {
        const QString folder = kDefault + QStringLiteral("ext%1/1.0").arg(++n);
        home.WriteFile(folder + QStringLiteral("/manifest.json"), c.manifest);
        for (const auto& file : c.files) {
            home.WriteFile(folder + u'/' + file.first, file.second);
        }
        // The probe gets the id folder, the parent of the version folder, just as the collection
        // lists profile entries.
        ChromeProbe extension(FileItem(QFileInfo(home.PathOf(folder)).absolutePath()),
                              home.folders);
        EXPECT_EQ(extension.GetName(), c.expected) << c.label;
        // The ordered cases show the lookup: en, then en_US, then en_GB, and the default locale
        // only when none of these exists. A default_locale of ".." is not followed out of
        // _locales.
        EXPECT_EQ(extension.pName, c.expected) << c.label;
    }
}

TEST(ChromeExtensions, UnreadableManifestGivesABracketedName) {
    TestHome home;
    const QString folder = kDefault + QStringLiteral("broken");
    home.WriteFile(folder + QStringLiteral("/1.0/manifest.json"), "{ not json");
    ChromeProbe extension(FileItem(home.PathOf(folder)), home.folders);
    ConsoleCapture console;
    const QString name = extension.GetName();
    // A bad manifest writes exactly one console line, and the name is that same line wrapped in
    // brackets.
    ASSERT_EQ(console.Lines().size(), 1);
    EXPECT_TRUE(console.Lines().first().startsWith(QStringLiteral(
        "JSONException raised in in CChromeExtension.GetNameFromManifestFile - Error ")));
    EXPECT_EQ(name, u'[' + console.Lines().first() + u']');
}

TEST(ChromeExtensions, PackedFilesOfBothLayoutsAreUnpackedAndNamed) {
    TestHome home;
    const QString zip = MakeExtensionZip(home, QStringLiteral("packed"), Manifest("Packed One"));
    const struct {
        const char* file;
        int version;
        int first;
        // Each layout is tried with non-zero and zero header values; the file names mark which
        // cases are empty.
        int second;
    } cases[] = {
        {"v2.crx", 2, 162, 128},
        {"v2-empty-key.crx", 2, 0, 0},
        {"v3.crx", 3, 587, 0},
        {"v3-empty-header.crx", 3, 0, 0},
    };
    for (const auto& c : cases) {
        const QString crx = home.PathOf(kExternal + QString::fromUtf8(c.file));
        QDir().mkpath(QFileInfo(crx).absolutePath());
        if (c.version == 3) {
            ArchiveFixtures::MakeCrx3(zip, crx, c.first);
        } else {
            ArchiveFixtures::MakeCrx2(zip, crx, c.first, c.second);
        }
        // The tree snapshot is taken before the probe exists, so any file the probe writes while
        // reading shows up in the comparison.
        const QStringList homeBefore = TreeBelow(home.Path());
        // Held in a unique_ptr so each case's probe can be destroyed before the next case starts;
        // the tree is compared while the probe is still alive.
        auto extension = std::make_unique<ChromeProbe>(FileItem(crx), home.folders);
        ConsoleCapture console;
        EXPECT_EQ(extension->GetName(), QStringLiteral("Packed One")) << c.file;
        EXPECT_TRUE(extension->ContentsMatchPattern(QStringLiteral("ICJavaScript"))) << c.file;
        // A successful unpack writes nothing to the console.
        EXPECT_TRUE(console.Lines().isEmpty()) << console.Lines().join(u'\n').toStdString();

        // Read in memory: nothing is written in the home.
        EXPECT_TRUE(extension->Unpacked()) << c.file;
        EXPECT_EQ(TreeBelow(home.Path()), homeBefore) << c.file;
        extension.reset();
    }
}

TEST(ChromeExtensions, HeaderLengthsPastTheEndFailCleanly) {
    TestHome home;
    const QString zip = MakeExtensionZip(home, QStringLiteral("packed"), Manifest("P"));
    QFile zipFile(zip);
    ASSERT_TRUE(zipFile.open(QIODevice::ReadOnly));
    const QByteArray zipBytes = zipFile.readAll();
    const struct {
        const char* file;
        QByteArray bytes;
    } cases[] = {
        {"huge-v3.crx", ArchiveFixtures::CrxHeader(3, 0xFFFFFFFFu) + zipBytes},
        {"huge-v2.crx", ArchiveFixtures::CrxHeader(2, 0xFFFFFFFFu, 0xFFFFFFFFu) + zipBytes},
        {"short.crx", QByteArray("Cr24\x03", 5)},
        {"empty.crx", QByteArray()},
    };
    for (const auto& c : cases) {
        const QString crx = home.WriteFile(kExternal + QString::fromUtf8(c.file), c.bytes);
        const QStringList homeBefore = TreeBelow(home.Path());
        ChromeProbe extension(FileItem(crx), home.folders);
        ConsoleCapture console;
        EXPECT_EQ(extension.GetName(),
                  QStringLiteral(
                      "[Unknown error extracting extension in CChromeExtension.GetNameFromCRX]"));
        EXPECT_EQ(console.Lines(),
                  QStringList{QStringLiteral("Error in CChromeExtension.ExtractExtension: unable "
                                             "to extract contents of ") +
                              QString::fromUtf8(c.file) + QStringLiteral(".zip")});
        // The failed unpacking leaves no copy behind.
        EXPECT_EQ(TreeBelow(home.Path()), homeBefore) << c.file;
    }
}

TEST(ChromeExtensions, ExternalJsonNamesThePackedFile) {
    TestHome home;
    const QString zip = MakeExtensionZip(home, QStringLiteral("ext"), Manifest("External One"));
    // The CRX lies outside the External Extensions folder, so only the JSON can lead the probe to
    // it.
    const QString crx = home.PathOf(QStringLiteral("../elsewhere/ext.crx"));
    QDir().mkpath(QFileInfo(crx).absolutePath());
    ArchiveFixtures::MakeCrx3(zip, crx, 40);
    // The JSON's stem is an id, and the key is spelled "External_CRX", which shows that the member
    // lookup ignores case.
    const QString json = home.WriteFile(kExternal + kInstallCore + QStringLiteral(".json"),
                                        "{\"External_CRX\": \"" + crx.toUtf8() +
                                            "\", \"external_version\": \"1.0\"}");

    ChromeProbe extension(FileItem(json), home.folders);
    EXPECT_EQ(extension.GetExternalExtensionFile().NativePath(), crx);
    // "^external" matches the name "External One", so the name test is anchored and ignores case;
    // the text is found inside the referenced CRX.
    EXPECT_TRUE(extension.MatchesSignature(QStringLiteral("^external"),
                                           QStringLiteral("ICJavaScriptEnvironmentInfo")));
    EXPECT_EQ(extension.pName, QStringLiteral("External One"));
    // An extension reached through JSON is read from its packed file, so it counts as unpacked.
    EXPECT_TRUE(extension.Unpacked());

    // A path given relative to the JSON file's folder.
    const QString relative = home.WriteFile(kExternal + QStringLiteral("relative.json"),
                                            "{\"external_crx\": \"../x/y.crx\"}");
    EXPECT_EQ(ChromeProbe(FileItem(relative), home.folders).GetExternalExtensionFile().NativePath(),
              QDir::cleanPath(home.PathOf(kExternal + QStringLiteral("../x/y.crx"))));
}

TEST(ChromeExtensions, AnAbsoluteExternalCrxOfAMountedDiskIsReadBelowItsRootOnly) {
    TestHome home;
    const QString disk = home.Path() + QStringLiteral("/disk");
    // The folders now point at a mounted disk, so absolute paths in its JSON files belong to that
    // disk, not to the machine doing the scan.
    const SpecialFolders onDisk = home.folders.WithSystemRoot(disk);
    QDir().mkpath(disk + QStringLiteral("/Users/ann"));
    // A link on the disk that leads to the scanning machine's own files.
    ASSERT_TRUE(QFile::link(home.Path(), disk + QStringLiteral("/host")));
    const struct {
        const char* label;
        QByteArray written; // as Chrome writes it: absolute on the disk
        QString read;       // the file read; empty: none
    } cases[] = {
        {"a path of the disk", "/Users/ann/evil.crx", disk + QStringLiteral("/Users/ann/evil.crx")},
        {"climbing above the root stays on the disk", "/../../Users/ann/evil.crx",
         disk + QStringLiteral("/Users/ann/evil.crx")},
        {"a link of the disk leading out", "/host/home/x.crx", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The same abs.json is rewritten for each case, so every probe reads only its own case's
        // path.
        const QString json = home.WriteFile(kExternal + QStringLiteral("abs.json"),
                                            "{\"external_crx\": \"" + c.written + "\"}");
        ConsoleCapture console;
        ChromeProbe extension(FileItem(json), onDisk);
        EXPECT_EQ(extension.GetExternalExtensionFile().NativePath(), c.read);
    }
}

TEST(ChromeExtensions, ExternalJsonFailures) {
    TestHome home;
    // The JSON points at a CRX that does not exist: the name becomes the bracketed extraction
    // error, but the external path is still reported.
    const QString missing = home.WriteFile(
        kExternal + QStringLiteral("missing.json"),
        "{\"external_crx\": \"" + home.PathOf(QStringLiteral("gone.crx")).toUtf8() + "\"}");
    const QString noMember =
        home.WriteFile(kExternal + QStringLiteral("nomember.json"), "{\"version\": 1}");
    const QString other = home.WriteFile(kExternal + QStringLiteral("readme.txt"), "hello");

    ConsoleCapture console;
    ChromeProbe toMissing(FileItem(missing), home.folders);
    EXPECT_EQ(
        toMissing.GetName(),
        QStringLiteral("[Unknown error extracting extension in CChromeExtension.GetNameFromCRX]"));
    EXPECT_EQ(toMissing.GetExternalExtensionFile().NativePath(),
              home.PathOf(QStringLiteral("gone.crx")));
    console.Clear();
    // Because nothing was extracted, the content search fails and logs a "pExtractedFiles = nil"
    // line.
    EXPECT_FALSE(toMissing.ContentsMatchPattern(QStringLiteral("x")));
    EXPECT_TRUE(console.Contains(
        QStringLiteral("Error in CChromeExtension.ContentsMatchPattern: pExtractedFiles = nil")));

    console.Clear();
    ChromeProbe withoutMember(FileItem(noMember), home.folders);
    // Without an external_crx member the file is null, and exactly one error line is logged, with
    // code 0.
    EXPECT_TRUE(withoutMember.GetExternalExtensionFile().IsNull());
    EXPECT_EQ(console.Lines(),
              QStringList{QStringLiteral("Error (0) in CChromeExtension.GetExternalCRXFile : no "
                                         "member named \"external_crx\"")});

    console.Clear();
    // A file that is neither a folder, JSON nor CRX gives an empty name without logging; only the
    // content search logs a line.
    ChromeProbe unknown(FileItem(other), home.folders);
    EXPECT_EQ(unknown.GetName(), QString());
    EXPECT_FALSE(unknown.ContentsMatchPattern(QStringLiteral("hello")));
    EXPECT_EQ(console.Lines(),
              QStringList{QStringLiteral(
                  "Error in CChromeExtension.ContentsMatchPattern: pExtractedFiles = nil")});
}

TEST(ChromeExtensions, PackedFileWithoutManifestAndRetryAfterAFailedUnzip) {
    TestHome home;
    // A null manifest, so the packed ZIP holds no manifest.json at all.
    const QString zip = MakeExtensionZip(home, QStringLiteral("nomanifest"), QByteArray());
    const QString crx = home.PathOf(kExternal + QStringLiteral("odd.crx"));
    QDir().mkpath(QFileInfo(crx).absolutePath());
    ArchiveFixtures::MakeCrx2(zip, crx, 8, 8);
    // A packed file with no manifest yields this bracketed format name rather than an empty one.
    EXPECT_EQ(ChromeProbe(FileItem(crx), home.folders).GetName(),
              QStringLiteral("[unknown Chrome extension format]"));

    // A file that fails to unzip leaves neither its ZIP copy nor its output folder behind; the
    // next object starts afresh and is never confused by another's folder of the same name.
    const QString later = home.WriteFile(kExternal + QStringLiteral("later.crx"), "Cr24 broken");
    const QStringList homeBefore = TreeBelow(home.Path());
    {
        ConsoleCapture console;
        ChromeProbe failing(FileItem(later), home.folders);
        EXPECT_FALSE(failing.ContentsMatchPattern(QStringLiteral("x")));
        EXPECT_EQ(console.Lines(),
                  (QStringList{QStringLiteral("Error in CChromeExtension.ExtractExtension: unable "
                                              "to extract contents of later.crx.zip"),
                               QStringLiteral("Error in CChromeExtension.ContentsMatchPattern: "
                                              "pExtractedFiles = nil")}));
        // After the failure the home tree is exactly as it was before the probe: neither the ZIP
        // copy nor any output folder is left behind.
        EXPECT_EQ(TreeBelow(home.Path()), homeBefore);
    }
    // A planted folder under the home's temporary items, named after the packed file and holding
    // text the real CRX lacks.
    const QString stale =
        home.WriteFile(QStringLiteral("Library/Caches/TemporaryItems/later.crx contents/stale.js"),
                       "left-over-by-another-run");
    // later.crx is overwritten with a valid CRX3 built from a new ZIP, so the same path now
    // unpacks.
    ArchiveFixtures::MakeCrx3(MakeExtensionZip(home, QStringLiteral("good"), Manifest("Good")),
                              later, 16);
    ChromeProbe retried(FileItem(later), home.folders);
    EXPECT_EQ(retried.GetName(), QStringLiteral("Good"));
    // The packed file itself is searched; a leftover folder of that name is neither read nor
    // touched.
    EXPECT_TRUE(retried.ContentsMatchPattern(QStringLiteral("ICJavaScriptEnvironmentInfo")));
    // The stale text is not found and the stale file survives, so the probe reads the packed file
    // itself and never that folder.
    EXPECT_FALSE(retried.ContentsMatchPattern(QStringLiteral("left-over-by-another")));
    EXPECT_TRUE(QFile::exists(stale));
}

} // namespace
