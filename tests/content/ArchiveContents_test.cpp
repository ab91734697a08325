// SPDX-License-Identifier: GPL-3.0-or-later
// Archives read in memory against what unpacking leaves on disk for the same archive: "unzip" for
// a ZIP archive (the unpacker the extensions' findings were made with), "bsdtar -x" for the rest.
#include "content/ArchiveContents.h"
#include "content/ContentPatterns.h"
#include "content/ContentSearch.h"
#include "support/ArchiveFixtures.h"
#include "support/ProgramRun.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
using ArchiveFixtures::Entries;

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The regular files the unpacker leaves, by path below the folder.
QMap<QString, QByteArray> Unpacked(const QString& archive, bool xar, const QString& folder) {
    QDir().mkpath(folder);
    if (xar) {
        RunProgram(QStringLiteral("bsdtar"),
                   {QStringLiteral("-xf"), archive, QStringLiteral("-C"), folder});
    } else {
        // With no terminal unzip answers "None" when asked to replace a file.
        RunProgram(QStringLiteral("unzip"), {archive, QStringLiteral("-d"), folder});
    }
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!QFileInfo(path).isSymLink()) {
            files.insert(QDir(folder).relativeFilePath(path), ReadAll(path));
        }
    }
    return files;
}

QMap<QString, QByteArray> InMemory(const ArchiveContents& contents) {
    QMap<QString, QByteArray> files;
    for (auto it = contents.keptFiles.constBegin(); it != contents.keptFiles.constEnd(); ++it) {
        files.insert(it.key(), it.value());
    }
    return files;
}

struct Case {
    const char* name;
    bool xar;
    Entries entries;
};

// Every entry is a small ".json" file, so the reading keeps each one and the two sides compare
// file by file.
std::vector<Case> Cases() {
    return {
        {"plain zip",
         false,
         {{"manifest.json", "{\"name\": \"Plain\"}"}, {"js/a.json", "one"}, {"js/b.json", "two"}}},
        {"zip climbing out and absolute",
         false,
         {{"../escape.json", "out"},
          {"/abs.json", "absolute"},
          {"ok.json", "fine"},
          {"a/../../up.json", "up"}}},
        {"zip with a name twice", false, {{"twice.json", "first"}, {"twice.json", "second"}}},
        {"zip with a symbolic link",
         false,
         {{"real.json", "real"}, {"link.json", "->/etc/hostname"}}},
        {"zip with dot parts", false, {{"./dot/./x.json", "dots"}}},
        {"xar",
         true,
         {{"Ext.safariextension/", ""},
          {"Ext.safariextension/Info.json", "info"},
          {"Ext.safariextension/s.json", "script"}}},
        {"xar with a name twice", true, {{"t.json", "first"}, {"t.json", "second"}}},
        {"xar climbing out", true, {{"../escape.json", "out"}, {"ok.json", "fine"}}},
    };
}

TEST(ArchiveContents, FilesAndContentsEqualWhatTheUnpackerLeaves) {
    for (const Case& c : Cases()) {
        QTemporaryDir work;
        const QString archive = work.filePath(QStringLiteral("archive"));
        if (c.xar) {
            ArchiveFixtures::MakeRawXar(archive, c.entries);
        } else {
            ArchiveFixtures::MakeRawZip(archive, c.entries);
        }
        const QMap<QString, QByteArray> expected =
            Unpacked(archive, c.xar, work.filePath(QStringLiteral("out")));
        const ArchiveContents contents = ArchiveContents::Read(
            ReadAll(archive), c.xar ? ArchiveContents::Format::Any : ArchiveContents::Format::Zip,
            nullptr);
        EXPECT_TRUE(contents.readable) << c.name;
        EXPECT_EQ(InMemory(contents), expected) << c.name;
    }
}

TEST(ArchiveContents, DamagedArchivesKeepWhatCanBeReadAndSayTheyAreDamaged) {
    QTemporaryDir work;
    const QString zip = work.filePath(QStringLiteral("e.zip"));
    ArchiveFixtures::MakeRawZip(zip, {{"open.json", "visible"}});
    ArchiveFixtures::AddEncryptedEntry(zip, QStringLiteral("secret.json"), "hidden");
    const ArchiveContents encrypted =
        ArchiveContents::Read(ReadAll(zip), ArchiveContents::Format::Zip, nullptr);
    EXPECT_TRUE(encrypted.readable);
    EXPECT_TRUE(encrypted.damaged);
    EXPECT_EQ(encrypted.keptFiles.value(QStringLiteral("open.json")), QByteArray("visible"));
    EXPECT_FALSE(encrypted.keptFiles.contains(QStringLiteral("secret.json")));

    for (const QByteArray& junk :
         {QByteArray(), QByteArray("not an archive at all"), ReadAll(zip).left(30)}) {
        const ArchiveContents none =
            ArchiveContents::Read(junk, ArchiveContents::Format::Zip, nullptr);
        EXPECT_FALSE(none.readable) << junk.size();
        EXPECT_TRUE(none.keptFiles.isEmpty());
    }
}

