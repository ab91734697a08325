// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ServiceManager.h"

#include "platform/ChildProcess.h"
#include "platform/Console.h"
#include "platform/RealLocation.h"
#include "platform/ShellQuote.h"
#include "platform/Text.h"

#include <QDir>
#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Refuses names that systemctl could take for an option (a leading '-') or for a path, along with
// "." and "..". Only a bare file name reaches the command line.
bool IsPlainFileName(const QString& name) {
    return !name.isEmpty() && !name.contains(u'/') && !name.startsWith(u'-') && name != u"." &&
           name != u"..";
}

// What systemctl said, on one line and short enough for the console.
QString Said(const QByteArray& output) {
    // At most 300 characters are kept after trimming. Control characters are escaped after the
    // cut, so the shown text can run longer than 300.
    constexpr qsizetype kShown = 300;
    return Text::EscapeControls(QString::fromUtf8(output).trimmed().left(kShown));
}
} // namespace

QString ServiceManager::UserUnitFolder(const FileItem& home) {
    // A nil home gives an empty string, not a path below the root.
    return home ? home.NativePath() + QStringLiteral("/.config/systemd/user") : QString();
}

bool ServiceManager::IsRunningUsersHome(const FileItem& home) {
    const QString real = RealLocation::OfFolder(home.NativePath());
    // The given home and the program's home are both resolved through RealLocation, so a home
    // reached through a link still matches. A home that does not resolve never matches.
    if (real.isEmpty() || real != RealLocation::OfFolder(QDir::homePath())) {
        return false;
    }
    struct stat info {};
    // The owner of the resolved folder must be the effective user. A folder that matches by path
    // but belongs to another account is refused.
    return ::stat(QFile::encodeName(real).constData(), &info) == 0 && info.st_uid == ::geteuid();
}

QString ServiceManager::UserUnitOf(const FileItem& home, const FileItem& file) {
    if (!file || !home) {
        return {};
    }
    // The unit folder and the file are both compared by their resolved locations. A file reached
    // through a linked folder therefore counts only when it really lies directly in the unit
    // folder.
    const QString unitFolder = RealLocation::OfFolder(UserUnitFolder(home));
    const FileItem real(RealLocation::Of(file.NativePath()));
    // A folder (a unit's drop-in folder, say) is no unit.
    if (unitFolder.isEmpty() || !real || real.Parent().NativePath() != unitFolder ||
        real.IsFolder() || !IsRunningUsersHome(home)) {
        return {};
    }
    // The unit name comes from the resolved location, not from the name `file` was given.
    return real.Name();
}

namespace {
// "systemctl --user VERB... -- NAME"; true when it ends with status 0. A failure is written to the
// console unless `quiet` (a question whose "no" is an exit status).
bool RunUserSystemctl(const QStringList& verb, const QString& unitName, bool quiet = false) {
    ChildProcess::Options options;
    // The "--" ends systemctl's options, so the name that follows is read only as a unit name.
    options.arguments =
        QStringList{QStringLiteral("--user")} + verb + QStringList{QStringLiteral("--"), unitName};
    // The channels are merged so that standardOutput also holds systemctl's error text, which the
    // failure line shows.
    options.mergeChannels = true;
    // This text is only for the console: the name is shell-quoted and its control characters are
    // escaped there. The process itself gets the name as a separate argument.
    const QString command = QStringLiteral("systemctl --user ") + verb.join(u' ') +
                            QStringLiteral(" -- ") + Text::EscapeControls(ShellQuote(unitName));
    const ChildProcess::Result result =
        ChildProcess::Run(QStringLiteral("systemctl"), options, command);
    if (!result.started) {
        if (!quiet) {
            Console::Write(QStringLiteral("Could not run %1: %2").arg(command, result.errorText));
        }
        return false;
    }
    if (result.timedOut) {
        return false; // ChildProcess has said so
    }
    // With `quiet`, a non-zero status is simply a "no". For example, is-enabled --quiet reports a
    // disabled unit only through its exit status.
    if (result.exitCode != 0) {
        if (!quiet) {
            Console::Write(
                QStringLiteral("%1 failed (exit status %2): %3")
                    .arg(command, QString::number(result.exitCode), Said(result.standardOutput)));
        }
        return false;
    }
    return true;
}

// True when the name is refused, after a console line saying why. `doing` is the verb shown in
// that line, such as "stopping".
bool RefusedName(const QString& unitName, const QString& doing) {
    if (IsPlainFileName(unitName)) {
        return false;
    }
    Console::Write(QStringLiteral("Not %1 the user unit \"%2\": it is not a plain file name.")
                       .arg(doing, Text::EscapeControls(unitName)));
    return true;
}
} // namespace

bool ServiceManager::DisableUserUnit(const QString& unitName) {
    if (RefusedName(unitName, QStringLiteral("stopping"))) {
        return false;
    }
    return RunUserSystemctl({QStringLiteral("disable"), QStringLiteral("--now")}, unitName);
}

bool ServiceManager::EnableUserUnit(const QString& unitName) {
#ifdef Q_OS_MACOS
    // The Mac build's LaunchAgent is loaded by its own platform code, not here.
    Q_UNUSED(unitName);
    return false;
#else
    if (RefusedName(unitName, QStringLiteral("starting"))) {
        return false;
    }
    return RunUserSystemctl({QStringLiteral("enable"), QStringLiteral("--now")}, unitName);
#endif
}

bool ServiceManager::IsUserUnitEnabled(const QString& unitName) {
#ifdef Q_OS_MACOS
    Q_UNUSED(unitName);
    return false;
#else
    // A name that is not plain counts as not enabled, with no console line, unlike the refusals of
    // DisableUserUnit and EnableUserUnit.
    return IsPlainFileName(unitName) &&
           RunUserSystemctl({QStringLiteral("is-enabled"), QStringLiteral("--quiet")}, unitName,
                            true);
#endif
}
