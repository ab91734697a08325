// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/CSystemReporter.h"

#include "config/AppConfig.h"
#include "extensions/BrowserInventory.h"
#include "extensions/CBrowserExtCollection.h"
#include "extensions/CChromeExtCollection.h"
#include "extensions/CFirefoxExtCollection.h"
#include "extensions/CSafariExtCollection.h"
#include "logging/RuntimeException.h"
#include "platform/AppVersion.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/RealLocation.h"
#include "platform/RegularFile.h"
#include "platform/Shell.h"
#include "platform/Text.h"
#include "scripts/HelperScripts.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using RuntimeExceptionExtensions::ErrorLine;
using RuntimeExceptionExtensions::Message;
using RuntimeExceptionExtensions::Number;

namespace {
// Strips trailing whitespace only, so leading indentation stays; "a\n  " becomes "a", and a text
// of nothing but spaces becomes empty, which the callers then show as "None".
QString TrimEnd(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace()) {
        --end;
    }
    return text.left(end);
}

// The sections that describe a running machine, for a disk mounted from another one.
QString NotForAMountedDisk() {
    // Used for the sections that need the running machine: kernel extensions, DNS settings and
    // uptime.
    return QStringLiteral("Not available for a mounted disk: this describes a running machine.");
}

// The text with its control characters written out, its line breaks and tabs kept: a text the
// report shows keeps its lines, yet can neither drive the terminal nor break a name over lines.
QString EscapeLines(const QString& text) {
    // Splitting at line breaks and then at tabs hands EscapeControls only cells that hold neither,
    // so those two survive while any other control character is written out; in "a\tb" followed by
    // an escape character, the tab stays and the escape character in the second cell is written
    // out.
    QStringList lines = text.split(u'\n');
    for (QString& line : lines) {
        QStringList cells = line.split(u'\t');
        for (QString& cell : cells) {
            cell = Text::EscapeControls(cell);
        }
        line = cells.join(u'\t');
    }
    return lines.join(u'\n');
}

// A file the report shows whole: its text, or why it is not shown.
struct ShownFile {
    // Missing is what `return {}` gives: the file or a folder on its path is absent, or its real
    // location could not be resolved. Read holds the escaped contents, NotShown a sentence
    // starting "The file ", and Failed the system's reason.
    enum class State { Missing, Read, NotShown, Failed };
    State state = State::Missing;
    QString text; // the contents, the sentence that replaces them, or the system's reason
};

// A file the report may be sent with is big enough at this size; a larger one is not shown.
constexpr qint64 kShownFileCap = RegularFile::kSmallFileCap;

// Reads a file to show it: never through a link at its end (a link to a key would put the key
// into the report), a plain file only, within the cap; below `root`, when given, only where its
// real location lies inside that root.
ShownFile ReadShownFile(const QString& path, const FileItem& root = FileItem()) {
    // The path is escaped before it goes into any sentence, so a name with a line break cannot add
    // lines to the report.
    const QString shown = Text::EscapeControls(path);
    const QString notPlain = QStringLiteral("The file %1 is not a plain file; it is not shown.");
    if (root) {
        // An empty real location counts as Missing, so the section then says "None" rather than an
        // error.
        const QString real = RealLocation::Of(path);
        if (real.isEmpty()) {
            return {};
        }
        if (!RealLocation::IsInside(real, RealLocation::OfFolder(root.NativePath()))) {
            return {ShownFile::State::NotShown,
                    QStringLiteral("The file %1 lies outside the mounted disk; it is not shown.")
                        .arg(shown)};
        }
    }
    // lstat, not stat: a link at the end of the path is seen as a link, not as its target, and so
    // is refused below as not plain. ENOENT and ENOTDIR mean the file is simply not there; any
    // other errno becomes Failed with its strerror text.
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return {};
        }
        return {ShownFile::State::Failed, QString::fromLocal8Bit(std::strerror(errno))};
    }
    if (!S_ISREG(info.st_mode)) {
        return {ShownFile::State::NotShown, notPlain.arg(shown)};
    }
    // The size is checked before anything is read, and the cap is the same one RegularFile is
    // given below.
    if (info.st_size > kShownFileCap) {
        return {ShownFile::State::NotShown,
                QStringLiteral("The file %1 is larger than %2 bytes; it is not shown.")
                    .arg(shown)
                    .arg(kShownFileCap)};
    }
    // Opened without following a link too: the file may have changed since it was looked at.
    RegularFile file(path, kShownFileCap, RegularFile::LastLink::Refused);
    QByteArray content;
    if (file.ReadAll(content)) {
        // The bytes are decoded as UTF-8 and escaped with their lines and tabs kept.
        return {ShownFile::State::Read, EscapeLines(QString::fromUtf8(content))};
    }
    // A file RegularFile skips gets the same not-plain sentence as the lstat check gives.
    if (file.Skipped()) {
        return {ShownFile::State::NotShown, notPlain.arg(shown)};
    }
    return {ShownFile::State::Failed, file.Error()};
}

