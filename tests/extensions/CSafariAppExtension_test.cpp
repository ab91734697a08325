// SPDX-License-Identifier: GPL-3.0-or-later
#include "extensions/CSafariAppExtension.h"
#include "extensions/CSafariExtCollection.h"
#include "platform/Console.h"
#include "support/ArchiveFixtures.h"
#include "support/BrowserPlaces.h"
#include "support/ExtensionProbes.h"
#include "support/TestHome.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

using AppExtensionProbe = Probe<CSafariAppExtension>;

// Keys in Extensions.plist may end in " (TEAM)". Only the last parenthesised group is cut off, so
// "com.example.Three (a) (TEAM)" becomes "com.example.Three (a)". A key without a group is kept
// whole, and an Enabled value of False does not exclude an identifier.
TEST(SafariAppExtensions, ExtensionsPlistNamesBundleIdentifiersInEitherForm) {
    TestHome home;
    const QString value = QStringLiteral(
        "{'com.example.One.Extension (ABCDE12345)': {'Enabled': True},"
        " 'com.example.Two': {}, 'com.example.Three (a) (TEAM)': {'Enabled': False}}");
    // The same dictionary is written in binary and in XML form, and both must give the same
    // identifiers.
    for (const bool binary : {true, false}) {
        const QString path = home.PathOf(binary ? "b.plist" : "x.plist");
        ArchiveFixtures::WritePlist(path, value, binary);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(CSafariExtCollection::AppExtensionIdentifiers(file.readAll()),
                  (QStringList{QStringLiteral("com.example.One.Extension"),
                               QStringLiteral("com.example.Three (a)"),
                               QStringLiteral("com.example.Two")}))
            << (binary ? "binary" : "XML");
    }
    // Not a dictionary, or not a property list at all: no identifiers.
    EXPECT_EQ(CSafariExtCollection::AppExtensionIdentifiers("<plist><array/></plist>"),
              QStringList());
    // Bytes that parse as no property list give an empty list rather than an error.
    EXPECT_EQ(CSafariExtCollection::AppExtensionIdentifiers("garbage"), QStringList());
}

// The two app extensions planted by BrowserPlaces are expected in this order: Tab Search, found
// under the home's Applications, then Weather, found under the machine folder.
TEST(SafariAppExtensions, ListedAppExtensionsAreFoundInTheApplicationsThatCarryThem) {
    TestHome home;
    BrowserPlaces::Plant(home);
    const QString machine = BrowserPlaces::MachineFolder(home);
    const QStringList homeBefore = TreeBelow(home.Path());
    ConsoleCapture console;
    const CSafariExtCollection collection(home.folders);
    // Asserted, because the indices 0 and 1 below depend on exactly two entries.
    ASSERT_EQ(collection.GetExtensionCount(), 2);

    const auto tabSearch =
        std::dynamic_pointer_cast<CSafariAppExtension>(collection.GetExtension(0));
    ASSERT_TRUE(tabSearch);
    EXPECT_EQ(tabSearch->GetFile().NativePath(), home.PathOf(BrowserPlaces::kTabSearchAppex));
    EXPECT_EQ(tabSearch->GetHostApplication().NativePath(),
              home.PathOf(BrowserPlaces::kTabSearchApp));
    EXPECT_EQ(tabSearch->GetHostApplicationName(), QStringLiteral("Tab Search"));
    // The host application's identity is expected to be recognised for the planted Tab Search
    // application.
    EXPECT_TRUE(tabSearch->GetHostApplicationIdentity().known);
    // The display name wins over the bundle name; without it, the bundle name.
    EXPECT_EQ(tabSearch->GetName(), QStringLiteral("Tab Search Pro"));
    EXPECT_EQ(collection.GetExtensionName(1), QStringLiteral("Weather Web"));
    EXPECT_EQ(collection.GetExtensionFile(1).NativePath(),
              machine + u'/' + BrowserPlaces::kWeatherAppex);

    // The bundle's folder is searched in place, without unpacking anything.
    EXPECT_TRUE(tabSearch->MatchesSignature(QString(), QStringLiteral("tabsearch-tracker")));
    // "weather" belongs to the other bundle. Finding nothing shows that the search stays inside
    // this extension's own bundle folder.
    EXPECT_FALSE(tabSearch->MatchesSignature(QString(), QStringLiteral("weather")));
    EXPECT_EQ(TreeBelow(home.Path()), homeBefore);
    EXPECT_TRUE(console.Lines().isEmpty()) << console.Lines().join(u'\n').toStdString();
}

// With no Info.plist, or one that cannot be parsed, the bundle folder's name is returned and
// nothing is cached. Every later call therefore reads the file again. An empty CFBundleDisplayName
// gives way to CFBundleName, and only that name is cached.
TEST(SafariAppExtensions, NameFallsBackToTheBundleFolderAndOnlyAReadNameIsCached) {
    TestHome home;
    const QString appex =
        home.MakeFolder(QStringLiteral("Applications/A.app/Contents/PlugIns/Odd.appex"));
    AppExtensionProbe extension(FileItem(appex), FileItem(home.PathOf("Applications/A.app")),
                                home.folders);
    EXPECT_EQ(extension.GetName(), QStringLiteral("Odd.appex"));
    EXPECT_EQ(extension.pName, QString());
    home.WriteFile(QStringLiteral("Applications/A.app/Contents/PlugIns/Odd.appex/Contents/"
                                  "Info.plist"),
                   "not a property list");
    // The plist is unreadable, so the folder name is still returned and the next call tries again.
    EXPECT_EQ(extension.GetName(), QStringLiteral("Odd.appex"));
    ArchiveFixtures::WritePlist(
        appex + QStringLiteral("/Contents/Info.plist"),
        QStringLiteral("{'CFBundleDisplayName': '', 'CFBundleName': 'Odd Helper'}"), true);
    // The plist was rewritten between calls. The new name appears, proving the earlier fallback
    // was not cached.
    EXPECT_EQ(extension.GetName(), QStringLiteral("Odd Helper"));
    EXPECT_EQ(extension.pName, QStringLiteral("Odd Helper"));
}

// App extensions are found only when Extensions.plist names them and an application carries them.
// Missing either one gives no app extensions.
TEST(SafariAppExtensions, NoListsOrNoApplicationsGiveOnlyTheArchives) {
    TestHome home;
    // Applications carrying a listed identifier, but no Extensions.plist.
    ArchiveFixtures::WritePlist(
        home.PathOf(BrowserPlaces::kTabSearchAppex + QStringLiteral("/Contents/Info.plist")),
        QStringLiteral("{'CFBundleIdentifier': 'com.example.TabSearch.Extension'}"), true);
    // Info.plist carries the identifier, but no Extensions.plist lists it, so nothing is found.
    EXPECT_EQ(CSafariExtCollection(home.folders).GetExtensionCount(), 0);
    // A list naming an identifier that no application carries.
    BrowserPlaces::Plant(home);
    QDir(home.PathOf(QStringLiteral("Applications"))).removeRecursively();
    // Applications are removed from both the home and the machine folder, so the listed
    // identifiers match no bundle.
    QDir(BrowserPlaces::MachineFolder(home) + QStringLiteral("/Applications")).removeRecursively();
    ConsoleCapture console;
    EXPECT_EQ(CSafariExtCollection(home.folders).GetExtensionCount(), 0);
    // A listed identifier with no carrying application is dropped without printing anything.
    EXPECT_TRUE(console.Lines().isEmpty());
}

} // namespace
