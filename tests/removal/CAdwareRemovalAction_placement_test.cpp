// SPDX-License-Identifier: GPL-3.0-or-later
#include "extensions/CBrowserExtension.h"
#include "platform/Console.h"
#include "removal/CAdwareExtensionRemovalAction.h"
#include "removal/CAdwareFileRemovalAction.h"
#include "removal/CAdwareLoginRemovalAction.h"
#include "support/ScannerHarness.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// harness is declared before scanner, so it is built first; the constructor needs that order,
// because scanner is a reference to what harness.Make() returns.
class RemovalActions : public ::testing::Test {
protected:
    RemovalActions() : scanner(harness.Make()) {}

    // Every file action made here belongs to the family "Family"; havingContent defaults to empty,
    // which adds no content test.
    CAdwareFileRemovalAction File(const QString& path, const QString& relativeTo,
                                  const QString& havingContent = QString()) {
        return CAdwareFileRemovalAction(scanner.FindingsContext(), QStringLiteral("Family"), path, relativeTo,
                                        havingContent);
    }

    ScannerHarness harness;
    ExposedScanner& scanner;
};

// relativeTo is compared without regard to case ("HoMe" works); a base name it does not know
// ("homes"), or a base with nothing behind it, finds nothing, and so does an empty path.
TEST_F(RemovalActions, FileItemsArePlacedByRelativeTo) {
    const QString agent = harness.home.WriteFile(QStringLiteral("Library/LaunchAgents/a.plist"));
    struct Case {
        QString path;
        QString relativeTo;
        QString found; // expected native path, empty when nothing should be found
    };
    const QList<Case> cases = {
        {"Library/LaunchAgents/a.plist", "home", agent},
        {"Library/LaunchAgents/a.plist", "HoMe", agent},
        {"Library/LaunchAgents/a.plist", "homes", ""},
        {"Library/LaunchAgents/a.plist", "ffprofile", ""}, // no Firefox profile at all
        {"Library/LaunchAgents/missing.plist", "home", ""},
        {agent, "", agent},
        // A relative path without a base would depend on the working folder.
        {"Library/LaunchAgents/a.plist", "", ""},
        // An item without a path must not name the home folder itself.
        {"", "home", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.path + u'|' + c.relativeTo).toStdString());
        const auto action = File(c.path, c.relativeTo);
        // Exists and Description agree: a found file is described by its native path, and anything
        // not found by "Error: file = nil".
        EXPECT_EQ(action.Exists(), !c.found.isEmpty());
        EXPECT_EQ(action.Description(),
                  c.found.isEmpty() ? QStringLiteral("Error: file = nil") : c.found);
        EXPECT_EQ(action.AdwareName(), QStringLiteral("Family"));
    }
}

// For FFProfile the base is the profile folder passed as the last argument; "../other.js" points
// at a file that exists, yet it is not found because it lies outside that profile.
TEST_F(RemovalActions, AnFfprofileItemIsPlacedInTheProfileItIsGivenAndStaysInside) {
    const QString profiles = QStringLiteral(".mozilla/firefox/");
    const QString prefs = harness.home.WriteFile(profiles + QStringLiteral("abc.default-esr/prefs.js"));
    harness.home.WriteFile(profiles + QStringLiteral("other.js"));
    const FileItem profile(harness.home.PathOf(profiles + QStringLiteral("abc.default-esr")));
    const auto inProfile = [&](const QString& path) {
        return CAdwareFileRemovalAction(scanner.FindingsContext(), QStringLiteral("Family"), path,
                                        QStringLiteral("FFProfile"), QString(), profile);
    };
    EXPECT_EQ(inProfile(QStringLiteral("prefs.js")).Description(), prefs);
    EXPECT_FALSE(inProfile(QStringLiteral("../other.js")).Exists());
    // Without a profile there is no base: nothing is found.
    EXPECT_FALSE(File(QStringLiteral("prefs.js"), QStringLiteral("ffprofile")).Exists());
}

