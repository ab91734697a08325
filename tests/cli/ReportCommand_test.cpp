// SPDX-License-Identifier: GPL-3.0-or-later
// purgewell-cli report: the report as text or JSON, and what changed since a saved one.
#include "support/ProgramRun.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Section titles in the order the text report prints them and the order the JSON sections array
// holds them; both tests rely on this order and on the count.
const QStringList kTitles = {"Safari extensions",
                             "Chrome extensions",
                             "Firefox extensions",
                             "Browser addresses",
                             "Extensions forced by policy",
                             "Login items",
                             "Startup items",
                             "System startup items",
                             "User launch agents",
                             "System launch agents",
                             "System launch daemons",
                             "Third-party kernel extensions",
                             "User cron tasks",
                             "Root cron tasks",
                             "launchd.conf contents",
                             "DNS settings",
                             "Hosts file",
                             "Scan log"};

// A home with launch agents, and fake tools for the commands that would ask the machine or the
// network.
class ReportCommand : public ::testing::Test {
protected:
    // crontab exits 1, so there are no cron tasks. nslookup and uptime print fixed text, which
    // keeps those lines comparable. The two launch agents give the user launch agents section
    // something to list.
    ReportCommand() : tools(home.Path() + QStringLiteral("/fake-tools")) {
        tools.AddTool(QStringLiteral("groups"), QStringLiteral("echo 'tester : tester'"));
        tools.AddTool(QStringLiteral("crontab"), QStringLiteral("exit 1"));
        tools.AddTool(QStringLiteral("nslookup"),
                      QStringLiteral("printf 'Server:\\t\\t10.0.0.53\\n'"));
        tools.AddTool(QStringLiteral("uptime"), QStringLiteral("echo ' 10:00 up 1 day'"));
        home.WriteFile(QStringLiteral("Library/LaunchAgents/com.example.one.plist"), "1");
        home.WriteFile(QStringLiteral("Library/LaunchAgents/com.example.two.plist"), "2");
    }

    QString Home() const { return home.folders.home.NativePath(); }
    // A path in the test root, beside the home, so saved reports never show up in the home's own
    // report.
    QString InRoot(const QString& name) const { return home.Path() + u'/' + name; }
    ProgramRun Report(const QStringList& extra = {}) {
        return RunCli(QStringList{QStringLiteral("report"), QStringLiteral("--home"), Home()} +
                      extra);
    }
    // Saves a report as JSON and gives its path.
    QString SaveJson(const QString& name) {
        // A failed save is reported, but the path is still returned.
        const QString path = InRoot(name);
        const ProgramRun run = Report({QStringLiteral("--json"), QStringLiteral("--output"), path});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        return path;
    }

    TestHome home;
    FakeToolsOnPath tools;
};

// Unlike the other test files, this one gives bytes, and gives "(unreadable)" when the file cannot
// be opened, so a failed equality check shows why.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

TEST_F(ReportCommand, PrintsTheReportOrWritesItToAFile) {
    const ProgramRun run = Report();
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.err, QString());
    const QString& text = run.out;
    // The header is the title line, then the system version from the same script the bundle ships,
    // then the faked uptime, then an empty line.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Purgewell "))) << text.toStdString();
    const QStringList lines = text.split(u'\n');
    ASSERT_GT(lines.size(), 4);
    EXPECT_TRUE(lines.at(0).contains(QStringLiteral(" system report - ")));
    EXPECT_EQ(lines.at(1), QStringLiteral("Mac OS X version ") +
                               RunProgram(QStringLiteral("/bin/sh"),
                                          {QStringLiteral(PURGEWELL_BUNDLE_RESOURCES
                                                          "/scripts/GetSystemVersion.sh")})
                                   .out.trimmed());
    EXPECT_EQ(lines.at(2), QStringLiteral(" 10:00 up 1 day"));
    EXPECT_EQ(lines.at(3), QString());
    // Every section in order, the folders those of the home given.
    qsizetype from = 0;
    for (const QString& title : kTitles) {
        const qsizetype at =
            text.indexOf(u'\n' + title + QStringLiteral("\n---------------\n"), from);
        EXPECT_GT(at, from) << title.toStdString();
        from = at;
    }
    // The last user agent is followed by a blank line and then the next section; with no log file,
    // the report ends with "No log file found".
    EXPECT_TRUE(text.contains(QStringLiteral(" com.example.two.plist\n\nSystem launch agents")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("Scan log\n---------------\nNo log file found\n")));

    // To a file: the same text, without the terminal's final line break.
    const QString path = InRoot(QStringLiteral("report.txt"));
    const ProgramRun saved = Report({QStringLiteral("--output"), path});
    ASSERT_EQ(saved.exitCode, 0) << saved.err.toStdString();
    EXPECT_EQ(saved.out, QString());
    // The saved file lacks the final line break, hence chopped(1) on the printed text.
    const QString written = QString::fromUtf8(ReadAll(path));
    // The first line carries the time of its own run.
    EXPECT_EQ(written.mid(written.indexOf(u'\n')), text.mid(text.indexOf(u'\n')).chopped(1));
}

