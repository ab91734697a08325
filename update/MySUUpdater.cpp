// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/MySUUpdater.h"

#include "config/AppConfig.h"
#include "platform/AppVersion.h"
#include "platform/Console.h"
#include "platform/RegularFile.h"
#include "platform/UserInterface.h"
#include "update/CappedDownload.h"
#include "update/Ed25519.h"
#include "update/PackagedVersion.h"
#include "update/UpdaterUserInterface.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QTemporaryFile>
#include <QUrl>

namespace {
const QString kWindowTitle = QStringLiteral("Software Update");
const QString kErrorSubject = QStringLiteral("Update Error!");

// A small file the updater keeps in the application folder, read as a regular file only.
QByteArray ReadKeptFile(const FileItem& folder, const QString& name) {
    QByteArray content;
    QString error;
    // A null folder or any failed read yields empty content. Callers read that the same way as a
    // file that was never written.
    if (!folder || !RegularFile::ReadWhole(folder.Child(name).NativePath(), 64 * 1024, content,
                                           error, RegularFile::LastLink::Refused)) {
        return {};
    }
    return content;
}

// Each nonblank line, trimmed, is one channel. For example, "beta\n\n  nightly \n" gives ["beta",
// "nightly"]. A missing file gives an empty list.
QStringList Channels(const FileItem& applicationFolder) {
    QStringList channels;
    for (const QString& line :
         QString::fromUtf8(ReadKeptFile(applicationFolder, MySUUpdater::ChannelsFileName()))
             .split(u'\n')) {
        if (!line.trimmed().isEmpty()) {
            channels << line.trimmed();
        }
    }
    return channels;
}

// Unlike ReadKeptFile, this is a plain open that follows links. It returns at most the first 64
// KiB, so anything longer is cut off without notice. An unopenable file gives empty content.
QByteArray ReadSmallFile(const FileItem& file) {
    QFile in(file.NativePath());
    if (!in.open(QIODevice::ReadOnly)) {
        return {};
    }
    return in.read(64 * 1024);
}

// The name the archive is saved under: `SavedFileName`, never a clash with a file already in the
// folder ("name 2.ext" and so on).
FileItem FreeName(const FileItem& folder, const AppcastItem& update) {
    const QString name = MySUUpdater::SavedFileName(update);
    const QFileInfo info(name);
    const QString base = info.completeBaseName();
    // A name without a suffix gets no dot. For example, "update" becomes "update 2".
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    FileItem candidate = folder.Child(name);
    // Counts up from 2 until no file by that name exists. For example, "Purgewell-1.2.dmg" becomes
    // "Purgewell-1.2 2.dmg", then "Purgewell-1.2 3.dmg". For "a.tar.gz" the base is "a.tar", so it
    // becomes "a.tar 2.gz".
    for (int n = 2; candidate.Exists(); ++n) {
        candidate = folder.Child(QStringLiteral("%1 %2%3").arg(base).arg(n).arg(suffix));
    }
    return candidate;
}
} // namespace

// Nothing is written into `settings` until every check has passed, so a failed Load leaves the
// caller's settings as they were.
bool UpdaterSettings::Load(const FileItem& resources, const FileItem& home,
                           const FileItem& applicationFolder, UpdaterSettings& settings,
                           const QString& publicKeyPath) {
    if (!resources) {
        return false;
    }
    QString feed =
        QString::fromUtf8(ReadSmallFile(resources.Child(MySUUpdater::FeedFileName()))).trimmed();
    // When `publicKeyPath` is given, it replaces the shipped key file completely; the shipped key
    // is not read as a fallback.
    const QByteArray key =
        ReadSmallFile(publicKeyPath.isEmpty() ? resources.Child(MySUUpdater::PublicKeyFileName())
                                              : FileItem(publicKeyPath));
    if (feed.isEmpty() || !Ed25519::IsPublicKey(key)) {
        return false;
    }
    // A path names a file of the product server, so that the server setting and its override
    // move the feed along with everything else the server offers.
    if (feed.startsWith(u'/')) {
        feed = AppConfig::ServerPageURL(feed);
    }
    // Checked after a leading path has been expanded. A bare "appcast.xml" is still relative, so
    // it is refused.
    if (!QUrl(feed).isValid() || QUrl(feed).isRelative()) {
        return false;
    }
    settings.feedURL = feed;
    settings.publicKey = key;
    settings.currentBuild = AppVersion::Build();
    settings.currentVersion = AppVersion::Short();
    settings.systemVersion = QSysInfo::productVersion();
    settings.applicationFolder = applicationFolder;
    settings.channels = Channels(applicationFolder);
    // Without a home folder, `downloads` is null, and DownloadAndVerify later refuses to save with
    // "no folder to save the update in".
    settings.downloads = home ? home.Child(QStringLiteral("Downloads")) : FileItem();
    return true;
}

