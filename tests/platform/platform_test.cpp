// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileItem.h"
#include "platform/Shell.h"
#include "platform/ShellQuote.h"
#include "platform/Text.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Each hostile name must reach a command as exactly one, unchanged word. A tilde that starts a
// word unquoted would become a home folder.
TEST(ShellQuote, HostileNamesRoundTripThroughTheShell) {
    // Each name exercises one thing the shell would act on: quotes, expansion, globbing, line
    // breaks, a leading dash or tilde, and the empty QString, which must still arrive as one empty
    // word and print "<>".
    const QStringList names = {
        QStringLiteral("plain"),
        QStringLiteral("two words"),
        QStringLiteral("double\"quote"),
        QStringLiteral("single'quote"),
        QStringLiteral("dollar$HOME"),
        QStringLiteral("back`tick`"),
        QStringLiteral("star*"),
        QStringLiteral("question?"),
        QStringLiteral("[bracket]"),
        QStringLiteral("back\\slash"),
        QStringLiteral("line\nbreak"),
        QStringLiteral("-leading-dash"),
        QStringLiteral("~"),
        QStringLiteral("semi;colon&amp|pipe>redirect<(paren)"),
        QStringLiteral("tab\there"),
        QStringLiteral("trailing newline\n"),
        QStringLiteral("Grüße ☃"),
        QString(),
        QStringLiteral("~/x"),
        QStringLiteral("~root/x"),
        // A word that starts with "#" unquoted would start a comment and vanish.
        QStringLiteral("#not-a-comment"),
    };
    // The whole output is compared, so a split word, a dropped character or any expansion shows up
    // as a mismatch.
    for (const QString& name : names) {
        // printf prints the word between markers; a split word would print two markers pairs.
        const ShellResult result = Shell::Run(QStringLiteral("printf '<%s>' ") + ShellQuote(name));
        // A quoting error that leaves the command unparsable also shows here as a nonzero exit
        // code.
        EXPECT_EQ(result.exitCode, 0) << name.toStdString();
        EXPECT_EQ(result.output, u'<' + name + u'>') << name.toStdString();
    }
}

// ShellPath quotes the item's path for the shell; a name with a newline checks that cat gets one
// literal path and not two words.
TEST(ShellQuote, HostileFileNamesWorkAsPathsOfRealFiles) {
    TestHome home;
    for (const QString& name : {QStringLiteral("a b$c`d'e\"f*?[g]\\h"), QStringLiteral("x\ny")}) {
        const QString path = home.WriteFile(name, "content");
        const ShellResult result = Shell::Run(QStringLiteral("cat ") + FileItem(path).ShellPath());
        EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
        EXPECT_EQ(result.output, QStringLiteral("content"));
    }
}

// Standard output and standard error come back together in one text, in the order written; 127 is
// the shell's exit code for a command it cannot find.
TEST(Shell, GivesOutputOfBothStreamsAndTheExitCode) {
    const ShellResult result = Shell::Run(QStringLiteral("echo out; echo err >&2; exit 3"));
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.output, QStringLiteral("out\nerr\n"));
    EXPECT_EQ(Shell::Run(QStringLiteral("no-such-command-anywhere")).exitCode, 127);
}

// The expected order compares names as text without regard to case: "10" sorts before "2" (no
// numeric order), and ".hidden" is listed (dot-files are not skipped).
TEST(FileItem, ListsAFolderByNameWithoutRegardToCase) {
    TestHome home;
    for (const char* name : {"beta", "Alpha", "alpha", "Gamma", ".hidden", "10", "2"}) {
        home.WriteFile(QStringLiteral("list/") + QString::fromLatin1(name));
    }
    const FileItem folder(home.PathOf(QStringLiteral("list")));
    QStringList listed;
    // Items are numbered from 1 to Count(), which is why Item(0) and Item(Count()+1) are checked
    // below to be null.
    for (int i = 1; i <= folder.Count(); ++i) {
        listed << folder.Item(i).Name();
    }
    EXPECT_EQ(listed, (QStringList{".hidden", "10", "2", "Alpha", "alpha", "beta", "Gamma"}));
    EXPECT_TRUE(folder.Item(0).IsNull());
    EXPECT_TRUE(folder.Item(folder.Count() + 1).IsNull());
}