// The raw text a link holds, as ls prints it after "->".
QString LinkText(const QString& path) {
    // readlink does not end the text with a NUL, so only the `size` bytes it reports are used; a
    // failure (-1) or an empty target gives the empty text.
    QByteArray target(4096, Qt::Uninitialized);
    const ssize_t size =
        ::readlink(QFile::encodeName(path).constData(), target.data(), size_t(target.size()));
    return size > 0 ? QFile::decodeName(target.left(size)) : QString();
}

// The listing of `folder` with the names (and link targets) that hold control characters written
// out: a name with a line break must not look like two items, or like a section of its own.
QString NamesWrittenOut(const FileItem& folder, QString listing) {
    // Every entry is looked at, hidden and system ones included, with only . and .. left out: its
    // name, and for a link the link's text. Each one that escaping changes is replaced in ls's
    // text by its escaped form. This must come before EscapeLines, which keeps line breaks and
    // tabs and so would leave a name holding one split over two lines.
    const QDir dir(folder.NativePath());
    const auto entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        QStringList raw{entry.fileName()};
        if (entry.isSymLink()) {
            raw << LinkText(entry.filePath());
        }
        for (const QString& text : raw) {
            const QString escaped = Text::EscapeControls(text);
            // Texts that need no escaping are left as ls printed them. An empty link text, from a
            // failed readlink, is skipped.
            if (!text.isEmpty() && escaped != text) {
                listing.replace(text, escaped);
            }
        }
    }
    return EscapeLines(listing);
}

// A date and time as "<long date> @ <long time>", in the user's own formats.
QString LongDateAndTime(const QDateTime& moment) {
    // QLocale::system gives the user's own long date and time formats.
    const QLocale locale = QLocale::system();
    return locale.toString(moment.date(), QLocale::LongFormat) + QStringLiteral(" @ ") +
           locale.toString(moment.time(), QLocale::LongFormat);
}
} // namespace