QString MySUUpdater::SavedFileName(const AppcastItem& update) {
    // The URL's name arrives decoded, so "%2F" is a '/' by now; nothing of it may name a folder,
    // hide the file or break a line of the console.
    QString name;
    // Each character that could make a folder, a control or format character, or a line or
    // paragraph separator is dropped. A decoded "%0A" in the URL is a control character, so it
    // disappears.
    for (const QChar c : QUrl(update.url).fileName()) {
        if (c != u'/' && c != u'\\' && c.category() != QChar::Other_Control &&
            c.category() != QChar::Other_Format && c != QChar::LineSeparator &&
            c != QChar::ParagraphSeparator) {
            name += c;
        }
    }
    // Strips leading dots and spaces one by one, so that a name like "..hidden.dmg" becomes
    // "hidden.dmg" and " .x" becomes "x".
    while (name.startsWith(u'.') || name.startsWith(u' ')) {
        name.remove(0, 1);
    }
    // The fixed name is used when nothing printable is left or when the UTF-8 form exceeds
    // kLongestSavedName bytes. Any os other than "macos" gets the .deb name.
    if (name.trimmed().isEmpty() || name.toUtf8().size() > kLongestSavedName) {
        return update.os == QStringLiteral("macos") ? QStringLiteral("Purgewell-update.dmg")
                                                    : QStringLiteral("Purgewell-update.deb");
    }
    return name;
}

MySUUpdater::MySUUpdater(const UpdaterSettings& settings, UserInterface& ui,
                         UpdaterUserInterface* updaterUI)
    : pSettings(settings), pUI(ui), pUpdaterUI(updaterUI) {}

void MySUUpdater::checkForUpdatesInBackground() {
    Run(false);
}

void MySUUpdater::checkForUpdates() {
    Run(true);
}

void MySUUpdater::Alert(const QString& subject, const QString& message) {
    pUI.ShowAlert(kWindowTitle, subject, message);
}

// Each failure goes to the console. Only the user's own check turns it into an alert, and
// Unreachable falls to the default message.
void MySUUpdater::TellUnreadable(const Check& check, bool interactive) {
    Console::Write(QStringLiteral("Update check: ") + check.error);
    if (!interactive) {
        return;
    }
    switch (check.status) {
    case Check::Status::Malformed:
        Alert(kErrorSubject, QStringLiteral("An error occurred while parsing the update feed."));
        return;
    case Check::Status::Unsigned:
        Alert(kErrorSubject, QStringLiteral("The update is not signed and could not be "
                                            "validated. Nothing was installed."));
        return;
    default:
        Alert(kErrorSubject, QStringLiteral("An error occurred in retrieving update "
                                            "information. Please try again later."));
        return;
    }
}

// The progress window exists only for the user's own check when an updater UI is present. The
// inner block ends it before Present runs, so the progress window is closed before any alert or
// update window appears.
void MySUUpdater::Run(bool interactive) {
    Check check;
    {
        std::unique_ptr<UpdateProgress> progress;
        if (interactive && pUpdaterUI) {
            progress = pUpdaterUI->CreateUpdateProgress();
            progress->Start(kWindowTitle, QStringLiteral("Checking for updates…"));
        }
        check = FetchUpdate(interactive);
        if (progress) {
            progress->Close();
        }
    }
    Present(check, interactive);
}

