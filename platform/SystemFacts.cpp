// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SystemFacts.h"

#include "platform/ShellQuote.h"
#include "platform/SpecialFolders.h"
#include "platform/Text.h"

#include <QRegularExpression>
#include <QStandardPaths>

SystemFacts::SystemFacts(Kind theKind) : kind(theKind) {}

SystemFacts SystemFacts::ForThisSystem() {
#ifdef Q_OS_MACOS
    return SystemFacts(Kind::Mac);
#else
    SystemFacts facts(Kind::Linux);
    facts.hasNslookup = !QStandardPaths::findExecutable(QStringLiteral("nslookup")).isEmpty();
    return facts;
#endif
}

QString SystemFacts::GroupsCommand() const {
    return QStringLiteral("groups $(whoami)");
}

bool SystemFacts::IsAdministrator(const QString& groupsOutput) const {
    if (kind == Kind::Mac) {
        return Text::Contains(groupsOutput, QStringLiteral(" admin "));
    }
    // "groups NAME" prints "NAME : group group ...". Root administers the machine whatever its
    // groups; other users do through the groups that sudo and polkit grant it to.
    QString groups = groupsOutput;
    const qsizetype colon = groups.indexOf(QStringLiteral(" : "));
    if (colon >= 0) {
        if (Text::Same(groups.left(colon).trimmed(), QStringLiteral("root"))) {
            return true;
        }
        groups = groups.mid(colon + 3);
    }
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (const QString& group : groups.split(blanks, Qt::SkipEmptyParts)) {
        for (const char* administrators : {"sudo", "wheel", "admin"}) {
            if (Text::Same(group, QString::fromLatin1(administrators))) {
                return true;
            }
        }
    }
    return false;
}

QString SystemFacts::KernelExtensionsCommand() const {
    if (kind == Kind::Mac) {
        return QStringLiteral("kextstat -l | grep -v com.apple | cut -c53-");
    }
    // A loaded module carries its taint flags in parentheses as the last field: O for a module
    // built out of the kernel's tree, E for one that is not signed. A kernel without the list
    // loads no modules at all: the "none" exit status.
    const QString file = ShellQuote(modulesFile);
    return QStringLiteral("[ -e %1 ] || exit 1; awk '$NF ~ /^\\(.*[OE].*\\)$/ { print $1 \" \" "
                          "$NF }' %1")
        .arg(file);
}

QString SystemFacts::UserCronTasksCommand() const {
    if (kind == Kind::Mac) {
        return QStringLiteral("crontab -l");
    }
    // Without the crontab tool there is no cron either, so no task: the "none" exit status.
    return QStringLiteral("command -v crontab >/dev/null 2>&1 || exit 1; crontab -l");
}

FileItem SystemFacts::LaunchdConfFile(const SpecialFolders& folders) {
    const FileItem root = folders.system.Parent();
    const QString prefix = (!root || root.NativePath() == u"/") ? QString() : root.NativePath();
    return FileItem(prefix + QStringLiteral("/private/etc/launchd.conf"));
}

QString SystemFacts::DNSSettingsCommand(const QString& makerHostName) const {
    const QString host = ShellQuote(makerHostName);
    if (kind == Kind::Mac) {
        return QStringLiteral("nslookup ") + host + QStringLiteral(" | grep Server.*");
    }
    if (hasNslookup) {
        // Bounded, so that a resolver that does not answer cannot hold the report up for long.
        return QStringLiteral("nslookup -timeout=3 -retry=1 ") + host +
               QStringLiteral(" | grep '^Server:'");
    }
    // Without nslookup the report reads the resolver's configuration itself.
    return QString();
}

QString SystemFacts::UptimeCommand() const {
    return QStringLiteral("uptime");
}

QString SystemFacts::FolderListingCommand(const FileItem& folder) const {
    // Quoted as a whole word, so a folder whose path holds a quote is listed like any other.
    return QStringLiteral("ls -Al ") + folder.ShellPath();
}
