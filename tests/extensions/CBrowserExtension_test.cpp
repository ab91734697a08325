// SPDX-License-Identifier: GPL-3.0-or-later
#include "content/ContentPatterns.h"
#include "extensions/CBrowserExtension.h"
#include "platform/Console.h"
#include "support/ArchiveFixtures.h"
#include "support/ExtensionProbes.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// A base extension whose name and content answers are scripted and whose calls are counted, to
// show which tests MatchesSignature runs.
class ScriptedExtension : public CBrowserExtension {
public:
    // The file and folders go to the base; only the name and the content answer are scripted.
    ScriptedExtension(const FileItem& file, const SpecialFolders& folders, QString name,
                      bool contents)
        : CBrowserExtension(file, folders), pScriptedName(std::move(name)), pContents(contents) {}

    // Counts each read so the test can tell whether MatchesSignature asked for the name at all.
    QString GetName() override {
        ++nameCalls;
        return pScriptedName;
    }
    // The pattern is ignored; every content search gives the scripted answer and is counted.
    bool ContentsMatchPattern(const QString&) override {
        ++contentCalls;
        return pContents;
    }
    using CBrowserExtension::NameMatchesPattern;

    int nameCalls = 0;
    int contentCalls = 0;

private:
    QString pScriptedName;
    bool pContents;
};

// Rows trace the rules: an empty content pattern means no content search; an empty name pattern
// means the name is not read; with both patterns the name is tested first and contents are
// searched only when it matches, as in the "Other" row; with both empty the name is read but no
// content search runs, and the result is true.
TEST(BrowserExtension, MatchesSignatureRunsOnlyTheTestsItNeeds) {
    TestHome home;
    const struct {
        const char* namePattern;
        const char* contentPattern;
        const char* name;
        bool contents;
        bool expected;
        bool readsName;
        bool searchesContents;
    } cases[] = {
        {"genieo", "", "Genieo Helper", true, true, true, false},
        {"genieo", "", "Other", true, false, true, false},
        {"", "AcceptOffers", "Other", true, true, false, true},
        {"", "AcceptOffers", "Genieo", false, false, false, true},
        {"genieo", "AcceptOffers", "GENIEO", true, true, true, true},
        {"genieo", "AcceptOffers", "GENIEO", false, false, true, true},
        {"genieo", "AcceptOffers", "Other", true, false, true, false},
        {"", "", "Anything", true, true, true, false},
    };
    for (const auto& c : cases) {
        // A fresh extension for each row, so both counters start at zero.
        ScriptedExtension extension(FileItem(home.PathOf(QStringLiteral("x"))), home.folders,
                                    QString::fromUtf8(c.name), c.contents);
        const QString where =
            QStringLiteral("%1 / %2 / %3")
                .arg(QString::fromUtf8(c.namePattern), QString::fromUtf8(c.contentPattern),
                     QString::fromUtf8(c.name));
        // Matching "genieo" against "GENIEO" shows that the name test ignores case.
        EXPECT_EQ(extension.MatchesSignature(QString::fromUtf8(c.namePattern),
                                             QString::fromUtf8(c.contentPattern)),
                  c.expected)
            << where.toStdString();
        EXPECT_EQ(extension.nameCalls > 0, c.readsName) << where.toStdString();
        EXPECT_EQ(extension.contentCalls > 0, c.searchesContents) << where.toStdString();
    }
}

TEST(BrowserExtension, NameTestIgnoresCaseAndMatchesAnywhere) {
    TestHome home;
    ScriptedExtension extension(FileItem(home.PathOf(QStringLiteral("x"))), home.folders,
                                QStringLiteral("Free TWIT TUBE Plus"), false);
    // The pattern is unanchored, so it matches in the middle of the name and ignores case.
    EXPECT_TRUE(extension.NameMatchesPattern(QStringLiteral("twit tube")));
    EXPECT_TRUE(extension.NameMatchesPattern(QStringLiteral("^free.*plus$")));
    // Fails because the name begins with "Free", not "Twit".
    EXPECT_FALSE(extension.NameMatchesPattern(QStringLiteral("^twit")));

    ConsoleCapture console;
    // An invalid expression gives false and writes exactly one console line instead of matching or
    // throwing.
    EXPECT_FALSE(extension.NameMatchesPattern(QStringLiteral("twit(")));
    ASSERT_EQ(console.Lines().size(), 1);
    EXPECT_TRUE(console.Lines().first().startsWith(QStringLiteral(
        "RegExException raised in CBrowserExtension.NameMatchesPattern - Error 0 : ")))
        << console.Lines().first().toStdString();
}