void MySUUpdater::Present(const Check& check, bool interactive) {
    switch (check.status) {
    case Check::Status::Unreachable:
    case Check::Status::Malformed:
    case Check::Status::Unsigned:
        TellUnreadable(check, interactive);
        return;
    case Check::Status::UpToDate:
        if (interactive) {
            Alert(QStringLiteral("You're up to date!"),
                  QStringLiteral("Purgewell %1 is currently the newest version available.")
                      .arg(pSettings.currentVersion));
        }
        return;
    case Check::Status::Available:
        break;
    }
    const AppcastItem& update = *check.update;
    const QString skipped = SkippedVersion();
    // A version the user skipped stays quiet until a newer one comes; asking in person shows it,
    // and a critical update cannot be skipped.
    if (!interactive && !update.critical && !skipped.isEmpty() &&
        Appcast::CompareVersions(update.version, skipped) <= 0) {
        return;
    }
    // Without an updater UI (the command line), an available update is found but never offered.
    if (!pUpdaterUI) {
        return;
    }
    switch (pUpdaterUI->ShowUpdateWindow(update, pSettings.currentVersion)) {
    case UpdateChoice::SkipThisVersion:
        // A critical update is never recorded as skipped, so it returns at the next check even
        // when the user chose to skip it.
        if (!update.critical) {
            SkipVersion(update.version);
        }
        break;
    case UpdateChoice::RemindMeLater:
        break;
    case UpdateChoice::InstallUpdate:
        Act(update);
        break;
    }
}

void MySUUpdater::Act(const AppcastItem& update) {
    // Only an update that is neither news only nor manual is downloaded.
    if (!update.informational && !update.manualInstall) {
        Install(update);
        return;
    }
    // Nothing is downloaded for the user: the page says what is new, or where to get it by hand.
    QString page = update.link;
    // The page is chosen in this order: the update's link, then the full release notes of an
    // informational update, or the archive URL of a manual one. When all are empty, nothing opens.
    if (page.isEmpty()) {
        page = update.informational ? update.fullReleaseNotesLink : update.url;
    }
    if (!page.isEmpty()) {
        pUI.OpenURL(page);
    }
}

MySUUpdater::Check MySUUpdater::FetchUpdate(bool userAsked) {
    // The check stays Unreachable unless the feed download completes.
    Check check{Check::Status::Unreachable, std::nullopt, {}};
    QBuffer feed;
    feed.open(QIODevice::WriteOnly);
    const CappedDownload download(pSettings.feedLimitBytes, pSettings.feedMilliseconds,
                                  pSettings.stallMilliseconds);
    const CappedDownload::Result result = download.Get(pSettings.feedURL, feed);
    if (result.status != CappedDownload::Status::Complete) {
        check.error = QStringLiteral("no update information from %1: %2")
                          .arg(pSettings.feedURL, result.error);
        return check;
    }
    // Parser notes about parts of the feed it could not use are collected here and sent only to
    // the console.
    QStringList ignored;
    const std::optional<std::vector<AppcastItem>> items =
        Appcast::Parse(feed.data(), pSettings.feedURL, &ignored);
    if (!items) {
        check.status = Check::Status::Malformed;
        check.error =
            QStringLiteral("the update information from %1 is not a feed").arg(pSettings.feedURL);
        return check;
    }
    for (const QString& note : ignored) {
        Console::Write(QStringLiteral("Update feed %1: %2").arg(pSettings.feedURL, note));
    }
    AppcastInstallation installation;
    installation.currentBuild = pSettings.currentBuild;
    installation.os = pSettings.os;
    installation.systemVersion = pSettings.systemVersion;
    installation.channels = pSettings.channels;
    // A user's own check passes -1 and never calls RolloutGroup, so it neither reads nor draws a
    // group file.
    installation.rolloutGroup = userAsked ? -1 : RolloutGroup();
    check.update = Appcast::FindUpdate(*items, installation);
    check.status = check.update ? Check::Status::Available : Check::Status::UpToDate;
    // An informational update downloads nothing, so it needs no signature. A downloadable update
    // without one becomes Unsigned and returns before its release notes are fetched.
    if (check.update && !check.update->informational && check.update->edSignature.isEmpty()) {
        check.status = Check::Status::Unsigned;
        check.error =
            QStringLiteral("the update to Purgewell %1 (build %2) at %3 is not signed")
                .arg(check.update->shortVersion, check.update->version, check.update->url);
        return check;
    }
    if (check.update) {
        FetchReleaseNotes(*check.update);
    }
    return check;
}