// The pattern is a regular expression (the "\\(" escapes), matched without regard to case; an
// empty pattern accepts any file, a folder never matches, and a binary file is still searched.
TEST_F(RemovalActions, HavingContentKeepsOnlyFilesWhoseContentMatches) {
    const QString script = harness.home.WriteFile(QStringLiteral("Library/mxp.min.js"),
                                                  "var x;\nfunction acceptoffers(){ go(); }\n");
    // The explicit length keeps the embedded NUL bytes in the QByteArray; the "- 1" drops only the
    // NUL that ends the literal.
    static const char bytes[] = "\xff\xfe\x00\xc3(GNSingletonGlobalCalculator\x00\x80";
    const QByteArray binary(bytes, sizeof bytes - 1);
    const QString executable = harness.home.WriteFile(QStringLiteral("Library/engine"), binary);
    harness.home.MakeFolder(QStringLiteral("Library/Folder"));
    struct Case {
        QString path;
        QString pattern;
        bool found;
    };
    const QList<Case> cases = {
        {"Library/mxp.min.js", "function AcceptOffers\\(\\)\\{", true}, // letter case ignored
        {"Library/mxp.min.js", "RejectOffers", false},
        {"Library/mxp.min.js", "", true},
        {"Library/engine", "GNSingletonGlobalCalculator", true}, // invalid UTF-8 around it
        {"Library/Folder", "anything", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.path + u'|' + c.pattern).toStdString());
        EXPECT_EQ(File(c.path, QStringLiteral("home"), c.pattern).Exists(), c.found);
    }
}

// A null item, a missing file, and an existing file with an empty pattern are answered without
// printing anything; only a pattern that is not valid ("hello(" leaves a group open) prints
// exactly one error line.
TEST_F(RemovalActions, FileContainsPatternAnswersFalseForWhatItCannotSearch) {
    const QString file = harness.home.WriteFile(QStringLiteral("Library/a.txt"), "hello world");
    auto action = File(file, QString());
    ConsoleCapture console;
    EXPECT_FALSE(action.FileContainsPattern(FileItem(), QStringLiteral("x")));
    EXPECT_FALSE(action.FileContainsPattern(FileItem(file + QStringLiteral(".gone")), QString()));
    EXPECT_TRUE(action.FileContainsPattern(FileItem(file), QString()));
    EXPECT_TRUE(console.Lines().isEmpty());

    EXPECT_FALSE(action.FileContainsPattern(FileItem(file), QStringLiteral("hello(")));
    ASSERT_EQ(console.Lines().size(), 1);
    EXPECT_TRUE(console.Lines().first().startsWith(
        QStringLiteral("Error (0) in CAdwareFileRemovalAction.FileContainsPattern : ")));
}

// The lambda sets the login items text before it builds the action, because each action takes the
// text the scanner holds when it is made.
TEST_F(RemovalActions, LoginItemsArePresentWhenTheirNameOccursInTheLastScansText) {
    // Each finding is made from the login items the scan read at that moment.
    const auto made = [&](const QString& loginItems, const QString& name) {
        scanner.SetLoginItems(loginItems);
        return CAdwareLoginRemovalAction(scanner.FindingsContext(), QStringLiteral("MacDefender"),
                                         name);
    };
    const QString macShield = QStringLiteral("macshield");
    EXPECT_EQ(made(QString(), macShield).Description(),
              QStringLiteral("Login item named: macshield"));
    EXPECT_FALSE(made(QString(), macShield).Exists());
    const QString listed = QStringLiteral("Dropbox, MacShield Helper, iTunesHelper");
    // The check is a case-insensitive substring search: "macshield" matches within "MacShield
    // Helper".
    EXPECT_TRUE(made(listed, macShield).Exists()) << "a part of another item's name counts";
    EXPECT_FALSE(made(listed, QString()).Exists()) << "an empty name is never a login item";
    EXPECT_FALSE(made(QStringLiteral("Dropbox, iTunesHelper"), macShield).Exists());
}

// Of the four entries, the nullptr is dropped, leaving three extensions; the one without a file is
// kept but adds nothing, so Description joins only the two paths with " , ".
TEST_F(RemovalActions, ExtensionFindingsListTheirExtensionsFiles) {
    const SpecialFolders& folders = harness.home.folders;
    const QString first = harness.home.MakeFolder(QStringLiteral("Library/Ext/one"));
    const QString second = harness.home.MakeFolder(QStringLiteral("Library/Ext/two"));
    const std::vector<std::shared_ptr<CBrowserExtension>> extensions = {
        std::make_shared<CBrowserExtension>(FileItem(first), folders),
        nullptr,
        std::make_shared<CBrowserExtension>(FileItem(), folders), // no file: adds nothing
        std::make_shared<CBrowserExtension>(FileItem(second), folders),
    };
    const CAdwareExtensionRemovalAction action(QStringLiteral("Spigot"), extensions);
    EXPECT_TRUE(action.Exists());
    EXPECT_EQ(action.Extensions().size(), 3u);
    EXPECT_EQ(action.Description(), first + QStringLiteral(" , ") + second);

    // A finding whose only entry is nullptr has nothing to show: it does not exist and its
    // description is empty.
    const CAdwareExtensionRemovalAction none(QStringLiteral("Spigot"), {nullptr});
    EXPECT_FALSE(none.Exists());
    EXPECT_EQ(none.Description(), QString());
}

