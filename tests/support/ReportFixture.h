// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "QtPrinters.h"

#include "ScannerHarness.h"
#include "platform/SystemFacts.h"
#include "report/CSystemReporter.h"

#include <QLocale>
#include <QStringList>
#include <ostream>

// Helper scripts with fixed answers that record which of them ran.
class ReportScripts : public HelperScripts {
public:
    explicit ReportScripts(const SpecialFolders& folders)
        : HelperScripts(folders.resources, folders.home) {}
    QString GetLoginItems() override {
        calls << QStringLiteral("GetLoginItems");
        if (failLoginItems) {
            throw RuntimeException(7, QStringLiteral("no login items"));
        }
        return loginItems;
    }
    QString GetRootCronTasks() override {
        calls << QStringLiteral("GetRootCronTasks");
        return rootCronTasks;
    }
    QString GetSystemVersion() override {
        calls << QStringLiteral("GetSystemVersion");
        if (failSystemVersion) {
            throw RuntimeException(9, QStringLiteral("no version"));
        }
        return systemVersion;
    }

    QStringList calls;
    QString loginItems = QStringLiteral("Dropbox, Spotify");
    QString rootCronTasks = QStringLiteral("0 3 * * * /usr/sbin/backup");
    QString systemVersion = QStringLiteral("10.9.5");
    bool failLoginItems = false;
    bool failSystemVersion = false;
};

// The reporter with its protected operations opened to tests.
class ExposedReporter : public CSystemReporter {
public:
    using CSystemReporter::CSystemReporter;
    using CSystemReporter::GetLogContents;
    using CSystemReporter::GetShellOutput;
    using CSystemReporter::GetSystemUptime;
};

// A scanner over a temporary home, recording scripts, and fake tools first on PATH for every
// command of the report that would otherwise ask the machine (or the network): groups, crontab,
// nslookup, uptime. Each test replaces the tools it is about.
class ReportFixture {
public:
    ReportFixture()
        : tools(harness.home.Path() + QStringLiteral("/fake-tools")),
          scripts(harness.home.folders) {
        harness.scriptsInUse = &scripts;
        tools.AddTool(QStringLiteral("groups"), QStringLiteral("echo 'tester : tester staff'"));
        tools.AddTool(QStringLiteral("crontab"),
                      QStringLiteral("echo 'no crontab for tester' >&2; exit 1"));
        tools.AddTool(
            QStringLiteral("nslookup"),
            QStringLiteral("printf 'Server:\\t\\t10.0.0.53\\nAddress:\\t10.0.0.53#53\\n'"));
        tools.AddTool(QStringLiteral("uptime"),
                      QStringLiteral("echo ' 10:15:02 up 3 days,  2:04,  1 user,  load average: "
                                     "0.10, 0.20, 0.30'"));
        // Machine files of the test's own: no loaded module is out of tree, a small hosts file.
        facts.modulesFile =
            Write(QStringLiteral("modules"), "ext4 1003520 1 - Live 0x0000000000000000\n");
        facts.hostsFile = Write(QStringLiteral("hosts"), "127.0.0.1\tlocalhost\n");
        facts.resolverFile = Write(QStringLiteral("resolv.conf"), "nameserver 10.0.0.53\n");
    }

    // Writes a file beside the home and gives its path.
    QString Write(const QString& name, const QByteArray& content) {
        return harness.home.WriteFile(QStringLiteral("../files/") + name, content);
    }

    CAdwareScanner& Scanner() {
        if (!harness.scanner) {
            harness.Make();
        }
        return *harness.scanner;
    }

    std::unique_ptr<ExposedReporter> Make() {
        ReportSources sources;
        sources.folders = harness.folders;
        sources.scripts = &scripts;
        sources.logFile = Scanner().GetLogFile();
        return std::make_unique<ExposedReporter>(sources, facts);
    }

    static QString LongDateAndTime(const QDateTime& moment) {
        const QLocale locale = QLocale::system();
        return locale.toString(moment.date(), QLocale::LongFormat) + QStringLiteral(" @ ") +
               locale.toString(moment.time(), QLocale::LongFormat);
    }

    ScannerHarness harness;
    FakeToolsOnPath tools;
    ReportScripts scripts;
    SystemFacts facts{SystemFacts::Kind::Linux};
};

// The text of one section of a reporter, or "(missing)".
inline QString SectionText(const CSystemReporter& reporter, const QString& title) {
    for (const auto& [key, value] : reporter.SystemInfo()) {
        if (key == title) {
            return value;
        }
    }
    return QStringLiteral("(missing)");
}