void MySUUpdater::FetchReleaseNotes(AppcastItem& update) {
    // The short notes link is preferred. The full release notes link is used only when the short
    // one is empty.
    const QString link =
        update.releaseNotesLink.isEmpty() ? update.fullReleaseNotesLink : update.releaseNotesLink;
    if (link.isEmpty()) {
        return;
    }
    QBuffer notes;
    notes.open(QIODevice::WriteOnly);
    const CappedDownload download(pSettings.feedLimitBytes, pSettings.feedMilliseconds,
                                  pSettings.stallMilliseconds);
    const CappedDownload::Result result = download.Get(link, notes);
    // A failed notes download is only logged. The update is still offered with the feed's own
    // description.
    if (result.status != CappedDownload::Status::Complete) {
        Console::Write(
            QStringLiteral("Update check: no release notes from %1: %2").arg(link, result.error));
        return;
    }
    // Notes from a link are shown as the text they are: nothing in them is rendered or fetched.
    update.releaseNotes = QString::fromUtf8(notes.data());
    // The notes are escaped and wrapped in a pre block, so "<b>x</b>" shows as those characters
    // rather than as bold text.
    update.description = QStringLiteral("<pre style=\"white-space: pre-wrap\">") +
                         update.releaseNotes.toHtmlEscaped() + QStringLiteral("</pre>");
}

int MySUUpdater::RolloutGroup() {
    bool isNumber = false;
    const int kept =
        QString::fromUtf8(ReadKeptFile(pSettings.applicationFolder, RolloutGroupFileName()))
            .trimmed()
            .toInt(&isNumber);
    // A kept value counts only when it parses as an integer in [0, kRolloutGroups). Text such as
    // "abc", a negative number, or a value at or past the group count makes a new draw.
    if (isNumber && kept >= 0 && kept < Appcast::kRolloutGroups) {
        return kept;
    }
    const int drawn =
        static_cast<int>(QRandomGenerator::system()->bounded(Appcast::kRolloutGroups));
    if (pSettings.applicationFolder) {
        // Whatever stood in its place goes first, a link included, so nothing is written through
        // it; the new file is made only where nothing is.
        QFile out(pSettings.applicationFolder.Child(RolloutGroupFileName()).NativePath());
        QFile::remove(out.fileName());
        // A failed write is only logged. The drawn group still serves this check, and a later
        // check draws again.
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
            out.write(QByteArray::number(drawn) + '\n') < 0 || !out.flush()) {
            Console::Write(QStringLiteral("Update check: unable to keep the rollout group in ") +
                           out.fileName());
        }
    }
    return drawn;
}

