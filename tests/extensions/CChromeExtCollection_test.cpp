// SPDX-License-Identifier: GPL-3.0-or-later
#include "extensions/CBrowserExtension.h"
#include "extensions/CChromeExtCollection.h"
#include "platform/Browsers.h"
#include "platform/Console.h"
#include "support/ChromiumFamilyHome.h"
#include "support/QtPrinters.h"
#include "support/TestHome.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Each extension of a collection as "browser | name | file".
QStringList Listing(const CChromeExtCollection& collection) {
    // Rows follow index order up to GetExtensionCount(), so comparing these lists also checks the
    // order in which a collection lists its extensions.
    QStringList rows;
    for (int i = 0; i < collection.GetExtensionCount(); ++i) {
        const auto extension = collection.GetExtension(i);
        rows << extension->GetBrowser() + QStringLiteral(" | ") + extension->GetName() +
                    QStringLiteral(" | ") + extension->GetFile().NativePath();
    }
    return rows;
}

// Every member of Family() is run against one shared home planted for all browsers, so each
// collection must pick out only its own browser's folders and leave the others' alone.
TEST(ChromiumFamily, EachCollectionListsItsBrowsersProfilesAndExternalEntries) {
    TestHome home;
    const ChromiumFamilyHome planted(home);
    // A folder without "Preferences" is no profile, whatever it holds; "Guest Profile" is the
    // browser's own.
    home.WriteFile(QStringLiteral("Library/Application Support/Google/Chrome/Crashpad/Extensions/"
                                  "hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh/1.0/manifest.json"),
                   "{\"name\": \"Not A Profile\"}");
    // The Guest Profile has a Preferences file, yet its "Guest" extension must not appear: the
    // Chrome row lists only Default Helper and Free Twit Tube.
    home.WriteFile(QStringLiteral("Library/Application Support/Google/Chrome/Guest Profile/"
                                  "Preferences"),
                   "{}");
    home.WriteFile(QStringLiteral("Library/Application Support/Google/Chrome/Guest Profile/"
                                  "Extensions/iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii/1.0/manifest.json"),
                   "{\"name\": \"Guest\"}");

    // Cases must follow the order of Family(), because the loop pairs them by index and checks
    // each name against the case's browser.
    const struct {
        QString browser;
        QStringList rows;
        bool found;
    } cases[] = {
        {QStringLiteral("Google Chrome"),
         {QStringLiteral("Google Chrome | Default Helper | ") + planted.chromeDefault,
          QStringLiteral("Google Chrome | Free Twit Tube | ") + planted.chromeProfile2},
         true},
        {QStringLiteral("Chromium"), {}, false},
        {QStringLiteral("Brave Browser"),
         {QStringLiteral("Brave Browser | Search Tool | ") + planted.brave},
         true},
        {QStringLiteral("Microsoft Edge"),
         {QStringLiteral("Microsoft Edge | Chat Helper | ") + planted.edge},
         true},
        {QStringLiteral("Vivaldi"),
         {QStringLiteral("Vivaldi | Packed Tool | ") + planted.vivaldiJson},
         true},
        {QStringLiteral("Arc"), {}, false},
        {QStringLiteral("Yandex"), {}, false},
        {QStringLiteral("Opera"), {QStringLiteral("Opera | Twit Tube | ") + planted.opera}, true},
    };
    const auto& family = CChromeExtCollection::Family();
    // A member added to or dropped from Family() fails here before any case is compared.
    ASSERT_EQ(family.size(), std::size(cases));
    // One capture spans all the collections, so none of them may write a console line, not even
    // for a browser that is not found.
    ConsoleCapture console;
    for (size_t index = 0; index < family.size(); ++index) {
        SCOPED_TRACE(cases[index].browser.toStdString());
        EXPECT_EQ(family[index].name, cases[index].browser);
        const CChromeExtCollection collection(home.folders, family[index]);
        EXPECT_EQ(Listing(collection), cases[index].rows);
        // Chromium, Arc and Yandex have nothing planted, so they are expected to report the
        // browser as not found and to have empty rows.
        EXPECT_EQ(collection.BrowserFound(), cases[index].found);
    }
    // Chrome's own collection is the family's first.
    EXPECT_EQ(Listing(CChromeExtCollection(home.folders)), cases[0].rows);
    EXPECT_TRUE(console.Lines().isEmpty()) << console.Lines().join(u'\n').toStdString();
}

TEST(ChromiumFamily, ProfilesAreListedInTheOrderOfTheirNamesBeforeTheExternalEntries) {
    TestHome home;
    const QString brave =
        QStringLiteral("Library/Application Support/BraveSoftware/Brave-Browser/");
    // Paths are appended in the exact order the collection must list them: each profile's folders
    // in turn, then the user file, then the machine file.
    QStringList expected;
    // "Default" counts without a "Preferences" file, as it always has for Chrome.
    for (const char* profile : {"Default", "Profile 1", "Profile 10", "profile 3"}) {
        const QString folder = brave + QString::fromUtf8(profile);
        // Only Default is left without Preferences; the other three count as profiles only because
        // of the file written here.
        if (QByteArray(profile) != "Default") {
            home.WriteFile(folder + QStringLiteral("/Preferences"), "{}");
        }
        // Each profile gets two extension folders, so the order inside a profile is checked as
        // well as the order between profiles.
        for (const char* id : {"one", "two"}) {
            expected << home.MakeFolder(folder + QStringLiteral("/Extensions/") +
                                        QString::fromUtf8(id));
        }
    }
    // The user-level external entry comes after every profile folder.
    expected << home.WriteFile(brave + QStringLiteral("External Extensions/user.json"), "{}");
    // The machine-level folder sits beside the home through "../machine"; cleanPath removes the
    // ".." so the path matches the one the collection reports.
    expected << QDir::cleanPath(home.WriteFile(
        QStringLiteral("../machine/") + brave + QStringLiteral("External Extensions/machine.crx"),
        "x"));

    // Index 2 is Brave Browser, matching the third case of the test above.
    const CChromeExtCollection collection(home.folders, CChromeExtCollection::Family()[2]);
    QStringList listed;
    for (int i = 0; i < collection.GetExtensionCount(); ++i) {
        listed << collection.GetExtensionFile(i).NativePath();
    }
    EXPECT_EQ(listed, expected);
}

// Both systems are checked, so a family member that has a row in only one system's table fails.
TEST(ChromiumFamily, EveryMemberHasARowInTheBrowserTable) {
    for (const auto system : {Browsers::System::Mac, Browsers::System::Linux}) {
        QStringList names;
        for (const auto& browser : Browsers::Table(system)) {
            names << browser.name;
        }
        for (const auto& member : CChromeExtCollection::Family()) {
            EXPECT_TRUE(names.contains(member.name)) << member.name.toStdString();
        }
    }
}

} // namespace
