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
bool IsPlainFileName(const QString& name) {
    return !name.isEmpty() && !name.contains(u'/') && !name.startsWith(u'-') && name != u"." &&
           name != u"..";
}

// What systemctl said, on one line and short enough for the console.
QString Said(const QByteArray& output) {
    constexpr qsizetype kShown = 300;
    return Text::EscapeControls(QString::fromUtf8(output).trimmed().left(kShown));
}
} // namespace

QString ServiceManager::UserUnitFolder(const FileItem& home) {
    return home ? home.NativePath() + QStringLiteral("/.config/systemd/user") : QString();
}

bool ServiceManager::IsRunningUsersHome(const FileItem& home) {
    const QString real = RealLocation::OfFolder(home.NativePath());
    if (real.isEmpty() || real != RealLocation::OfFolder(QDir::homePath())) {
        return false;
    }
    struct stat info {};
    return ::stat(QFile::encodeName(real).constData(), &info) == 0 && info.st_uid == ::geteuid();
}

QString ServiceManager::UserUnitOf(const FileItem& home, const FileItem& file) {
    if (!file || !home) {
        return {};
    }
    const QString unitFolder = RealLocation::OfFolder(UserUnitFolder(home));
    const FileItem real(RealLocation::Of(file.NativePath()));
    // A folder (a unit's drop-in folder, say) is no unit.
    if (unitFolder.isEmpty() || !real || real.Parent().NativePath() != unitFolder ||
        real.IsFolder() || !IsRunningUsersHome(home)) {
        return {};
    }
    return real.Name();
}

namespace {
// Runs "systemctl --user VERB --now -- NAME" for the unit `unitName`; `doing` names the act in the
// console line that refuses an odd name.
bool RunUserSystemctl(const QString& verb, const QString& doing, const QString& unitName) {
    if (!IsPlainFileName(unitName)) {
        Console::Write(QStringLiteral("Not %1 the user unit \"%2\": it is not a plain file name.")
                           .arg(doing, Text::EscapeControls(unitName)));
        return false;
    }
    ChildProcess::Options options;
    options.arguments = {QStringLiteral("--user"), verb, QStringLiteral("--now"),
                         QStringLiteral("--"), unitName};
    options.mergeChannels = true;
    const QString command = QStringLiteral("systemctl --user %1 --now -- ").arg(verb) +
                            Text::EscapeControls(ShellQuote(unitName));
    const ChildProcess::Result result =
        ChildProcess::Run(QStringLiteral("systemctl"), options, command);
    if (!result.started) {
        Console::Write(QStringLiteral("Could not run %1: %2").arg(command, result.errorText));
        return false;
    }
    if (result.timedOut) {
        return false; // ChildProcess has said so
    }
    if (result.exitCode != 0) {
        Console::Write(
            QStringLiteral("%1 failed (exit status %2): %3")
                .arg(command, QString::number(result.exitCode), Said(result.standardOutput)));
        return false;
    }
    return true;
}
} // namespace

bool ServiceManager::DisableUserUnit(const QString& unitName) {
    return RunUserSystemctl(QStringLiteral("disable"), QStringLiteral("stopping"), unitName);
}

bool ServiceManager::EnableUserUnit(const QString& unitName) {
    return RunUserSystemctl(QStringLiteral("enable"), QStringLiteral("starting"), unitName);
}