TEST(ArchiveContents, AnArchiveThatUnpacksToEndlessDataStaysBounded) {
    QTemporaryDir work;
    // 1.2 GB of zeros compress to about a megabyte; reading stops at the cap.
    const QString big = work.filePath(QStringLiteral("zeros.bin"));
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(ArchiveContents::kUnpackedCap + 200 * 1024 * 1024));
    }
    const QString zip = work.filePath(QStringLiteral("bomb.zip"));
    ASSERT_EQ(
        RunProgram(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-j"), zip, big})
            .exitCode,
        0);
    QFile::remove(big);
    const ContentPatterns patterns({QStringLiteral("never-there")});
    ContentSearch search(patterns);
    const ArchiveContents contents =
        ArchiveContents::Read(ReadAll(zip), ArchiveContents::Format::Zip, &search);
    EXPECT_TRUE(contents.readable);
    // The search stops at its own bound and says so; the rest of the data is never unpacked.
    EXPECT_TRUE(search.Matches().cut);
    EXPECT_FALSE(search.Matches().matched[0]);
}

// Bulk data placed before an extension's own files must not hide them: its manifest is still
// read for the name, and what the search did not reach is told, not taken for clean.
TEST(ArchiveContents, ZerosBeforeTheManifestCannotHideIt) {
    QTemporaryDir work;
    const QString folder = work.filePath(QStringLiteral("ext"));
    QDir().mkpath(folder);
    {
        QFile zeros(folder + QStringLiteral("/0-padding.bin"));
        ASSERT_TRUE(zeros.open(QIODevice::WriteOnly));
        ASSERT_TRUE(zeros.resize(ArchiveContents::kUnpackedCap + 1));
        QFile manifest(folder + QStringLiteral("/manifest.json"));
        ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
        manifest.write(R"({"name": "Coupon Helper"})");
        QFile code(folder + QStringLiteral("/background.js"));
        ASSERT_TRUE(code.open(QIODevice::WriteOnly));
        code.write("fetch('https://tracker.example.net/')\n");
    }
    const QString zip = work.filePath(QStringLiteral("padded.xpi"));
    // In this order: the zeros first.
    ASSERT_EQ(RunProgram(QStringLiteral("zip"),
                         {QStringLiteral("-q"), QStringLiteral("-j"), zip,
                          folder + QStringLiteral("/0-padding.bin"),
                          folder + QStringLiteral("/manifest.json"),
                          folder + QStringLiteral("/background.js")})
                  .exitCode,
              0);
    QFile::remove(folder + QStringLiteral("/0-padding.bin"));
    const ContentPatterns patterns({QStringLiteral("tracker\\.example")});
    ContentSearch search(patterns);
    const ArchiveContents contents =
        ArchiveContents::Read(ReadAll(zip), ArchiveContents::Format::Zip, &search);
    EXPECT_EQ(contents.keptFiles.value(QStringLiteral("manifest.json")),
              QByteArray(R"({"name": "Coupon Helper"})"));
    EXPECT_TRUE(contents.paths.contains(QStringLiteral("background.js")));
    EXPECT_FALSE(contents.damaged);
    EXPECT_TRUE(search.Matches().cut);
    EXPECT_FALSE(search.Matches().cutReason.isEmpty());
}

// The search's bound and the unpacking bound, each met alone: under the search's bound nothing is
// cut; past it the search stops but the naming files after it are kept; past the unpacking bound
// the archive is damaged.
TEST(ArchiveContents, EachBoundStopsOnlyWhatItBounds) {
    QTemporaryDir work;
    const QString zip = work.filePath(QStringLiteral("s.zip"));
    ArchiveFixtures::MakeRawZip(zip, {{"big.js", QByteArray(60 * 1024, 'x')},
                                      {"manifest.json", "{}"},
                                      {"late.js", "tracker.example.net"}});
    const ContentPatterns patterns({QStringLiteral("tracker\\.example")});
    struct Row {
        const char* name;
        ArchiveContents::Limits limits;
        bool cut;
        bool found;
        bool damaged;
        bool manifestKept;
    };
    const std::vector<Row> rows = {
        {"both bounds far", {8 << 20, 8 << 20}, false, true, false, true},
        {"search bound inside the first file", {8 << 20, 10 * 1024}, true, false, false, true},
        {"unpacking bound inside the first file", {10 * 1024, 8 << 20}, false, false, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ContentSearch search(patterns);
        const ArchiveContents contents = ArchiveContents::Read(
            ReadAll(zip), ArchiveContents::Format::Zip, &search, row.limits);
        EXPECT_EQ(search.Matches().cut, row.cut);
        EXPECT_EQ(search.Matches().matched[0], row.found);
        EXPECT_EQ(contents.damaged, row.damaged);
        EXPECT_EQ(contents.keptFiles.contains(QStringLiteral("manifest.json")), row.manifestKept);
    }
}

TEST(ArchiveContents, EveryFileIsSearchedOnceWithTheEntryUnzipKeepsOfTwoSameNamedOnes) {
    QTemporaryDir work;
    const QString zip = work.filePath(QStringLiteral("s.zip"));
    ArchiveFixtures::MakeRawZip(zip, {{"a.js", "first-version"},
                                      {"deep/b/c.js", "tracker.example.net"},
                                      {"a.js", "second-version"}});
    const ContentPatterns patterns({QStringLiteral("first-version"),
                                    QStringLiteral("second-version"),
                                    QStringLiteral("tracker\\.example")});
    ContentSearch search(patterns);
    ArchiveContents::Read(ReadAll(zip), ArchiveContents::Format::Zip, &search);
    EXPECT_EQ(search.Matches().matched, (std::vector<bool>{true, false, true}));
}
} // namespace