// The admin check comes first, because pIsAdmin decides below whether root cron tasks are read.
// Sections are stored in the order the report will list them.
CSystemReporter::CSystemReporter(ReportSources sources, const SystemFacts& facts)
    : pSources(std::move(sources)), pFacts(facts) {
    try {
        const ShellResult groups = Shell::Run(pFacts.GroupsCommand());
        pIsAdmin = pFacts.IsAdministrator(groups.output);

        pSystemInfo.clear();
        // Taken anew: the report shows what the browsers hold now.
        const auto inventory = std::make_shared<BrowserInventory>(pSources.folders);
        // A null collection still gets its section: ExtensionList turns it into "Error getting
        // extension list."
        const std::pair<QString, std::shared_ptr<CBrowserExtCollection>> collections[] = {
            {QStringLiteral("Safari extensions"), inventory->Safari()},
            {QStringLiteral("Chrome extensions"), inventory->Chrome()},
            {QStringLiteral("Firefox extensions"), inventory->Firefox()},
        };
        for (const auto& [title, collection] : collections) {
            Store(title, ExtensionList(collection.get()));
        }
        Store(QStringLiteral("Browser addresses"), BrowserAddresses(*inventory));
        Store(QStringLiteral("Extensions forced by policy"), PolicyExtensions(*inventory));

        // The script's output is escaped with its lines kept, like every other text the report
        // shows.
        Store(QStringLiteral("Login items"), EscapeLines(pSources.scripts->GetLoginItems()));

        const SpecialFolders& folders = pSources.folders;
        const std::pair<QString, FileItem> listedFolders[] = {
            {QStringLiteral("Startup items"),
             folders.localLibrary.Child(QStringLiteral("StartupItems"))},
            {QStringLiteral("System startup items"),
             folders.system.Child(QStringLiteral("Library")).Child(QStringLiteral("StartupItems"))},
            {QStringLiteral("User launch agents"),
             folders.userLibrary.Child(QStringLiteral("LaunchAgents"))},
            {QStringLiteral("System launch agents"),
             folders.localLibrary.Child(QStringLiteral("LaunchAgents"))},
            {QStringLiteral("System launch daemons"),
             folders.localLibrary.Child(QStringLiteral("LaunchDaemons"))},
        };
        for (const auto& [title, folder] : listedFolders) {
            // A folder that cannot be found throws. This ends the whole constructor, so every
            // section after it (cron tasks, hosts file, scan log, the rest of the Chromium family)
            // is missing from the report.
            if (!folder) {
                throw RuntimeException(
                    -1, QStringLiteral("The folder of \"%1\" could not be found.").arg(title));
            }
            Store(title, FolderListing(folder));
        }

        // A disk mounted from another machine: its files are there, the running system is not.
        const bool mounted = folders.HasOtherSystemRoot();
        // Kernel extensions can only be asked of the running system, so a mounted disk gets the
        // not-available sentence instead.
        Store(QStringLiteral("Third-party kernel extensions"),
              mounted
                  ? NotForAMountedDisk()
                  : GetShellOutput(pFacts.KernelExtensionsCommand(), QStringLiteral("kext list")));
        // On a mounted disk the user's tab is named after the home folder's name.
        Store(QStringLiteral("User cron tasks"),
              mounted
                  ? CronTabOnDisk(folders.home.Name())
                  : GetShellOutput(pFacts.UserCronTasksCommand(), QStringLiteral("cron tasks")));
        // This sentence stays only when the machine is running and the user is not an admin.
        QString rootTasks = QStringLiteral("Must log in as admin user to see root cron tasks.");
        if (mounted) {
            rootTasks = CronTabOnDisk(QStringLiteral("root"));
        } else if (pIsAdmin) {
            rootTasks = EscapeLines(pSources.scripts->GetRootCronTasks());
        }
        Store(QStringLiteral("Root cron tasks"), rootTasks);
        // On a mounted disk the file is read below systemRoot, so a link that leads off the disk
        // is not shown.
        Store(QStringLiteral("launchd.conf contents"),
              FileSection(SystemFacts::LaunchdConfFile(folders).NativePath(),
                          QStringLiteral("launchd.conf contents"),
                          mounted ? folders.systemRoot : FileItem()));
        Store(QStringLiteral("DNS settings"), mounted ? NotForAMountedDisk() : DNSSettings());
        Store(QStringLiteral("Hosts file"), HostsFileSection());
        Store(QStringLiteral("Scan log"), GetLogContents(pSources.logFile));

        // The rest of the Chromium family, each browser that is there in a section of its own.
        for (const auto& collection : inventory->ChromiumFamily()) {
            if (collection && collection->BrowserFound()) {
                Store(collection->Browser().name + QStringLiteral(" extensions"),
                      ExtensionList(collection.get()));
            }
        }

    } catch (const std::exception& error) {
        // The sections gathered so far stay; the rest are missing from the report.
        Console::Write(ErrorLine(error, QStringLiteral("CSystemReporter.Constructor")));
    }
}

