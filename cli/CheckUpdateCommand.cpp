// SPDX-License-Identifier: GPL-3.0-or-later
// purgewell-cli check-update: asks the update feed whether a newer Purgewell exists, and can fetch
// and verify its archive.
#include "cli/CliOutput.h"
#include "cli/CliSession.h"
#include "cli/Commands.h"
#include "platform/AppVersion.h"
#include "update/MySUUpdater.h"

#include <QFileInfo>

QString CheckUpdateCommand::Summary() const {
    return QStringLiteral("Asks the update feed whether a newer Purgewell exists.");
}

QStringList CheckUpdateCommand::Options() const {
    return {QStringLiteral("--json"), QStringLiteral("--public-key"), QStringLiteral("--download")};
}

int CheckUpdateCommand::Execute(CliOptions options) {
    if (!options.positional.isEmpty()) {
        return Fail(QStringLiteral("unexpected argument \"%1\"").arg(options.positional.first()));
    }
    if (!options.publicKey.isEmpty() && !QFileInfo(options.publicKey).isFile()) {
        return Fail(QStringLiteral("the public key \"%1\" does not exist").arg(options.publicKey));
    }

    CliSession session(options);
    UpdaterSettings settings;
    if (!UpdaterSettings::Load(session.Folders().resources, session.Folders().home, FileItem(),
                               settings, options.publicKey)) {
        return Fail(QStringLiteral("could not check for updates: the update feed or the "
                                   "Ed25519 public key is missing or unreadable"));
    }
    MySUUpdater updater(settings, session.UI(), nullptr);
    const MySUUpdater::Check check = updater.FetchUpdate();
    switch (check.status) {
    case MySUUpdater::Check::Status::Unreachable:
    case MySUUpdater::Check::Status::Malformed:
        return Fail(QStringLiteral("could not check for updates: ") + check.error);
    case MySUUpdater::Check::Status::UpToDate:
        Print(stdout,
              options.json
                  ? QStringLiteral("{}\n")
                  : QStringLiteral("Purgewell %1 is up to date.\n").arg(AppVersion::Long()));
        return 0;
    case MySUUpdater::Check::Status::Available:
        break;
    }
    const AppcastItem& update = *check.update;
    QString saved;
    if (!options.download.isEmpty()) {
        const MySUUpdater::Download download =
            updater.DownloadAndVerify(update, FileItem(options.download), nullptr);
        if (download.status != MySUUpdater::Download::Status::Saved) {
            return Fail(QStringLiteral("the update's archive was refused: ") + download.error);
        }
        saved = download.archive.NativePath();
    }
    if (options.json) {
        Json object = {{"version", JsonValue(update.version)},
                       {"shortVersion", JsonValue(update.shortVersion)},
                       {"url", JsonValue(update.url)},
                       {"length", update.length}};
        if (!saved.isEmpty()) {
            object["file"] = JsonValue(saved);
        }
        Print(stdout, JsonLine(object));
    } else {
        Print(stdout, QStringLiteral("Update available: build %1, version %2\n%3\n")
                          .arg(update.version, update.shortVersion, update.url));
        if (!saved.isEmpty()) {
            Print(stdout, QStringLiteral("Saved the verified archive as %1\n").arg(saved));
        }
    }
    return 1;
}
