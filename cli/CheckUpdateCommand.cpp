// SPDX-License-Identifier: GPL-3.0-or-later
// purgewell-cli check-update: asks the update feed whether a newer Purgewell exists, and can fetch
// and verify its archive.
#include "cli/CliOutput.h"
#include "cli/CliSession.h"
#include "cli/Commands.h"
#include "platform/AppVersion.h"
#include "update/MySUUpdater.h"

#include <QFileInfo>

namespace {
// What the feed says of the update beyond its version, only where it says something.
void AddMarks(Json& object, const AppcastItem& update) {
    // A mark that is false is left out of the object rather than written as false; the links and
    // release notes likewise appear only when non-empty.
    const std::pair<const char*, bool> marks[] = {{"critical", update.critical},
                                                  {"informational", update.informational},
                                                  {"manualInstall", update.manualInstall}};
    for (const auto& [name, set] : marks) {
        if (set) {
            object[name] = true;
        }
    }
    if (!update.link.isEmpty()) {
        object["link"] = JsonValue(update.link);
    }
    if (!update.fullReleaseNotesLink.isEmpty()) {
        object["fullReleaseNotesLink"] = JsonValue(update.fullReleaseNotesLink);
    }
    if (!update.releaseNotes.isEmpty()) {
        object["releaseNotes"] = JsonValue(update.releaseNotes);
    }
}

// Text from the feed's server as the terminal may show it: no control characters but line breaks.
QString Printable(const QString& text) {
    // Keeps line breaks and tabs, and drops every other character in the control and format
    // categories, such as an escape character that could drive the terminal.
    QString printable;
    for (const QChar c : text) {
        if (c == u'\n' || c == u'\t' ||
            (c.category() != QChar::Other_Control && c.category() != QChar::Other_Format)) {
            printable += c;
        }
    }
    return printable;
}

QString Marks(const AppcastItem& update) {
    QString text;
    if (update.critical) {
        text += QStringLiteral("This is a critical update.\n");
    }
    if (update.informational) {
        // The update's own link is preferred; when it is empty, the full release notes link is
        // given instead.
        text += QStringLiteral("This update is information only; read about it at %1\n")
                    .arg(update.link.isEmpty() ? update.fullReleaseNotesLink : update.link);
    }
    if (update.manualInstall) {
        text += QStringLiteral("This version cannot install the update by itself; download it "
                               "by hand.\n");
    }
    if (!update.fullReleaseNotesLink.isEmpty()) {
        text += QStringLiteral("Full release notes: %1\n").arg(update.fullReleaseNotesLink);
    }
    if (!update.releaseNotes.isEmpty()) {
        text +=
            QStringLiteral("Release notes:\n%1\n").arg(Printable(update.releaseNotes.trimmed()));
    }
    return text;
}
} // namespace

QString CheckUpdateCommand::Summary() const {
    return QStringLiteral("Asks the update feed whether a newer Purgewell exists.");
}

QStringList CheckUpdateCommand::Options() const {
    return {QStringLiteral("--home"), QStringLiteral("--json"), QStringLiteral("--public-key"),
            QStringLiteral("--download")};
}

int CheckUpdateCommand::Execute(CliOptions options) {
    // The command takes no positional argument, so the first one found is reported.
    if (!options.positional.isEmpty()) {
        return Fail(QStringLiteral("unexpected argument \"%1\"").arg(options.positional.first()));
    }
    // A public key path that is not a file fails here with its own message, before the settings
    // are loaded.
    if (!options.publicKey.isEmpty() && !QFileInfo(options.publicKey).isFile()) {
        return Fail(QStringLiteral("the public key \"%1\" does not exist").arg(options.publicKey));
    }

    CliSession session(options);
    UpdaterSettings settings;
    // The application folder holds the channels opted into and the rollout group.
    if (!UpdaterSettings::Load(session.Folders().resources, session.Folders().home,
                               session.Folders().ApplicationFolder(), settings,
                               options.publicKey)) {
        return Fail(QStringLiteral("could not check for updates: the update feed or the "
                                   "Ed25519 public key is missing or unreadable"));
    }
    MySUUpdater updater(settings, session.UI(), nullptr);
    const MySUUpdater::Check check = updater.FetchUpdate();
    // Each status other than `Available` ends the command here. `Unreachable` and `Malformed` fail
    // as a failed check, `Unsigned` as a refusal, and `UpToDate` prints `{}` in JSON or a
    // sentence, then returns 0.
    switch (check.status) {
    case MySUUpdater::Check::Status::Unreachable:
    case MySUUpdater::Check::Status::Malformed:
        return Fail(QStringLiteral("could not check for updates: ") + check.error);
    case MySUUpdater::Check::Status::Unsigned:
        return Fail(QStringLiteral("refused the update: ") + check.error);
    case MySUUpdater::Check::Status::UpToDate:
        Print(stdout,
              options.json
                  ? QStringLiteral("{}\n")
                  : QStringLiteral("Purgewell %1 is up to date.\n").arg(AppVersion::Long()));
        return 0;
    case MySUUpdater::Check::Status::Available:
        break;
    }
    // Dereferenced only once the switch has left `Available` as the one status still running.
    const AppcastItem& update = *check.update;
    QString saved;
    // An information-only update has nothing to fetch, so `--download` fails before any transfer
    // starts.
    if (!options.download.isEmpty() && update.informational) {
        return Fail(QStringLiteral("the update to Purgewell %1 is information only: there is "
                                   "nothing to download")
                        .arg(update.shortVersion));
    }
    if (!options.download.isEmpty()) {
        // The archive is saved at the `--download` path; any status but `Saved` fails with the
        // download's error, and otherwise the saved path is kept for the output.
        const MySUUpdater::Download download =
            updater.DownloadAndVerify(update, FileItem(options.download), nullptr);
        if (download.status != MySUUpdater::Download::Status::Saved) {
            return Fail(QStringLiteral("the update's archive was refused: ") + download.error);
        }
        saved = download.archive.NativePath();
    }
    if (options.json) {
        // `length` is passed as it is and not through `JsonValue`; the saved file's path is added
        // only when a download was asked for and succeeded.
        Json object = {{"version", JsonValue(update.version)},
                       {"shortVersion", JsonValue(update.shortVersion)},
                       {"url", JsonValue(update.url)},
                       {"length", update.length}};
        if (!saved.isEmpty()) {
            object["file"] = JsonValue(saved);
        }
        AddMarks(object, update);
        Print(stdout, JsonLine(object));
    } else {
        // The build number is printed as it is and the short version through `Printable`. When the
        // feed gives no download URL, the update's link is shown in its place.
        Print(stdout, QStringLiteral("Update available: build %1, version %2\n%3\n")
                          .arg(update.version, Printable(update.shortVersion),
                               update.url.isEmpty() ? update.link : update.url));
        Print(stdout, Marks(update));
        if (!saved.isEmpty()) {
            Print(stdout, QStringLiteral("Saved the verified archive as %1\n").arg(saved));
        }
    }
    // Exit status 1 marks an available update and 0 an up-to-date one, while failures leave
    // through `Fail`.
    return 1;
}
