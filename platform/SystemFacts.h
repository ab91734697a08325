// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileItem.h"

#include <QString>

struct SpecialFolders;

// The command lines through which the system report learns the facts of the machine it runs on.
// The Mac has a tool for each fact; elsewhere the nearest real fact is read instead (loaded
// out-of-tree kernel modules for kernel extensions, the resolver for DNS servers, membership of the
// administrators' groups), so that a report never shows a tool that is missing.
class SystemFacts {
public:
    enum class Kind { Mac, Linux };

    explicit SystemFacts(Kind kind);
    // The facts of the system the program was built for; whether nslookup is installed is looked
    // up on PATH now.
    static SystemFacts ForThisSystem();

    Kind kind;
    bool hasNslookup = true;
    QString hostsFile = QStringLiteral("/etc/hosts");
    // Linux: the kernel's list of loaded modules and the resolver's configuration.
    QString modulesFile = QStringLiteral("/proc/modules");
    QString resolverFile = QStringLiteral("/etc/resolv.conf");

    // Prints the groups of the current user.
    QString GroupsCommand() const;
    // Whether the output of GroupsCommand names an administrator.
    bool IsAdministrator(const QString& groupsOutput) const;

    QString KernelExtensionsCommand() const;
    QString UserCronTasksCommand() const;
    // Empty on Linux without nslookup: the report then reads resolverFile itself.
    QString DNSSettingsCommand(const QString& makerHostName) const;
    QString UptimeCommand() const;
    // Lists a folder's items, hidden ones included, one a line with their details.
    QString FolderListingCommand(const FileItem& folder) const;

    // The launchd.conf of the machine whose System folder is `folders.system`: the file launchd
    // reads its environment from, so a home laid over a test folder has its own.
    static FileItem LaunchdConfFile(const SpecialFolders& folders);
};
