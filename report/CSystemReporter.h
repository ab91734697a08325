// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileItem.h"
#include "platform/SpecialFolders.h"
#include "platform/SystemFacts.h"

#include <QString>
#include <utility>
#include <vector>

class BrowserInventory;
class CBrowserExtCollection;
class HelperScripts;

// What a report reads: the home's and the machine's folders, the helper scripts, and the scan log.
// The browsers' inventory is taken anew by the report, so that it shows what they hold now.
struct ReportSources {
    SpecialFolders folders;
    HelperScripts* scripts = nullptr; // outlives the report
    FileItem logFile;                 // the scan log; empty when there is none
};

// The system report: facts about the machine that help diagnose an adware problem the scan could
// not solve. Construction gathers every section at once (extension lists, login items, folder
// listings, cron tasks, launchd.conf, DNS servers, hosts file, scan log); GetReport only formats
// them. A source that fails becomes a line of text in its section: the report is made even when
// most sources fail. For a disk mounted from another machine (--system-root) the facts of a
// running machine (uptime, kernel modules, DNS servers, crontab) say they are not available, and
// the files the disk holds are read from it. Files are shown only when they are plain files
// (never through a link), names and texts with their control characters written out.
class CSystemReporter {
public:
    // Section title and text, in the order the report lists them.
    using Sections = std::vector<std::pair<QString, QString>>;

    // The parts of a report, as GetReport lays them out.
    struct Report {
        QString title;         // "Purgewell <version> system report - <date> @ <time>"
        QString systemVersion; // the text of the GetSystemVersion script
        QString uptime;        // GetSystemUptime
        Sections sections;
    };

    explicit CSystemReporter(ReportSources sources,
                             const SystemFacts& facts = SystemFacts::ForThisSystem());
    virtual ~CSystemReporter() = default;
    CSystemReporter(const CSystemReporter&) = delete;
    CSystemReporter& operator=(const CSystemReporter&) = delete;

    // The whole report text; the empty text when it could not be made.
    virtual QString GetReport();
    // The report's parts, stamped with the current date and time. Raises when the system version
    // cannot be read.
    Report GetReportParts();
    // The text of a report's parts: three lines and an empty line, then each section as its title,
    // fifteen hyphens and its text, one empty line between sections and nothing after the last.
    static QString Format(const Report& report);

    const Sections& SystemInfo() const { return pSystemInfo; }
    bool IsAdmin() const { return pIsAdmin; }

protected:
    virtual QString GetShellOutput(const QString& command, const QString& description);
    virtual QString GetLogContents(const FileItem& logFile);
    virtual QString GetSystemUptime();

    QString ExtensionList(const CBrowserExtCollection* collection) const;
    // Every address the browsers' profiles and policies open, a line each.
    static QString BrowserAddresses(const BrowserInventory& inventory);
    // The extensions browser policies force, a line each.
    static QString PolicyExtensions(const BrowserInventory& inventory);
    QString FolderListing(const FileItem& folder);
    // A file shown whole, as its section says it: "None" when it is missing or blank, its text
    // trimmed at the end, or a sentence saying why it is not shown (a link, a device, too large).
    // Below `root`, when given, a file whose real location lies outside it is not shown either.
    static QString FileSection(const QString& path, const QString& description,
                               const FileItem& root = FileItem());
    // The DNS servers: from nslookup, or the lines of the resolver's configuration that name one.
    QString DNSSettings();
    // The cron tasks of `user` from the tab that the mounted disk holds.
    QString CronTabOnDisk(const QString& user) const;
    // The hosts file of the machine described: this machine's, or the one on the mounted disk.
    QString HostsFileSection() const;
    // Sets the text of a section, keeping the place of a section already stored.
    void Store(const QString& title, const QString& text);

    ReportSources pSources;
    SystemFacts pFacts;
    Sections pSystemInfo;
    bool pIsAdmin = false;
};
