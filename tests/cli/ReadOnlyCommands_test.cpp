// SPDX-License-Identifier: GPL-3.0-or-later
// report, browsers and verify only read the home: the home's tree is the same after them,
// whether it has no application folder yet or already holds a valid signature pair.
#include "support/ProgramRun.h"
#include "support/TestHome.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

const QString kAppFolder = QStringLiteral("Library/Application Support/net.purgewell.Purgewell");
const QString kResources = QStringLiteral(PURGEWELL_BUNDLE_RESOURCES);

// One line for each item below `root`, hidden ones included, links by their target (never
// followed): its path, type, size, mode and the hash of a file's content.
void Describe(const QString& root, const QString& relative, QStringList& lines) {
    const QString path = relative.isEmpty() ? root : root + u'/' + relative;
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        lines << relative + QStringLiteral(" (cannot be read)");
        return;
    }
    const QString mode = QString::number(info.st_mode & 07777, 8);
    if (S_ISLNK(info.st_mode)) {
        lines << QStringLiteral("%1 link -> %2").arg(relative, QFile::symLinkTarget(path));
    } else if (S_ISREG(info.st_mode)) {
        lines << QStringLiteral("%1 file %2 %3 %4")
                     .arg(relative, QString::number(info.st_size), mode,
                          QString::fromLatin1(QCryptographicHash::hash(
                                                  ReadWholeFile(path), QCryptographicHash::Sha256)
                                                  .toHex()));
    } else if (S_ISDIR(info.st_mode)) {
        lines << QStringLiteral("%1 folder %2").arg(relative, mode);
        for (const QString& name : FolderEntries(path)) {
            Describe(root, relative.isEmpty() ? name : relative + u'/' + name, lines);
        }
    } else {
        lines << QStringLiteral("%1 other %2").arg(relative, mode);
    }
}

QStringList Snapshot(const QString& root) {
    QStringList lines;
    Describe(root, QString(), lines);
    lines.sort();
    return lines;
}

struct HomeKind {
    const char* name;
    bool withPair;
};

class ReadOnlyCommands : public ::testing::TestWithParam<HomeKind> {
protected:
    ReadOnlyCommands() : home(dir.path()) {
        // A few things to read, and, for a home in use, a valid pair and a scan log.
        WriteFile(QStringLiteral("Library/LaunchAgents/com.example.agent.plist"), "agent");
        WriteFile(QStringLiteral(".hidden"), "hidden");
        QFile::link(QStringLiteral("/nonexistent"), home + QStringLiteral("/dangling"));
        if (GetParam().withPair) {
            for (const char* name : {"signatures.xml", "signatures.sha1"}) {
                WriteFile(kAppFolder + u'/' + QLatin1String(name),
                          ReadWholeFile(kResources + u'/' + QLatin1String(name)));
            }
            WriteFile(kAppFolder + QStringLiteral("/Purgewell_log.txt"), "earlier scan\n");
        }
    }

    void WriteFile(const QString& relative, const QByteArray& content) {
        const QString path = home + u'/' + relative;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(content), content.size());
    }

    // Runs the command with HOME set to the home too (verify reads the default home) and
    // requires the home's tree unchanged.
    void ExpectUntouched(const QStringList& arguments) {
        const QStringList before = Snapshot(home);
        ProgramRun run;
        {
            const ScopedEnvironment homeVariable("HOME", QFile::encodeName(home));
            run = RunCli(arguments);
        }
        EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
        EXPECT_EQ(Snapshot(home), before) << arguments.join(u' ').toStdString();
    }

    QTemporaryDir dir;
    QString home;
};

TEST_P(ReadOnlyCommands, ReportWritesNothingIntoTheHome) {
    ExpectUntouched({QStringLiteral("report"), QStringLiteral("--home"), home});
    ExpectUntouched(
        {QStringLiteral("report"), QStringLiteral("--home"), home, QStringLiteral("--json")});
}

TEST_P(ReadOnlyCommands, BrowsersWritesNothingIntoTheHome) {
    ExpectUntouched({QStringLiteral("browsers"), QStringLiteral("--home"), home});
    ExpectUntouched(
        {QStringLiteral("browsers"), QStringLiteral("--home"), home, QStringLiteral("--json")});
}

TEST_P(ReadOnlyCommands, VerifyWritesNothingIntoTheHome) {
    const QString folder = GetParam().withPair ? home + u'/' + kAppFolder : kResources;
    ExpectUntouched({QStringLiteral("verify"), folder + QStringLiteral("/signatures.xml"),
                     folder + QStringLiteral("/signatures.sha1")});
}

INSTANTIATE_TEST_SUITE_P(Homes, ReadOnlyCommands,
                         ::testing::Values(HomeKind{"Fresh", false}, HomeKind{"WithPair", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The report reads the home's pair and scan log where they are, and without a pair it still
// reports (on the shipped signatures) with nothing made for a log.
TEST(ReadOnlyReport, ReadsTheHomesScanLogInPlace) {
    QTemporaryDir dir;
    const QString log = dir.path() + u'/' + kAppFolder + QStringLiteral("/Purgewell_log.txt");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(log).path()));
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("the earlier scan's line\n");
    file.close();
    const ProgramRun withLog = RunCli({QStringLiteral("report"), QStringLiteral("--home"), dir.path()});
    EXPECT_EQ(withLog.exitCode, 0);
    EXPECT_TRUE(withLog.out.contains(QStringLiteral("the earlier scan's line")));

    QTemporaryDir fresh;
    const ProgramRun withoutLog =
        RunCli({QStringLiteral("report"), QStringLiteral("--home"), fresh.path()});
    EXPECT_EQ(withoutLog.exitCode, 0);
    EXPECT_TRUE(withoutLog.out.contains(QStringLiteral("No log file found")));
    EXPECT_TRUE(FolderEntries(fresh.path()).isEmpty());
}

} // namespace