// Each copy of a finding is an item of its own, named at scan time, that can be chosen alone: its
// finding keeps the flags and moves that copy only.
TEST_F(RemovalActions, EachCopyOfAnExtensionFindingIsAnItemChosenAlone) {
    // The extension without a file gives no item, so three extensions yield two items, one per
    // copy, each with its own browser and profile.
    const SpecialFolders& folders = harness.home.folders;
    const QString first = harness.home.MakeFolder(QStringLiteral("Library/Ext/one"));
    const QString second = harness.home.MakeFolder(QStringLiteral("Library/Ext/two"));
    const auto copy = [&](const QString& path, const QString& browser, const QString& profile) {
        auto extension = std::make_shared<CBrowserExtension>(FileItem(path), folders);
        extension->SetBrowser(browser);
        extension->SetProfile(profile);
        return extension;
    };
    CAdwareExtensionRemovalAction action(
        QStringLiteral("Spigot"),
        {copy(first, QStringLiteral("Google Chrome"), QStringLiteral("Default")),
         std::make_shared<CBrowserExtension>(FileItem(), folders), // no file: no item
         copy(second, QStringLiteral("Brave Browser"), QStringLiteral("Profile 1"))});
    // These flags are set on the whole finding; every one-item action that OnePerItem makes below
    // must carry them.
    action.IsOptional(true);
    action.NeedsReview(true);
    action.QuitProcess(QStringLiteral("Spigot"));

    struct Expected {
        QString name, browser, profile, path;
    };
    const Expected expected[] = {
        {"one", "Google Chrome", "Default", first},
        {"two", "Brave Browser", "Profile 1", second},
    };
    ASSERT_EQ(action.Items().size(), std::size(expected));
    // OnePerItem makes one action per item, in the same order as Items(), each with a single step
    // for that copy's path.
    const auto split = action.OnePerItem();
    ASSERT_EQ(split.size(), std::size(expected));
    for (size_t index = 0; index < std::size(expected); ++index) {
        SCOPED_TRACE(index);
        const Expected& e = expected[index];
        const CAdwareExtensionRemovalAction::Item& item = action.Items()[index];
        EXPECT_EQ(item.name, e.name);
        EXPECT_EQ(item.browser, e.browser);
        EXPECT_EQ(item.profile, e.profile);
        EXPECT_EQ(item.paths, QStringList{e.path});

        const CAdwareExtensionRemovalAction& one = *split[index];
        EXPECT_EQ(one.Description(), e.path);
        ASSERT_EQ(one.Steps().size(), 1u);
        EXPECT_EQ(one.Steps()[0].path, e.path);
        EXPECT_EQ(one.Steps()[0].browser, e.browser);
        EXPECT_EQ(one.Items().size(), 1u);
        EXPECT_EQ(one.AdwareName(), QStringLiteral("Spigot"));
        EXPECT_TRUE(one.IsOptional());
        EXPECT_TRUE(one.NeedsReview());
        EXPECT_EQ(one.QuitProcess(), QStringLiteral("Spigot"));
    }
    // The whole finding still reads and moves as it did: the scan log and the command line show it
    // as one.
    EXPECT_EQ(action.Description(), first + QStringLiteral(" , ") + second);
    // Splitting does not change the whole finding: it still has one step for each copy.
    EXPECT_EQ(action.Steps().size(), 2u);

    // What an item moves was settled when the finding was made, not looked up again: its copy
    // gone meanwhile, the item still names what the scan saw (the run then finds it gone).
    ASSERT_TRUE(QDir(second).removeRecursively());
    // After the second copy's folder is deleted, splitting still gives two actions, because each
    // step's seen record was taken when the finding was made and is not looked up again.
    const auto later = action.OnePerItem();
    ASSERT_EQ(later.size(), 2u);
    ASSERT_EQ(later[1]->Steps().size(), 1u);
    // seen.known is still true and equals the whole finding's record for that step, so the run,
    // not the split, is what notices the copy is gone.
    EXPECT_TRUE(later[1]->Steps()[0].seen.known);
    EXPECT_EQ(later[1]->Steps()[0].seen, action.Steps()[1].seen);
}

} // namespace
