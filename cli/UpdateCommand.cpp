// SPDX-License-Identifier: GPL-3.0-or-later
// purgewell-cli update: the application's signature loading, run against the configured server,
// and a plain account of what it did.
#include "cli/CliOutput.h"
#include "cli/CliSession.h"
#include "cli/Commands.h"
#include "config/AppConfig.h"
#include "platform/Console.h"
#include "platform/HomeLock.h"

#include <QFileInfo>
#include <cstdio>

namespace {
QString Families(qint32 count) {
    return count == 1 ? QStringLiteral("1 family") : QStringLiteral("%1 families").arg(count);
}
} // namespace

QString UpdateCommand::Summary() const {
    return QStringLiteral("Brings the adware signatures of a home folder up to date.");
}

QStringList UpdateCommand::Options() const {
    return {QStringLiteral("--home"), QStringLiteral("--public-key")};
}

int UpdateCommand::Execute(CliOptions options) {
    if (!options.positional.isEmpty()) {
        return Fail(QStringLiteral("unexpected argument \"%1\"").arg(options.positional.first()));
    }
    if (!options.publicKey.isEmpty() && !QFileInfo(options.publicKey).isFile()) {
        return Fail(QStringLiteral("the public key \"%1\" does not exist").arg(options.publicKey));
    }
    // Standard error is for what the application would show the user; the console lines go to
    // the system log only.
    Console::SetEchoToStandardError(false);

    CliSession session(options);
    const FileItem folder = session.Folders().ApplicationFolder();
    if (!folder) {
        return Fail(QStringLiteral("cannot create the application's folder in ") +
                    session.Folders().appData.NativePath());
    }
    // Never two updates of one home's signatures at once; the lock is held to the end.
    HomeLock lock(folder);
    if (lock.Acquire() == HomeLock::Outcome::Busy) {
        return Fail(lock.BusyText());
    }

    // Making the core session runs the whole loading sequence, messages included.
    const SignatureStore& signatures = session.Core().Signatures();

    if (session.UI().ScanningDisabled()) {
        return Fail(QStringLiteral("no usable adware signatures; scanning is disabled"));
    }
    if (!signatures.GetSignatures()) {
        return Fail(QStringLiteral("the adware signatures could not be loaded"));
    }
    const QString loaded = QStringLiteral("adware signatures version %1 (%2)")
                               .arg(QString::number(signatures.GetLoadedSigsVersion()),
                                    Families(signatures.GetLoadedAdwareSigCount()));
    const SignatureUpdateResult& update = signatures.LastUpdate();
    const bool downloaded = update.change == SignatureUpdateResult::Change::Downloaded;
    if (downloaded) {
        Print(stdout,
              QStringLiteral("Downloaded %1 from %2.\n").arg(loaded, AppConfig::ServerURL()));
    } else if (update.change == SignatureUpdateResult::Change::InstalledShipped) {
        Print(stdout, QStringLiteral("Installed the %1 shipped with Purgewell.\n").arg(loaded));
    }
    // The check or the download did not complete; the reason has been shown already.
    if (!update.notUpdated.isEmpty()) {
        Print(stdout, QStringLiteral("The update did not complete; using %1.\n").arg(loaded));
        return 2;
    }
    if (!downloaded) {
        Print(stdout, QStringLiteral("The %1 are up to date.\n").arg(loaded));
    }
    return 0;
}