TEST(BrowserExtension, ANameDressedToLookLikeAnotherMatchesAsThatName) {
    TestHome home;
    const struct {
        const char* label;
        QString name;
        bool matches;
    } cases[] = {
        {"zero-width space", QStringLiteral("Twit\u200BTube"), true},
        {"no-break space", QStringLiteral("Twit\u00A0Tube"), true},
        {"soft hyphen", QStringLiteral("Tw\u00ADit Tube"), true},
        {"Cyrillic e and Greek o", QStringLiteral("Twit Tub\u0435 Pr\u03BF"), true},
        {"full-width letters", QStringLiteral("\uFF34wit Tube"), true},
        {"another name", QStringLiteral("Twist Tube"), false},
    };
    for (const auto& c : cases) {
        ScriptedExtension extension(FileItem(home.PathOf(QStringLiteral("x"))), home.folders,
                                    c.name, false);
        EXPECT_EQ(extension.NameMatchesPattern(QStringLiteral("Twit ?Tube")), c.matches) << c.label;
    }
}

TEST(BrowserExtension, ContentSearchReadsEveryFileInProcess) {
    TestHome home;
    home.WriteFile(QStringLiteral("ext/js/deep/main.js"),
                   "function AcceptOffers(){ return 'it''s'; }\nvar flag = \"--inject\";\n");
    home.WriteFile(QStringLiteral("ext/README"), "nothing here\n");
    const FileItem folder(home.PathOf(QStringLiteral("ext")));
    FirefoxProbe extension(folder, home.folders);
    // The last two patterns would create this file if any of them were run by a shell.
    const QString marker = home.PathOf(QStringLiteral("PWNED"));
    // Fake egrep and grep are recorded, so any run of them shows up in Calls, which must stay
    // empty.
    ToolRecorder tools(home);
    tools.Fake(QStringLiteral("egrep"), 0);
    tools.Fake(QStringLiteral("grep"), 0);

    const struct {
        QString pattern;
        bool expected;
    } cases[] = {
        {QStringLiteral("acceptoffers\\(\\)"), true},
        {QStringLiteral("it''s"), true},
        {QStringLiteral("it'+s"), true},
        {QStringLiteral("--inject"), true},
        {QStringLiteral("getSafariHistory|AcceptOff"), true},
        {QStringLiteral("getSafariHistory"), false},
        {QStringLiteral("'; touch ") + marker + QStringLiteral("; echo '"), false},
        {QStringLiteral("$(touch ") + marker + QStringLiteral(")"), false},
        {QString(), true},
    };
    ConsoleCapture console;
    for (const auto& c : cases) {
        EXPECT_EQ(extension.ContentsMatchPattern(c.pattern), c.expected) << c.pattern.toStdString();
    }
    EXPECT_FALSE(QFile::exists(marker)) << "a pattern ran as a command";
    // No console output for any valid pattern, including the shell-like ones.
    EXPECT_TRUE(console.Lines().isEmpty()) << console.Lines().join(u'\n').toStdString();
    EXPECT_EQ(tools.Calls(), QStringList());

    // An invalid expression gives the line grep's refusal always gave.
    EXPECT_FALSE(extension.ContentsMatchPattern(QStringLiteral("(unclosed")));
    EXPECT_EQ(console.Lines(),
              QStringList{QStringLiteral(
                  "Error in CBrowserExtension.FolderContainsPattern: grep returned error code 2")});
}

TEST(BrowserExtension, TheScansPatternsAreSearchedOnceForAllItems) {
    TestHome home;
    home.WriteFile(QStringLiteral("ext/a.js"), "var host = 'ads.example.com';\n");
    const FileItem folder(home.PathOf(QStringLiteral("ext")));
    FirefoxProbe extension(folder, home.folders);
    // The scan's patterns are given up front, so the first search looks for all of them in one
    // pass and keeps each answer.
    extension.UseContentPatterns(std::make_shared<const ContentPatterns>(
        QStringList{QStringLiteral("ads\\.example"), QStringLiteral("nowhere")}));
    EXPECT_TRUE(extension.ContentsMatchPattern(QStringLiteral("ads\\.example")));
    // The file is gone, but its answers were read at the first look.
    QFile::remove(home.PathOf(QStringLiteral("ext/a.js")));
    // Still true after the file is removed, because the answer comes from what was kept at the
    // first search.
    EXPECT_TRUE(extension.ContentsMatchPattern(QStringLiteral("ads\\.example")));
    // "nowhere" was one of the scan's patterns, so its kept answer is given without reading the
    // files again.
    EXPECT_FALSE(extension.ContentsMatchPattern(QStringLiteral("nowhere")));
    // A pattern the scan did not name is searched on its own, in the files as they are now.
    EXPECT_FALSE(extension.ContentsMatchPattern(QStringLiteral("ads")));
}

