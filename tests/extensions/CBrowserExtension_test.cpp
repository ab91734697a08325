// SPDX-License-Identifier: GPL-3.0-or-later
#include "extensions/CBrowserExtension.h"
#include "platform/Console.h"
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
    ScriptedExtension(const FileItem& file, const SpecialFolders& folders, QString name,
                      bool contents)
        : CBrowserExtension(file, folders), pScriptedName(std::move(name)), pContents(contents) {}

    QString GetName() override {
        ++nameCalls;
        return pScriptedName;
    }
    bool ContentsMatchPattern(const QString&) override {
        ++contentCalls;
        return pContents;
    }
    using CBrowserExtension::CreateExtractedFilesFolder;
    using CBrowserExtension::FolderContainsPattern;
    using CBrowserExtension::NameMatchesPattern;
    using CBrowserExtension::pExtractedFiles;

    int nameCalls = 0;
    int contentCalls = 0;

private:
    QString pScriptedName;
    bool pContents;
};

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
        ScriptedExtension extension(FileItem(home.PathOf(QStringLiteral("x"))), home.folders,
                                    QString::fromUtf8(c.name), c.contents);
        const QString where =
            QStringLiteral("%1 / %2 / %3")
                .arg(QString::fromUtf8(c.namePattern), QString::fromUtf8(c.contentPattern),
                     QString::fromUtf8(c.name));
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
    EXPECT_TRUE(extension.NameMatchesPattern(QStringLiteral("twit tube")));
    EXPECT_TRUE(extension.NameMatchesPattern(QStringLiteral("^free.*plus$")));
    EXPECT_FALSE(extension.NameMatchesPattern(QStringLiteral("^twit")));

    ConsoleCapture console;
    EXPECT_FALSE(extension.NameMatchesPattern(QStringLiteral("twit(")));
    ASSERT_EQ(console.Lines().size(), 1);
    EXPECT_TRUE(console.Lines().first().startsWith(QStringLiteral(
        "RegExException raised in CBrowserExtension.NameMatchesPattern - Error 0 : ")))
        << console.Lines().first().toStdString();
}

TEST(BrowserExtension, FolderContainsPatternSearchesEveryFileWithEgrep) {
    TestHome home;
    home.WriteFile(QStringLiteral("ext/js/deep/main.js"),
                   "function AcceptOffers(){ return 'it''s'; }\nvar flag = \"--inject\";\n");
    home.WriteFile(QStringLiteral("ext/README"), "nothing here\n");
    const FileItem folder(home.PathOf(QStringLiteral("ext")));
    ScriptedExtension extension(folder, home.folders, QString(), false);
    const QString marker = home.PathOf(QStringLiteral("PWNED"));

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
    };
    ConsoleCapture console;
    for (const auto& c : cases) {
        EXPECT_EQ(extension.FolderContainsPattern(folder, c.pattern), c.expected)
            << c.pattern.toStdString();
    }
    EXPECT_FALSE(QFile::exists(marker)) << "a pattern ran as a command";
    EXPECT_TRUE(console.Lines().isEmpty()) << console.Lines().join(u'\n').toStdString();

    // An invalid expression makes egrep fail with code 2.
    EXPECT_FALSE(extension.FolderContainsPattern(folder, QStringLiteral("(unclosed")));
    EXPECT_EQ(console.Lines(),
              QStringList{QStringLiteral(
                  "Error in CBrowserExtension.FolderContainsPattern: grep returned error code 2")});
}

TEST(BrowserExtension, FolderContainsPatternWithoutFolderOrPatternRunsNothing) {
    TestHome home;
    ToolRecorder tools(home);
    tools.Fake(QStringLiteral("egrep"), 0);
    const FileItem folder(home.MakeFolder(QStringLiteral("ext")));
    const FileItem missing(home.PathOf(QStringLiteral("missing")));
    ScriptedExtension extension(folder, home.folders, QString(), false);

    EXPECT_FALSE(extension.FolderContainsPattern(missing, QString()));
    EXPECT_FALSE(extension.FolderContainsPattern(missing, QStringLiteral("x")));
    EXPECT_FALSE(extension.FolderContainsPattern(FileItem(), QStringLiteral("x")));
    EXPECT_TRUE(extension.FolderContainsPattern(folder, QString()));
    EXPECT_EQ(tools.Count(QStringLiteral("egrep")), 0);
    EXPECT_TRUE(extension.FolderContainsPattern(folder, QStringLiteral("x")));
    EXPECT_EQ(tools.Count(QStringLiteral("egrep")), 1);
}

TEST(BrowserExtension, ExtractionFoldersHaveNamesOfTheirOwnAndGoWithTheirObject) {
    TestHome home;
    const FileItem temporary = home.folders.temporaryItems;
    // Another run's folder for an archive of the same name, busy with its own files.
    const QString othersFolder =
        temporary.NativePath() + QStringLiteral("/Odd 'name'.safariextz contents");
    const QString othersFile = othersFolder + QStringLiteral("/old/inner/stale.js");
    QDir().mkpath(QFileInfo(othersFile).absolutePath());
    QFile stale(othersFile);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    const FileItem archive(home.PathOf(QStringLiteral("Odd 'name'.safariextz")));
    auto first = std::make_unique<ScriptedExtension>(archive, home.folders, QString(), false);
    ScriptedExtension second(archive, home.folders, QString(), false);
    first->CreateExtractedFilesFolder();
    second.CreateExtractedFilesFolder();
    const QString firstFolder = first->pExtractedFiles.NativePath();
    QStringList both{firstFolder, second.pExtractedFiles.NativePath()};
    QStringList listed = ExtractionFoldersOf(home.folders, archive.Name());
    both.sort();
    listed.sort();
    EXPECT_EQ(listed, both);
    EXPECT_NE(both.first(), both.last());
    EXPECT_EQ(first->pExtractedFiles.Count(), 0);
    EXPECT_EQ(first->pExtractedFiles.Permissions(), 0700);
    EXPECT_EQ(temporary.Permissions(), 0700);
    EXPECT_TRUE(QFile::exists(othersFile));

    first.reset();
    EXPECT_FALSE(QFile::exists(firstFolder));
    EXPECT_TRUE(second.pExtractedFiles.IsFolder());
    EXPECT_TRUE(QFile::exists(othersFile));
}

TEST(BrowserExtension, DestroyingAnExtensionNeverUnpackedRunsNoCommand) {
    TestHome home;
    ToolRecorder tools(home);
    tools.Record(QStringLiteral("rm"));
    {
        ScriptedExtension extension(FileItem(home.PathOf(QStringLiteral("x.xpi"))), home.folders,
                                    QString(), false);
        EXPECT_TRUE(extension.pExtractedFiles.IsNull());
    }
    EXPECT_EQ(tools.Calls(), QStringList());
}

TEST(BrowserExtension, ExtractionFolderThatCannotBeMadeIsReported) {
    TestHome home;
    SpecialFolders folders = home.folders;
    // No private folder could be had at all.
    folders.temporaryItems = FileItem();
    ScriptedExtension extension(FileItem(home.PathOf(QStringLiteral("a.safariextz"))), folders,
                                QString(), false);
    ConsoleCapture console;
    extension.CreateExtractedFilesFolder();
    EXPECT_TRUE(extension.pExtractedFiles.IsNull());
    EXPECT_EQ(console.Lines(),
              QStringList{QStringLiteral("Error in CBrowserExtension.CreateExtractedFilesFolder: "
                                         "unable to create outFolder")});
}

} // namespace
