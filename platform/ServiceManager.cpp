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

bool ServiceManager::DisableUserUnit(const QString& unitName) {
    if (!IsPlainFileName(unitName)) {
        Console::Write(QStringLiteral("Not stopping the user unit \"%1\": it is not a plain file "
                                      "name.")
                           .arg(Text::EscapeControls(unitName)));
        return false;
    }
    ChildProcess::Options options;
    options.arguments = {QStringLiteral("--user"), QStringLiteral("disable"),
                         QStringLiteral("--now"), QStringLiteral("--"), unitName};
    options.mergeChannels = true;
    const QString command = QStringLiteral("systemctl --user disable --now -- ") +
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