TEST_F(ReportCommand, JsonHoldsTheSameReportInParts) {
    const ProgramRun text = Report();
    const ProgramRun json = Report({QStringLiteral("--json")});
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    // The JSON is printed with a space after each colon, so the text starts exactly like this.
    EXPECT_TRUE(json.out.startsWith(QStringLiteral("{\"title\": \"Purgewell ")));
    QJsonParseError error{};
    const QJsonObject root = QJsonDocument::fromJson(json.out.toUtf8(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.out.toStdString();
    // QJsonObject gives its keys sorted, so this checks the exact set of four keys.
    EXPECT_EQ(root.keys(), (QStringList{"sections", "systemVersion", "title", "uptime"}));
    EXPECT_EQ(root.value("uptime").toString(), QStringLiteral(" 10:00 up 1 day"));
    const QJsonArray sections = root.value("sections").toArray();
    ASSERT_EQ(sections.size(), kTitles.size());
    QStringList blocks;
    for (qsizetype i = 0; i < sections.size(); ++i) {
        const QJsonObject section = sections.at(i).toObject();
        EXPECT_EQ(section.value("title").toString(), kTitles.at(i));
        blocks << section.value("title").toString() + QStringLiteral("\n---------------\n") +
                      section.value("text").toString();
    }
    // The text body is rebuilt from the JSON parts: the version line, the uptime, a blank line,
    // and the blocks joined by blank lines. The title line is left out because it carries the time
    // of its own run.
    const QString layout = QStringLiteral("Mac OS X version ") +
                           root.value("systemVersion").toString() + u'\n' +
                           root.value("uptime").toString() + QStringLiteral("\n\n") +
                           blocks.join(QStringLiteral("\n\n")) + u'\n';
    EXPECT_TRUE(text.out.endsWith(layout)) << text.out.toStdString();
}

TEST_F(ReportCommand, CompareShowsWhatChangedSinceTheSavedReport) {
    const QString old = SaveJson(QStringLiteral("old.json"));

    // Nothing changed; a scan log written since does not count.
    QFile log(home.folders.ApplicationFolder().NativePath() + QStringLiteral("/Purgewell_log.txt"));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("2024-01-01 : ----- Scan Started -----\n");
    log.close();
    ProgramRun run = Report({QStringLiteral("--compare"), old});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("No changes since the saved report.\n"));

    // One agent planted (bigger than the others, so the folder's total changes too), one removed.
    home.WriteFile(QStringLiteral("Library/LaunchAgents/com.adware.agent.plist"),
                   QByteArray(20000, 'a'));
    QFile::remove(home.PathOf(QStringLiteral("Library/LaunchAgents/com.example.one.plist")));
    run = Report({QStringLiteral("--compare"), old});
    // Exit status 1 when something changed. The output is the section title, a "- " line for what
    // was removed and a "+ " line for what was added; the final line break leaves a fourth, empty
    // element after the split.
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    const QStringList lines = run.out.split(u'\n');
    ASSERT_EQ(lines.size(), 4) << run.out.toStdString();
    EXPECT_EQ(lines.at(0), QStringLiteral("User launch agents"));
    EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("- ")));
    EXPECT_TRUE(lines.at(1).endsWith(QStringLiteral(" com.example.one.plist")));
    EXPECT_TRUE(lines.at(2).startsWith(QStringLiteral("+ ")));
    EXPECT_TRUE(lines.at(2).endsWith(QStringLiteral(" com.adware.agent.plist")));
    EXPECT_EQ(lines.at(3), QString());

    // The JSON form marks the change and lists only the changed section, with one entry added and
    // one removed.
    run = Report({QStringLiteral("--compare"), old, QStringLiteral("--json")});
    EXPECT_EQ(run.exitCode, 1);
    QJsonParseError error{};
    const QJsonObject root = QJsonDocument::fromJson(run.out.toUtf8(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << run.out.toStdString();
    EXPECT_TRUE(root.value("changed").toBool());
    const QJsonArray sections = root.value("sections").toArray();
    ASSERT_EQ(sections.size(), 1);
    const QJsonObject section = sections.at(0).toObject();
    EXPECT_EQ(section.value("title").toString(), QStringLiteral("User launch agents"));
    EXPECT_EQ(section.value("added").toArray().size(), 1);
    EXPECT_EQ(section.value("removed").toArray().size(), 1);
}

TEST_F(ReportCommand, CompareAcrossSectionsAndFromNone) {
    // A report saved while the user had no cron tasks and no agents folder at all.
    const QString old = InRoot(QStringLiteral("old.json"));
    QFile file(old);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The keys "Title" and "SECTIONS" are written in another case and are still read: the removed
    // hosts line checked below can only come from this file.
    file.write(R"({"Title": "x", "SECTIONS": [
        {"title": "User cron tasks", "text": "None"},
        {"title": "Hosts file", "text": "127.0.0.1\tlocalhost\n10.6.6.6\tads.example"}]})");
    file.close();
    // crontab now prints a task, while the saved cron section only says "None".
    tools.AddTool(QStringLiteral("crontab"), QStringLiteral("echo '@reboot /tmp/.hidden/run'"));
    const ProgramRun run = Report({QStringLiteral("--compare"), old});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.contains(QStringLiteral("User cron tasks\n+ @reboot /tmp/.hidden/run\n")))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("- 10.6.6.6\tads.example\n")));
    // The scan log is never part of a comparison.
    EXPECT_FALSE(run.out.contains(QStringLiteral("Scan log")));
}

