// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileItem.h"
#include "update/Appcast.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

class UpdateProgress;
class UpdaterUserInterface;
class UserInterface;

// Where the updater looks and what it compares with.
struct UpdaterSettings {
    QString feedURL;
    QByteArray publicKey;   // Ed25519, PEM
    QString currentBuild;   // compared with the feed's build numbers
    QString currentVersion; // shown to the user
    QString os = Appcast::ThisOperatingSystem();
    QString systemVersion;
    FileItem applicationFolder; // remembers a skipped version and the rollout group
    // The channels besides the default one whose updates are offered: the application folder's
    // "UpdateChannels", one name a line. None unless the user opted in.
    QStringList channels;
    FileItem downloads; // where an installed update's archive is saved

    qint64 feedLimitBytes = 1024 * 1024;
    qint64 archiveLimitBytes = 512LL * 1024 * 1024;
    int feedMilliseconds = 30000;
    int archiveMilliseconds = 30 * 60 * 1000;
    int stallMilliseconds = 30000;

    // The settings of the running application over `resources` (the feed URL and the public key
    // it ships) and `home`. False when the feed URL or the key is missing or unreadable, so that
    // the updater cannot start. `publicKeyPath`, when given, replaces the shipped key.
    static bool Load(const FileItem& resources, const FileItem& home,
                     const FileItem& applicationFolder, UpdaterSettings& settings,
                     const QString& publicKeyPath = QString());
};

// The application's updater: reads the update feed, offers a newer build, and downloads and
// verifies its archive. One object serves every check of a run.
class MySUUpdater {
public:
    // The application folder's files of the updater.
    static QString ChannelsFileName() { return QStringLiteral("UpdateChannels"); }
    static QString RolloutGroupFileName() { return QStringLiteral("UpdateRolloutGroup"); }

    // The Resources files that configure the updater.
    static QString FeedFileName() { return QStringLiteral("update_feed.txt"); }
    static QString PublicKeyFileName() { return QStringLiteral("update_pub.pem"); }

    // `updaterUI` may be null where nothing is asked of the user (the command line).
    MySUUpdater(const UpdaterSettings& settings, UserInterface& ui,
                UpdaterUserInterface* updaterUI);

    // The quiet check: says nothing unless an update that the user has not skipped is found.
    void checkForUpdatesInBackground();
    // The user's own check: a progress window, then the answer whatever it is.
    void checkForUpdates();

    struct Check {
        // Unsigned: the update found carries no Ed25519 signature, so nothing of it is offered.
        enum class Status { UpToDate, Available, Unreachable, Malformed, Unsigned };
        Status status = Status::Unreachable;
        std::optional<AppcastItem> update;
        QString error;
    };
    // What a check found, told as the quiet check (`interactive` false) or the user's own check
    // tells it: the update window, an alert, or nothing. FetchUpdate may run on another thread
    // (it shows nothing); this runs on the user interface's.
    void Present(const Check& check, bool interactive);

    // Reads the feed and finds the update for this installation; what the feed said that could
    // not be used goes to the console. A phased rollout holds this installation back until its
    // group's day, unless `userAsked`. The release notes of a notes link are fetched under the
    // feed's caps and replace the description as plain text.
    Check FetchUpdate(bool userAsked = false);

    struct Download {
        enum class Status { Saved, Failed, WrongLength, BadSignature, WrongVersion };
        Status status = Status::Failed;
        FileItem archive; // when saved
        QString error;
    };
    // Downloads the archive of `update` into `folder` (made when missing) and keeps it only when
    // its length and signature are right and the version inside it is the one announced and newer
    // than the running one.
    Download DownloadAndVerify(const AppcastItem& update, const FileItem& folder,
                               UpdateProgress* progress);

    // The name `update`'s archive is saved under: its URL's last part as one plain name (no
    // folder separators, control characters or leading dots), or a fixed name when nothing of it
    // is left. The feed is not signed, so nothing it says may choose where the file goes.
    static QString SavedFileName(const AppcastItem& update);
    static constexpr int kLongestSavedName = 200; // bytes, under every file system's limit

    // This installation's rollout group, 0 to Appcast::kRolloutGroups - 1: drawn once and kept in
    // the application folder (drawn anew when what is kept there is not a group).
    int RolloutGroup();

    QString SkippedVersion() const;
    void SkipVersion(const QString& version);

    const UpdaterSettings& Settings() const { return pSettings; }

protected:
    void Run(bool interactive);
    void Install(const AppcastItem& update);
    // What Install Update means for `update`: the download, or the web page of an update that is
    // news only or must be installed by hand.
    void Act(const AppcastItem& update);
    void FetchReleaseNotes(AppcastItem& update);
    void TellUnreadable(const Check& check, bool interactive);
    void Alert(const QString& subject, const QString& message);
    // Why the archive open at `descriptor` may not stand for `update`: the version inside it is
    // unreadable, not the announced one, or not newer than the running one; empty when it may.
    QString VersionRefusal(int descriptor, const AppcastItem& update) const;

    UpdaterSettings pSettings;
    UserInterface& pUI;
    UpdaterUserInterface* pUpdaterUI;
};