TEST(FileItem, NavigatesAndAnswersAboutItself) {
    TestHome home;
    const QString path = home.WriteFile(QStringLiteral("Library/Thing.plist"), "x");
    const FileItem item(path);
    EXPECT_EQ(item.Name(), QStringLiteral("Thing.plist"));
    EXPECT_EQ(item.Parent().Name(), QStringLiteral("Library"));
    EXPECT_EQ(item.Parent().Child(QStringLiteral("Thing.plist")), item);
    EXPECT_TRUE(item.Exists());
    EXPECT_FALSE(item.IsFolder());
    EXPECT_TRUE(item.Parent().IsFolder());
    // A trailing slash does not change the name, so "Library/" still gives "Library".
    EXPECT_EQ(FileItem(home.PathOf(QStringLiteral("Library/"))).Name(), QStringLiteral("Library"));
    EXPECT_EQ(home.folders.trash.Permissions(), 0700);

    // Child names an item whether or not it exists, so it can be created as a folder and then
    // deleted.
    const FileItem missing = item.Parent().Child(QStringLiteral("missing"));
    EXPECT_FALSE(missing.Exists());
    EXPECT_TRUE(missing.CreateAsFolder());
    EXPECT_TRUE(missing.IsFolder());
    EXPECT_TRUE(missing.Delete());
    EXPECT_FALSE(missing.Exists());

    // A default-built FileItem is null: it does not exist, has no entries, and its children are
    // null as well.
    const FileItem nil;
    EXPECT_FALSE(nil.Exists());
    EXPECT_EQ(nil.Count(), 0);
    EXPECT_TRUE(nil.Child(QStringLiteral("x")).IsNull());
}

// Leading spaces are skipped, a sign is read, reading stops at the first non-digit (".9" is
// dropped), no digits gives 0, and a value past the 32-bit range is clamped to 2147483647.
TEST(Text, LeadingNumberOfAText) {
    const struct {
        const char* text;
        qint32 number;
    } cases[] = {{"42", 42},
                 {"12abc", 12},
                 {"abc", 0},
                 {"", 0},
                 {" 7\n", 7},
                 {"-3", -3},
                 {"99999999999", 2147483647},
                 {"41.9", 41},
                 {"+5", 5}};
    for (const auto& c : cases) {
        EXPECT_EQ(Text::ToInt32(QString::fromLatin1(c.text)), c.number) << c.text;
    }
}

// What a terminal would act on never reaches it: an escape sequence that retitles the window or
// clears the screen, a line break that forges a line of its own, the C1 controls.
TEST(Text, EscapeControlsLeavesNothingATerminalActsOn) {
    // ESC, BEL, CR, DEL and the C1 control 0x9B are shown as \x plus two upper-case hex digits, \n
    // and \t as backslash escapes; printable non-ASCII such as é and the no-break space U+00A0
    // pass through unchanged.
    const struct {
        QString text;
        QString shown;
    } cases[] = {
        {QStringLiteral("plain name"), QStringLiteral("plain name")},
        {QStringLiteral("\x1b]0;owned\x07"), QStringLiteral("\\x1B]0;owned\\x07")},
        {QStringLiteral("\x1b[2J"), QStringLiteral("\\x1B[2J")},
        {QStringLiteral("a\nLogin items"), QStringLiteral("a\\nLogin items")},
        {QStringLiteral("tab\there"), QStringLiteral("tab\\there")},
        {QStringLiteral("\r\x7f"), QStringLiteral("\\x0D\\x7F")},
        {QString(QChar(0x9b)) + QStringLiteral("2J"), QStringLiteral("\\x9B2J")},
        {QStringLiteral("caf\u00e9 \u00a0"), QStringLiteral("caf\u00e9 \u00a0")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text::EscapeControls(c.text), c.shown) << c.text.toStdString();
    }
}

} // namespace