TEST_F(ReportCommand, ErrorsExitTwo) {
    const QString garbage = InRoot(QStringLiteral("garbage.json"));
    const QString notReport = InRoot(QStringLiteral("scan.json"));
    const QString badSection = InRoot(QStringLiteral("bad-section.json"));
    // Three files that are not saved reports: text that is not JSON, JSON without sections, and a
    // section whose title is a number.
    for (const auto& [path, content] :
         {std::pair{garbage, QByteArray("{ not json")},
          std::pair{notReport, QByteArray(R"({"signaturesVersion": 9, "families": []})")},
          std::pair{badSection, QByteArray(R"({"sections": [{"title": 3, "text": "x"}]})")}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // A plain file; a path under it cannot be written, because it is not a folder.
    const QString intoAFile = home.WriteFile(QStringLiteral("../a-file"), "keep");
    // A link the report would otherwise replace the target of.
    const QString link = InRoot(QStringLiteral("report-link.txt"));
    ASSERT_TRUE(QFile::link(intoAFile, link));
    // Each case gives the start of the expected error. Some errors continue after ": " with the
    // system's own reason, so only the start is compared.
    const struct {
        QStringList arguments;
        QString error;
    } cases[] = {
        {{"--compare", InRoot("missing.json")},
         QStringLiteral("purgewell-cli: cannot read \"%1\": ").arg(InRoot("missing.json"))},
        {{"--compare", garbage},
         QStringLiteral("purgewell-cli: \"%1\" is not a saved report\n").arg(garbage)},
        {{"--compare", notReport},
         QStringLiteral("purgewell-cli: \"%1\" is not a saved report\n").arg(notReport)},
        {{"--compare", badSection},
         QStringLiteral("purgewell-cli: \"%1\" is not a saved report\n").arg(badSection)},
        {{"--output", intoAFile + "/report.txt"},
         QStringLiteral("purgewell-cli: cannot write \"%1/report.txt\": ").arg(intoAFile)},
        {{"--output", link},
         QStringLiteral("purgewell-cli: cannot write \"%1\": it is a symbolic link; name a plain "
                        "file\n")
             .arg(link)},
        {{"--compare", "/dev/zero"},
         QStringLiteral("purgewell-cli: cannot read \"/dev/zero\": not a regular file\n")},
        {{"--compare", notReport, "--output", InRoot("x")},
         QStringLiteral("purgewell-cli: --output does not go with --compare\n")},
        {{"--offline"}, QStringLiteral("purgewell-cli: unknown option \"--offline\"\n")},
        {{"--output"}, QStringLiteral("purgewell-cli: --output needs a value\n")},
    };
    // Each case exits 2 and prints nothing on standard output.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const ProgramRun run = Report(c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, QString());
        EXPECT_TRUE(run.err.startsWith(c.error)) << run.err.toStdString();
    }
    // Afterwards the file behind the link still holds "keep", the link is still a link, and "x"
    // was never created, because --output was refused together with --compare.
    EXPECT_EQ(ReadAll(intoAFile), QByteArray("keep"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_FALSE(QFile::exists(InRoot("x")));
}

} // namespace