TEST(BrowserExtension, PackedExtensionsAreReadInMemoryWithoutAnyFileOrTool) {
    TestHome home;
    ToolRecorder tools(home);
    // Each listed tool is recorded, so unpacking, deleting or searching through any of them would
    // raise the call count.
    for (const char* tool : {"unzip", "bsdtar", "xar", "rm", "egrep", "grep", "sh"}) {
        tools.Record(QString::fromLatin1(tool));
    }
    home.WriteFile(QStringLiteral("src/install.rdf"),
                   "<RDF><Description><em:name>Packed One</em:name></Description></RDF>");
    home.WriteFile(QStringLiteral("src/content/overlay.js"), "track('adserver.test');\n");
    const QString xpi = home.PathOf(QStringLiteral("packed.xpi"));
    ArchiveFixtures::MakeZip(home.PathOf(QStringLiteral("src")), xpi);
    // Counted after the archive is built, so only calls made by the extension are compared.
    const int before = tools.Calls().size();
    const QStringList homeBefore = TreeBelow(home.Path());
    {
        // Scoped so the extension is destroyed before the final count, which therefore also
        // catches tools run when it is torn down.
        FirefoxProbe extension{FileItem(xpi), home.folders};
        EXPECT_EQ(extension.GetName(), QStringLiteral("Packed One"));
        EXPECT_TRUE(extension.ContentsMatchPattern(QStringLiteral("adserver\\.test")));
        EXPECT_FALSE(extension.ContentsMatchPattern(QStringLiteral("elsewhere")));
        // The tree is checked while the extension still exists, so no unpacked copy may sit in the
        // home even during its use.
        EXPECT_EQ(TreeBelow(home.Path()), homeBefore);
    }
    EXPECT_EQ(tools.Calls().size(), before);
}

// A back-reference can take hours on a crafted line, so grep confirms such a pattern under the
// time limit, and only on the lines that hold its literals: without one, no grep starts at all.
TEST(BrowserExtension, BackReferencesAreConfirmedByGrepOnTheLinesThatMayMatch) {
    TestHome home;
    ToolRecorder tools(home);
    tools.Record(QStringLiteral("grep"));
    // "Tracker-tracker" matches "(tracker)-\1" only if the back-reference ignores case as well.
    home.WriteFile(QStringLiteral("ext/a.js"), "var x = 'Tracker-tracker';\nother line\n");
    home.WriteFile(QStringLiteral("src/install.rdf"),
                   "<RDF><Description><em:name>Packed</em:name></Description></RDF>");
    home.WriteFile(QStringLiteral("src/js/b.js"), "call('tracker-TRACKER');\n");
    const QString xpi = home.PathOf(QStringLiteral("packed.xpi"));
    ArchiveFixtures::MakeZip(home.PathOf(QStringLiteral("src")), xpi);
    const struct {
        QString pattern;
        bool expected;
        // Expected grep runs: one when some line holds the literal "tracker", none for
        // "(absent)-\1", since no line holds "absent".
        int greps;
    } cases[] = {
        {QStringLiteral("(tracker)-\\1"), true, 1},
        {QStringLiteral("(tracker)-\\1z"), false, 1},
        {QStringLiteral("(absent)-\\1"), false, 0},
    };
    ConsoleCapture console;
    // The same rows are run on an unpacked folder and on a packed xpi, and both must give the same
    // results and grep counts.
    for (const QString& path : {home.PathOf(QStringLiteral("ext")), xpi}) {
        FirefoxProbe extension(FileItem(path), home.folders);
        for (const auto& c : cases) {
            const int before = tools.Count(QStringLiteral("grep"));
            EXPECT_EQ(extension.ContentsMatchPattern(c.pattern), c.expected)
                << c.pattern.toStdString() << " in " << path.toStdString();
            EXPECT_EQ(tools.Count(QStringLiteral("grep")) - before, c.greps)
                << c.pattern.toStdString() << " in " << path.toStdString();
        }
    }
    // No console line, so no grep run reported an error or ran out of time.
    EXPECT_TRUE(console.Lines().isEmpty()) << console.Lines().join(u'\n').toStdString();
}

} // namespace