MySUUpdater::Download MySUUpdater::DownloadAndVerify(const AppcastItem& update,
                                                     const FileItem& folder,
                                                     UpdateProgress* progress) {
    Download outcome{Download::Status::Failed, FileItem(), {}};
    const bool lengthKnown = update.length >= 0;
    // An announced length over the cap is refused before any folder is made or any byte is
    // fetched. A negative length means the length is unknown.
    if (update.length > pSettings.archiveLimitBytes) {
        outcome.error = QStringLiteral("the archive announces %1 bytes, more than the %2 allowed")
                            .arg(update.length)
                            .arg(pSettings.archiveLimitBytes);
        return outcome;
    }
    // The folder is created when missing, and it must end up a folder. A plain file by that name
    // fails here.
    if (!folder || (!folder.Exists() && !folder.CreateAsFolder()) || !folder.IsFolder()) {
        outcome.error = QStringLiteral("no folder to save the update in: ") + folder.NativePath();
        return outcome;
    }
    // The archive streams into a hidden file beside its final place, which disappears with this
    // object unless the archive passes every check.
    QTemporaryFile partial(folder.NativePath() + QStringLiteral("/.purgewell-update-XXXXXX"));
    // The XXXXXX becomes random characters when the file is opened, which keeps the name from
    // clashing with earlier partial downloads.
    if (!partial.open()) {
        outcome.error = QStringLiteral("unable to write into ") + folder.NativePath();
        return outcome;
    }
    // One byte over the announced length is enough to tell that the archive is not the one meant;
    // a length not announced leaves the cap, and the signature decides.
    const CappedDownload download(lengthKnown ? update.length + 1 : pSettings.archiveLimitBytes,
                                  pSettings.archiveMilliseconds, pSettings.stallMilliseconds);
    const CappedDownload::Result result =
        download.Get(update.url, partial, [progress, &update](qint64 received, qint64 total) {
            if (progress) {
                // The bar's total is the announced length when known, otherwise the server's
                // total, which may be -1.
                progress->SetProgress(received, update.length >= 0 ? update.length : total);
            }
        });
    // Without an announced length, going over the cap is a plain Failed rather than WrongLength,
    // because there is no length the archive could have broken.
    if (!lengthKnown && result.status == CappedDownload::Status::TooLarge) {
        outcome.error = QStringLiteral("the archive at %1 is larger than the %2 bytes allowed")
                            .arg(update.url)
                            .arg(pSettings.archiveLimitBytes);
        return outcome;
    }
    // The cap is the announced length plus one. With 1000 announced and a cap of 1001, receiving
    // 1001 bytes gives TooLarge and receiving 999 gives Complete with the wrong count; both become
    // WrongLength. Exactly 1000 bytes proceed.
    if (result.status == CappedDownload::Status::TooLarge ||
        (lengthKnown && result.status == CappedDownload::Status::Complete &&
         result.received != update.length)) {
        outcome.status = Download::Status::WrongLength;
        outcome.error = QStringLiteral("the archive at %1 is not %2 bytes long")
                            .arg(update.url)
                            .arg(update.length);
        return outcome;
    }
    if (result.status != CappedDownload::Status::Complete) {
        outcome.error =
            QStringLiteral("the archive at %1 did not arrive: %2").arg(update.url, result.error);
        return outcome;
    }
    // The flush makes every byte written through QFile's buffer reach the file before it is mapped
    // and read back.
    if (!partial.flush()) {
        outcome.error = QStringLiteral("unable to write into ") + folder.NativePath();
        return outcome;
    }
    const qint64 size = result.received;
    // The signature is checked over the mapped bytes of the file on disk. An empty archive is not
    // mapped, and Verify accepts a null pointer when the size is 0.
    const uchar* bytes = size > 0 ? partial.map(0, size) : nullptr;
    if (size > 0 && !bytes) {
        outcome.error = QStringLiteral("unable to read back the downloaded archive");
        return outcome;
    }
    const bool genuine = Ed25519::Verify(pSettings.publicKey, bytes, size, update.edSignature);
    if (bytes) {
        // The mapping is released before the file is handed on by descriptor and renamed.
        partial.unmap(const_cast<uchar*>(bytes));
    }
    if (!genuine) {
        outcome.status = Download::Status::BadSignature;
        outcome.error =
            QStringLiteral("the archive at %1 does not carry a valid signature").arg(update.url);
        return outcome;
    }
    // The archive's contents are parsed only after its signature has been checked, through the
    // descriptor of the still-unnamed temporary file.
    const QString wrongVersion = VersionRefusal(partial.handle(), update);
    if (!wrongVersion.isEmpty()) {
        outcome.status = Download::Status::WrongVersion;
        outcome.error = wrongVersion;
        return outcome;
    }
    const FileItem target = FreeName(folder, update);
    // The rename stays within the same folder. If it fails, auto-removal still deletes the
    // temporary file.
    if (!partial.rename(target.NativePath())) {
        outcome.error = QStringLiteral("unable to save ") + target.NativePath();
        return outcome;
    }
    // Auto-removal is turned off only after the rename succeeds, otherwise the destructor would
    // delete the saved archive. The archive is left readable by everyone and writable by its owner
    // only.
    partial.setAutoRemove(false);
    partial.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                           QFileDevice::ReadGroup | QFileDevice::ReadOther);
    outcome.status = Download::Status::Saved;
    outcome.archive = target;
    return outcome;
}

