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
#include "platform/Shell.h"
#include "scanner/CAdwareScanner.h"
#include "scripts/HelperScripts.h"

#include <QLocale>

using RuntimeExceptionExtensions::ErrorLine;
using RuntimeExceptionExtensions::Message;
using RuntimeExceptionExtensions::Number;

namespace {
QString TrimEnd(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace()) {
        --end;
    }
    return text.left(end);
}

// A date and time as "<long date> @ <long time>", in the user's own formats.
QString LongDateAndTime(const QDateTime& moment) {
    const QLocale locale = QLocale::system();
    return locale.toString(moment.date(), QLocale::LongFormat) + QStringLiteral(" @ ") +
           locale.toString(moment.time(), QLocale::LongFormat);
}
} // namespace

CSystemReporter::CSystemReporter(CAdwareScanner& scanner, const SystemFacts& facts)
    : pScanner(scanner), pFacts(facts) {
    try {
        const ShellResult groups = Shell::Run(pFacts.GroupsCommand());
        pIsAdmin = pFacts.IsAdministrator(groups.output);

        pSystemInfo.clear();
        pScanner.LoadBrowserExtensionsList();
        const std::pair<QString, std::shared_ptr<CBrowserExtCollection>> collections[] = {
            {QStringLiteral("Safari extensions"), pScanner.GetSafariExtCollection()},
            {QStringLiteral("Chrome extensions"), pScanner.GetChromeExtCollection()},
            {QStringLiteral("Firefox extensions"), pScanner.GetFirefoxExtCollection()},
        };
        for (const auto& [title, collection] : collections) {
            Store(title, ExtensionList(collection.get()));
        }
        const auto inventory = pScanner.Inventory();
        Store(QStringLiteral("Browser addresses"), BrowserAddresses(*inventory));
        Store(QStringLiteral("Extensions forced by policy"), PolicyExtensions(*inventory));

        Store(QStringLiteral("Login items"), pScanner.Scripts().GetLoginItems());

        const SpecialFolders& folders = pScanner.Folders();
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
            if (!folder) {
                throw RuntimeException(
                    -1, QStringLiteral("The folder of \"%1\" could not be found.").arg(title));
            }
            Store(title, FolderListing(folder));
        }

        Store(QStringLiteral("Third-party kernel extensions"),
              GetShellOutput(pFacts.KernelExtensionsCommand(), QStringLiteral("kext list")));
        Store(QStringLiteral("User cron tasks"),
              GetShellOutput(pFacts.UserCronTasksCommand(), QStringLiteral("cron tasks")));
        Store(QStringLiteral("Root cron tasks"),
              pIsAdmin ? pScanner.Scripts().GetRootCronTasks()
                       : QStringLiteral("Must log in as admin user to see root cron tasks."));
        Store(QStringLiteral("launchd.conf contents"),
              GetShellOutput(pFacts.LaunchdConfCommand(folders),
                             QStringLiteral("launchd.conf contents")));
        Store(QStringLiteral("DNS settings"),
              GetShellOutput(pFacts.DNSSettingsCommand(AppConfig::MakerHostName()),
                             QStringLiteral("DNS settings")));
        Store(QStringLiteral("Hosts file"),
              GetShellOutput(pFacts.HostsFileCommand(), QStringLiteral("hosts file contents")));
        Store(QStringLiteral("Scan log"), GetLogContents(pScanner.GetLogFile()));

        // The rest of the Chromium family, each browser that is there in a section of its own.
        for (const auto& collection : pScanner.GetChromiumFamilyExtCollections()) {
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
    if (count < 1) {
        return QStringLiteral("None");
    }
    QStringList blocks;
    for (int index = 0; index < count; ++index) {
        const FileItem file = collection->GetExtensionFile(index);
        blocks << file.NativePath() + u'\n' + QStringLiteral("     Name: ") +
                      collection->GetExtensionName(index) + u'\n' +
                      QStringLiteral("     Modified: ") + LongDateAndTime(file.ModificationDate());
    }
    return blocks.join(u'\n');
}

QString CSystemReporter::BrowserAddresses(const BrowserInventory& inventory) {
    QStringList lines;
    for (const InventoryProfile& profile : inventory.Profiles()) {
        for (const BrowserAddress& address : profile.addresses) {
            lines << QStringLiteral("%1%2, %3: %4")
                         .arg(profile.browser,
                              profile.name.isEmpty() ? QString()
                                                     : QStringLiteral(", profile ") + profile.name,
                              address.SettingName(), address.address);
        }
    }
    for (const InventoryPolicy& policy : inventory.Policies()) {
        for (const BrowserAddress& address : policy.addresses) {
            lines << QStringLiteral("%1 policy %2, %3: %4")
                         .arg(policy.browser, policy.file.NativePath(), address.SettingName(),
                              address.address);
        }
    }
    return lines.isEmpty() ? QStringLiteral("None") : lines.join(u'\n');
}

QString CSystemReporter::PolicyExtensions(const BrowserInventory& inventory) {
    QStringList lines;
    for (const InventoryExtension& extension : inventory.Extensions()) {
        if (extension.how == InstallKind::Policy) {
            lines << QStringLiteral("%1: %2 (%3)").arg(extension.browser, extension.Id(),
                                                       extension.place);
        }
    }
    return lines.isEmpty() ? QStringLiteral("None") : lines.join(u'\n');
}

QString CSystemReporter::FolderListing(const FileItem& folder) {
    if (!folder.Exists()) {
        return QStringLiteral("Folder does not exist.");
    }
    const ShellResult result = Shell::Run(pFacts.FolderListingCommand(folder));
    if (result.exitCode != 0) {
        return QStringLiteral("Error getting folder contents. (%1)").arg(result.exitCode);
    }
    const QString listing = TrimEnd(result.output);
    return listing.isEmpty() ? QStringLiteral("None") : listing;
}

QString CSystemReporter::GetShellOutput(const QString& command, const QString& description) {
    try {
        const ShellResult result = Shell::Run(command);
        if (result.exitCode == 1) {
            return QStringLiteral("None");
        }
        if (result.exitCode != 0) {
            return QStringLiteral("Error getting %1. (%2)").arg(description).arg(result.exitCode);
        }
        const QString output = TrimEnd(result.output);
        return output.isEmpty() ? QStringLiteral("None") : output;
    } catch (const std::exception& error) {
        Console::Write(
            QStringLiteral("Error (%1) getting %2 in CSystemReporter.GetShellOutput : %3")
                .arg(Number(error))
                .arg(description, Message(error)));
        return QStringLiteral("Error getting %1. (%2)").arg(description, Message(error));
    }
}

QString CSystemReporter::GetLogContents(const FileItem& logFile) {
    try {
        if (!logFile) {
            return QStringLiteral("Error getting log file");
        }
        if (!logFile.Exists()) {
            return QStringLiteral("No log file found");
        }
        const ShellResult result = Shell::Run(QStringLiteral("cat ") + logFile.ShellPath());
        if (result.exitCode != 0) {
            return QStringLiteral("Error (%1) getting log file contents : %2")
                .arg(result.exitCode)
                .arg(result.output);
        }
        return result.output.isEmpty() ? QStringLiteral("Log file is empty") : result.output;
    } catch (const std::exception& error) {
        Console::Write(ErrorLine(error, QStringLiteral("CSystemReporter.GetLogContents")));
        return QStringLiteral("Exception (%1) getting log file contents : %2")
            .arg(Number(error))
            .arg(Message(error));
    }
}

QString CSystemReporter::GetSystemUptime() {
    try {
        const ShellResult result = Shell::Run(pFacts.UptimeCommand());
        if (result.exitCode != 0) {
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
    report.title = QStringLiteral("Purgewell ") + AppVersion::Long() +
                   QStringLiteral(" system report - ") + LongDateAndTime(Clock::Now());
    report.systemVersion = pScanner.Scripts().GetSystemVersion();
    report.uptime = GetSystemUptime();
    report.sections = pSystemInfo;
    return report;
}

QString CSystemReporter::Format(const Report& report) {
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
        return Format(GetReportParts());
    } catch (const std::exception& error) {
        Console::Write(ErrorLine(error, QStringLiteral("CSystemReporter.GetReport")));
        return QString();
    }
}
