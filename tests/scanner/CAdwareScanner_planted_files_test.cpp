// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Console.h"
#include "platform/RegularFile.h"
#include "removal/CAdwareFileRemovalAction.h"
#include "support/ScannerHarness.h"
#include "support/Watchdog.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Every test of this fixture plants its file at this one home-relative path, and Found and Path
// both build on it, so the planted file and the searched file are the same.
const QString kPreferences = QStringLiteral("Library/Preferences/com.apple.Safari.plist");

class PlantedFiles : public ::testing::Test {
protected:
    // The scanner comes from the harness, which is declared before it below; members are built in
    // declaration order, so swapping the two fields would use the harness before it exists.
    PlantedFiles() : scanner(harness.Make()) {}

    // Each call builds a fresh file action for the planted path, relative to the home, with the
    // given text to look for, and asks whether it exists; nothing carries over between patterns.
    bool Found(const QString& havingContent) {
        return CAdwareFileRemovalAction(scanner.FindingsContext(), QStringLiteral("Family"), kPreferences,
                                        QStringLiteral("home"), havingContent)
            .Exists();
    }
    QString Path() const { return harness.home.PathOf(kPreferences); }

    ScannerHarness harness;
    ExposedScanner& scanner;
};

// A symbolic link to /dev/zero and a named pipe give endless or blocking reads; the action must
// refuse both before reading and say why on the console.
TEST_F(PlantedFiles, AFileThatNeverEndsIsSkippedWithAConsoleLine) {
    const struct {
        const char* name;
        std::function<void(const QString&)> plant;
        QString why;
    } cases[] = {
        {"link to /dev/zero", [](const QString& path) { QFile::link("/dev/zero", path); },
         QStringLiteral("not a regular file")},
        {"pipe", [](const QString& path) { ::mkfifo(QFile::encodeName(path).constData(), 0600); },
         QStringLiteral("not a regular file")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        harness.home.MakeFolder(QStringLiteral("Library/Preferences"));
        // The former case's item is removed first, since neither QFile::link nor mkfifo replaces a
        // path that already exists.
        QFile::remove(Path());
        c.plant(Path());
        // Had the search blocked on the planted item the watchdog would fire, and the last check
        // of the loop requires that it did not.
        Watchdog watchdog(30, 900);
        watchdog.AddPipe(Path());
        ConsoleCapture console;
        EXPECT_FALSE(Found(QStringLiteral("homepage")));
        // Exactly one console line is expected per case: the word Skipped, the full path and the
        // reason.
        EXPECT_EQ(console.Lines(),
                  QStringList{QStringLiteral("Skipped ") + Path() + QStringLiteral(": ") + c.why});
        EXPECT_FALSE(watchdog.Fired());
    }
}

TEST_F(PlantedFiles, ALargeFileIsSearchedInBoundedMemoryAsAWhole) {
    // Far larger than a search window, with a stretch of one endless line and bytes that are not
    // UTF-8, so the windows cut both at line breaks and inside lines.
    QByteArray content = "header line\n";
    // Each of these lines is some 50 bytes, so the 100000 of them give about 5 MB before the long
    // line.
    for (int i = 0; i < 100000; ++i) {
        content += "line " + QByteArray::number(i) + " of ordinary text padding padding padding\n";
    }
    content += "middle line\n";
    // One line of more than 6 MB; the pattern xxSPANNERyy needs bytes on both sides of the marker,
    // so it is found only if the search sees across the inside of this line.
    content += QByteArray(6 * 1024 * 1024 - 3, 'x') + "SPANNER" + QByteArray(1024, 'y') + "\n";
    // These lowercase bytes are matched by LATIN BYTES below, so matching ignores case, and the
    // two bytes that are not UTF-8 do not stop the search.
    content += "\xff\xfe latin bytes\n";
    for (int i = 0; i < 150000; ++i) {
        content += "more " + QByteArray::number(i) + " of ordinary text padding padding\n";
    }
    // The file ends without a line break, so tail$ can match at its very last byte.
    content += "tail";
    ASSERT_GT(content.size(), 16 * 1024 * 1024);
    harness.home.WriteFile(kPreferences, content);
    // The anchors go by the whole file: ^middle and middle line$ fail although middle line stands
    // on a line of its own, while ^header and tail$ match at the file's start and end.
    const struct {
        const char* pattern;
        bool found;
    } cases[] = {
        {"^header", true},       {"^middle", false},       {"middle line", true},
        {"xxSPANNERyy", true},   {"tail$", true},          {"middle line$", false},
        {"line 99999 of", true}, {"more 149999 of", true}, {"absent", false},
        {"LATIN BYTES", true},
    };
    Watchdog watchdog(60, 900);
    for (const auto& c : cases) {
        EXPECT_EQ(Found(QString::fromUtf8(c.pattern)), c.found) << c.pattern;
    }
    EXPECT_FALSE(watchdog.Fired());
}

TEST_F(PlantedFiles, AFileJustUnderTheCapNeverHoldsItsWholeTextInMemory) {
    {
        QFile file(harness.home.WriteFile(kPreferences));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Resizing fills the file with zero bytes up to 250 MiB, under the cap of 256 MiB, and the
        // eight bytes of homepage end it, so homepage$ matches only if the search reaches the last
        // byte.
        file.resize(250LL * 1024 * 1024);
        file.seek(file.size() - 8);
        file.write("homepage");
    }
    // Whole, its bytes and its text would take some 750 MB.
    Watchdog watchdog(120, 900);
    // The peak is reset here so only the search counts against the bound of 500 MB.
    ResetPeakResident();
    EXPECT_TRUE(Found(QStringLiteral("homepage$")));
    EXPECT_LT(PeakResidentMegabytesSinceReset(), 500);
    EXPECT_FALSE(watchdog.Fired());
}

// A file grown sparse past the cap is searched up to it. Found there, it is a finding; not
// found there, it is a finding to review (what lies past the cap was never read) and the console
// says the file was not fully searched. A small file without the text stays clean.
TEST_F(PlantedFiles, AFilePastTheCapIsSearchedUpToItAndNeverTakenForClean) {
    const qint64 cap = RegularFile::kContentCap;
    // Text past the cap is never read, yet that case still counts as present and asks for review,
    // so a file too large to read whole is not reported as clean.
    const struct {
        const char* name;
        qint64 size;
        qint64 at; // where "homepage" is written; -1: nowhere
        bool found;
        bool review;
    } cases[] = {
        {"text before the cap", cap + 4096, 1000, true, false},
        {"text past the cap", cap + 4096, cap + 100, true, true},
        {"small file without the text", 4096, -1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        harness.home.MakeFolder(QStringLiteral("Library/Preferences"));
        QFile::remove(Path());
        {
            QFile file(Path());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_TRUE(file.resize(c.size));
            if (c.at >= 0) {
                ASSERT_TRUE(file.seek(c.at));
                file.write("\nhomepage\n");
            }
        }
        ConsoleCapture console;
        CAdwareFileRemovalAction action(scanner.FindingsContext(), QStringLiteral("Family"), kPreferences,
                                        QStringLiteral("home"), QStringLiteral("homepage"));
        EXPECT_EQ(action.Exists(), c.found);
        EXPECT_EQ(action.NeedsReview(), c.review);
        // The console line spells the cap, 256 MiB, in bytes, so it follows
        // RegularFile::kContentCap.
        const QStringList expected =
            c.review ? QStringList{Path() + QStringLiteral(" was not fully searched: only its "
                                                           "first 268435456 bytes are searched")}
                     : QStringList{};
        EXPECT_EQ(console.Lines(), expected);
    }
}
} // namespace