// Titles are matched linearly. The first match gets its text replaced and keeps its place; an
// unknown title is appended, so the first time a title is stored fixes its position.
void CSystemReporter::Store(const QString& title, const QString& text) {
    for (auto& section : pSystemInfo) {
        if (section.first == title) {
            section.second = text;
            return;
        }
    }
    pSystemInfo.emplace_back(title, text);
}

QString CSystemReporter::ExtensionList(const CBrowserExtCollection* collection) const {
    if (!collection) {
        return QStringLiteral("Error getting extension list.");
    }
    const int count = collection->GetExtensionCount();
    // A negative or zero count reads as "None".
    if (count < 1) {
        return QStringLiteral("None");
    }
    QStringList blocks;
    // Each extension takes three lines: its path, then its name and its modification date, each
    // indented by five spaces. The blocks are joined with a single line break, with no blank line
    // between them.
    for (int index = 0; index < count; ++index) {
        const FileItem file = collection->GetExtensionFile(index);
        blocks << Text::EscapeControls(file.NativePath()) + u'\n' + QStringLiteral("     Name: ") +
                      Text::EscapeControls(collection->GetExtensionName(index)) + u'\n' +
                      QStringLiteral("     Modified: ") + LongDateAndTime(file.ModificationDate());
    }
    return blocks.join(u'\n');
}

QString CSystemReporter::BrowserAddresses(const BrowserInventory& inventory) {
    QStringList lines;
    for (const InventoryProfile& profile : inventory.Profiles()) {
        for (const BrowserAddress& address : profile.addresses) {
            // Lines read "<browser>, profile <name>, <setting>: <address>", and an unnamed profile
            // drops the ", profile <name>" part. The multi-argument arg fills %1 to %4 in one
            // pass, so a "%2" inside an address stays text and is not replaced.
            lines << QStringLiteral("%1%2, %3: %4")
                         .arg(profile.browser,
                              profile.name.isEmpty() ? QString()
                                                     : QStringLiteral(", profile ") +
                                                           Text::EscapeControls(profile.name),
                              address.SettingName(), Text::EscapeControls(address.address));
        }
    }
    for (const InventoryPolicy& policy : inventory.Policies()) {
        for (const BrowserAddress& address : policy.addresses) {
            lines << QStringLiteral("%1 policy %2, %3: %4")
                         .arg(policy.browser, Text::EscapeControls(policy.file.NativePath()),
                              address.SettingName(), Text::EscapeControls(address.address));
        }
    }
    return lines.isEmpty() ? QStringLiteral("None") : lines.join(u'\n');
}

QString CSystemReporter::PolicyExtensions(const BrowserInventory& inventory) {
    QStringList lines;
    for (const InventoryExtension& extension : inventory.Extensions()) {
        // Only extensions installed by policy are listed, as "<browser>: <id> (<place>)".
        if (extension.how == InstallKind::Policy) {
            lines << QStringLiteral("%1: %2 (%3)")
                         .arg(extension.browser, Text::EscapeControls(extension.Id()),
                              Text::EscapeControls(extension.place));
        }
    }
    return lines.isEmpty() ? QStringLiteral("None") : lines.join(u'\n');
}

QString CSystemReporter::FolderListing(const FileItem& folder) {
    // The Exists check comes first, so a missing folder gives a sentence, not a failed listing
    // command.
    if (!folder.Exists()) {
        return QStringLiteral("Folder does not exist.");
    }
    const ShellResult result = Shell::Run(pFacts.FolderListingCommand(folder));
    if (result.exitCode != 0) {
        return QStringLiteral("Error getting folder contents. (%1)").arg(result.exitCode);
    }
    // A listing that is blank after trimming means an empty folder, shown as "None".
    const QString listing = TrimEnd(result.output);
    return listing.isEmpty() ? QStringLiteral("None") : NamesWrittenOut(folder, listing);
}