QString MySUUpdater::VersionRefusal(int descriptor, const AppcastItem& update) const {
    // On the Mac the bundle's build number meets the feed's; a Debian package carries the version
    // users see, which meets the feed's short version.
    const bool bundle = pSettings.os == QStringLiteral("macos");
    const std::optional<QString> inside = bundle ? PackagedVersion::OfBundleArchive(descriptor)
                                                 : PackagedVersion::OfDebianPackage(descriptor);
    const QString& announced = bundle ? update.version : update.shortVersion;
    const QString& running = bundle ? pSettings.currentBuild : pSettings.currentVersion;
    // The message shows "none" when no version could be read, or the unusable version itself when
    // one was read.
    if (!inside || !PackagedVersion::IsPlainVersion(*inside)) {
        return QStringLiteral("the archive at %1 holds no version this updater can read (%2)")
            .arg(update.url, inside.value_or(QStringLiteral("none")));
    }
    // For example, with "2.2" announced, an archive holding "2.1" is refused here. With "2.1"
    // announced and "2.1" running, the next test refuses it as not newer.
    if (Appcast::CompareVersions(*inside, announced) != 0) {
        return QStringLiteral("the archive at %1 holds version %2, not the %3 announced")
            .arg(update.url, *inside, announced);
    }
    if (Appcast::CompareVersions(*inside, running) <= 0) {
        return QStringLiteral("the archive at %1 holds version %2, not newer than the running %3")
            .arg(update.url, *inside, running);
    }
    return {};
}

void MySUUpdater::Install(const AppcastItem& update) {
    Download outcome;
    {
        std::unique_ptr<UpdateProgress> progress;
        // Unlike Run, this shows progress whenever an updater UI exists. The block closes the
        // window before any alert.
        if (pUpdaterUI) {
            progress = pUpdaterUI->CreateUpdateProgress();
            progress->Start(kWindowTitle,
                            QStringLiteral("Downloading Purgewell %1…").arg(update.shortVersion));
        }
        outcome = DownloadAndVerify(update, pSettings.downloads, progress.get());
        if (progress) {
            progress->Close();
        }
    }
    switch (outcome.status) {
    case Download::Status::Saved:
        // A package for this system opens in the desktop's installer; anything else is shown
        // in its folder for the user to open.
        if (outcome.archive.Name().endsWith(QStringLiteral(".deb"), Qt::CaseInsensitive)) {
            pUI.OpenURL(QUrl::fromLocalFile(outcome.archive.NativePath()).toString());
        } else {
            pUI.OpenFile(outcome.archive.Parent());
        }
        return;
    case Download::Status::Failed:
        Console::Write(QStringLiteral("Update download: ") + outcome.error);
        Alert(kErrorSubject, QStringLiteral("An error occurred while downloading the update. "
                                            "Please try again later."));
        return;
    case Download::Status::WrongLength:
    // A wrong length is reported to the user like a bad signature; the console message still tells
    // them apart.
    case Download::Status::BadSignature:
        Console::Write(QStringLiteral("Update refused: ") + outcome.error);
        Alert(kErrorSubject,
              QStringLiteral("The update is improperly signed and could not be validated. "
                             "Nothing was installed."));
        return;
    case Download::Status::WrongVersion:
        Console::Write(QStringLiteral("Update refused: ") + outcome.error);
        Alert(kErrorSubject,
              QStringLiteral("The downloaded update is not the version it was announced as, or "
                             "is not newer than this one. Nothing was installed."));
        return;
    }
}

// The file is read through ReadSmallFile, which follows links, unlike the kept files. Without a
// folder or a file, the result is empty, which Present reads as nothing skipped.
QString MySUUpdater::SkippedVersion() const {
    if (!pSettings.applicationFolder) {
        return {};
    }
    return QString::fromUtf8(
               ReadSmallFile(pSettings.applicationFolder.Child(QStringLiteral("SkippedVersion"))))
        .trimmed();
}

void MySUUpdater::SkipVersion(const QString& version) {
    if (!pSettings.applicationFolder) {
        return;
    }
    QFile out(pSettings.applicationFolder.Child(QStringLiteral("SkippedVersion")).NativePath());
    // Truncate replaces any earlier skip, so only the latest skipped version is kept. Because
    // Present compares with <=, skipping "106" also keeps "105" quiet.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(version.toUtf8() + '\n') < 0) {
        Console::Write(QStringLiteral("Update check: unable to remember the skipped version in ") +
                       out.fileName());
    }
}