QString CSystemReporter::FileSection(const QString& path, const QString& description,
                                     const FileItem& root) {
    const ShownFile file = ReadShownFile(path, root);
    // Missing becomes "None". NotShown passes its sentence through, and Failed becomes "Error
    // getting <description>. (<reason>)".
    switch (file.state) {
    case ShownFile::State::Missing:
        return QStringLiteral("None");
    case ShownFile::State::NotShown:
        return file.text;
    case ShownFile::State::Failed:
        return QStringLiteral("Error getting %1. (%2)").arg(description, file.text);
    case ShownFile::State::Read:
        break;
    }
    // The Read text is already escaped, so here it is only trimmed at the end.
    const QString text = TrimEnd(file.text);
    return text.isEmpty() ? QStringLiteral("None") : text;
}

QString CSystemReporter::DNSSettings() {
    // The Mac, or a system with nslookup, asks the command, which names the maker's host; any
    // other system reads the resolver's configuration file.
    if (pFacts.kind == SystemFacts::Kind::Mac || pFacts.hasNslookup) {
        return GetShellOutput(pFacts.DNSSettingsCommand(AppConfig::MakerHostName()),
                              QStringLiteral("DNS settings"));
    }
    // The resolver's configuration, read as the other files the report shows.
    const QString description = QStringLiteral("DNS settings");
    const QString text = FileSection(pFacts.resolverFile, description);
    // Both prefixes are checked because FileSection's NotShown sentences start with "The file "
    // and its failures with "Error ". A "None" needs no check: no line of it starts with
    // "nameserver", so the filter below also ends in "None".
    if (text.startsWith(QStringLiteral("The file ")) || text.startsWith(QStringLiteral("Error "))) {
        return text;
    }
    QStringList servers;
    for (const QString& line : text.split(u'\n')) {
        if (line.startsWith(QStringLiteral("nameserver"))) {
            servers << line;
        }
    }
    return servers.isEmpty() ? QStringLiteral("None") : servers.join(u'\n');
}

QString CSystemReporter::CronTabOnDisk(const QString& user) const {
    const SpecialFolders& folders = pSources.folders;
    // Where the Mac's cron keeps a tab for each user; older systems use the second.
    for (const char* tabs : {"/private/var/at/tabs", "/usr/lib/cron/tabs"}) {
        const FileItem folder = folders.OnSystem(QString::fromLatin1(tabs));
        if (folder.IsFolder()) {
            return FileSection(folder.Child(user).NativePath(), QStringLiteral("cron tasks"),
                               folders.systemRoot);
        }
    }
    return QStringLiteral("None");
}

QString CSystemReporter::HostsFileSection() const {
    const QString description = QStringLiteral("hosts file contents");
    const SpecialFolders& folders = pSources.folders;
    if (!folders.HasOtherSystemRoot()) {
        // On the running machine, the hosts file path from SystemFacts is read with no root check.
        return FileSection(pFacts.hostsFile, description);
    }
    // The Mac keeps it in /private/etc, which /etc only links to.
    const FileItem privateEtc = folders.OnSystem(QStringLiteral("/private/etc"));
    const FileItem etc =
        privateEtc.IsFolder() ? privateEtc : folders.OnSystem(QStringLiteral("/etc"));
    return FileSection(etc.Child(QStringLiteral("hosts")).NativePath(), description,
                       folders.systemRoot);
}

QString CSystemReporter::GetShellOutput(const QString& command, const QString& description) {
    try {
        const ShellResult result = Shell::Run(command);
        // Exit code 1 is taken as "nothing found", not as an error; any other nonzero code gives
        // "Error getting <description>. (<code>)".
        if (result.exitCode == 1) {
            return QStringLiteral("None");
        }
        if (result.exitCode != 0) {
            return QStringLiteral("Error getting %1. (%2)").arg(description).arg(result.exitCode);
        }
        const QString output = TrimEnd(result.output);
        return output.isEmpty() ? QStringLiteral("None") : output;
    } catch (const std::exception& error) {
        // An exception from Shell::Run is logged and also shown in the section, so the report is
        // still made.
        Console::Write(
            QStringLiteral("Error (%1) getting %2 in CSystemReporter.GetShellOutput : %3")
                .arg(Number(error))
                .arg(description, Message(error)));
        return QStringLiteral("Error getting %1. (%2)").arg(description, Message(error));
    }
}

QString CSystemReporter::GetLogContents(const FileItem& logFile) {
    // An empty FileItem means no log was named. A log that is named but absent gives "No log file
    // found" below.
    if (!logFile) {
        return QStringLiteral("Error getting log file");
    }
    // The log is read with no root and is not trimmed, unlike FileSection's output.
    const ShownFile file = ReadShownFile(logFile.NativePath());
    switch (file.state) {
    case ShownFile::State::Missing:
        return QStringLiteral("No log file found");
    case ShownFile::State::NotShown:
        return file.text;
    case ShownFile::State::Failed:
        return QStringLiteral("Error getting log file contents : %1").arg(file.text);
    case ShownFile::State::Read:
        break;
    }
    return file.text.isEmpty() ? QStringLiteral("Log file is empty") : file.text;
}

QString CSystemReporter::GetSystemUptime() {
    // Uptime describes the running machine, so a mounted disk gets the not-available sentence
    // without running anything.
    if (pSources.folders.HasOtherSystemRoot()) {
        return NotForAMountedDisk();
    }
    try {
        const ShellResult result = Shell::Run(pFacts.UptimeCommand());
        if (result.exitCode != 0) {
            // On a nonzero exit, the command's raw output is shown with the code.
            return QStringLiteral("Error (%1) getting system uptime : %2")
                .arg(result.exitCode)
                .arg(result.output);
        }
        const QString uptime = TrimEnd(result.output);
        return uptime.isEmpty() ? QStringLiteral("System uptime not available") : uptime;
    } catch (const std::exception& error) {
        Console::Write(
            QStringLiteral("Error (%1) getting system uptime in CSystemReporter.GetSystemUptime : "
                           "%2")
                .arg(Number(error))
                .arg(Message(error)));
        return QStringLiteral("Error (%1) getting system uptime : %2")
            .arg(Number(error))
            .arg(Message(error));
    }
}

CSystemReporter::Report CSystemReporter::GetReportParts() {
    Report report;
    // The title, system version and uptime are made fresh on each call, while the sections are the
    // ones gathered at construction.
    report.title = QStringLiteral("Purgewell ") + AppVersion::Long() +
                   QStringLiteral(" system report - ") + LongDateAndTime(Clock::Now());
    // An exception from the version script is not caught here; it reaches GetReport's handler.
    report.systemVersion = pSources.scripts->GetSystemVersion();
    report.uptime = GetSystemUptime();
    report.sections = pSystemInfo;
    return report;
}

QString CSystemReporter::Format(const Report& report) {
    // The report starts with the title, "Mac OS X version <version>", the uptime and an empty
    // line. Sections are joined with "\n\n", so there is one blank line between them and none
    // after the last.
    QString text = report.title + u'\n' + QStringLiteral("Mac OS X version ") +
                   report.systemVersion + u'\n' + report.uptime + u'\n' + u'\n';
    QStringList sections;
    for (const auto& [title, value] : report.sections) {
        sections << title + u'\n' + QStringLiteral("---------------") + u'\n' + value;
    }
    return text + sections.join(QStringLiteral("\n\n"));
}

QString CSystemReporter::GetReport() {
    try {
        // Any exception from making the parts is logged, and the caller receives the empty text
        // instead of a partial report.
        return Format(GetReportParts());
    } catch (const std::exception& error) {
        Console::Write(ErrorLine(error, QStringLiteral("CSystemReporter.GetReport")));
        return QString();
    }
}
