// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// One release of the application as the update feed announces it.
struct AppcastItem {
    QString version;                 // the build number, compared numerically
    QString shortVersion;            // the version as shown to users
    QString description;             // release notes, HTML
    QString releaseNotes;            // fetched from the notes link, plain text; empty: none fetched
    QString minimumSystemVersion;    // empty: any system
    QString maximumSystemVersion;    // empty: any system
    QString url;                     // the archive, made absolute against the feed's address
    qint64 length = -1;              // the archive's size in bytes; -1: not announced
    QString os;                      // "macos" or "linux"
    QByteArray edSignature;          // Ed25519 signature of the archive; empty: not signed
    QString channel;                 // empty: offered to every installation
    QDateTime published;             // pubDate; invalid when missing or unreadable
    qint64 phasedRolloutSeconds = 0; // 0: offered to every installation at once
    bool criticalUpdate = false;
    QString criticalBelow; // critical only for builds below this one; empty: for all
    bool informationalUpdate = false;
    QStringList informationalBelow;   // information only for builds below one of these; empty: all
    QString minimumAutoupdateVersion; // builds below it install the update by hand
    QString link;                     // the item's web page
    QString releaseNotesLink;         // http or https only
    QString fullReleaseNotesLink;     // http or https only

    // What the item is for an installation of `build`, as the feed's conditions decide.
    bool IsCriticalFor(const QString& build) const;
    bool IsInformationalFor(const QString& build) const;
    bool NeedsManualInstallFor(const QString& build) const;

    // Set by FindUpdate for the installation it chose for.
    bool critical = false;
    bool informational = false; // release notes and a link, nothing to download
    bool manualInstall = false; // the user downloads the update by hand
};

// The installation an update is looked for: what it runs, where, and what it opted into.
struct AppcastInstallation {
    QString currentBuild;
    QString os;
    QString systemVersion;
    QStringList channels;  // the channels beyond the default one that it takes updates from
    int rolloutGroup = -1; // 0..kRolloutGroups-1; -1: phased rollouts do not hold it back
    QDateTime now = QDateTime::currentDateTimeUtc();
};

// The update feed: an RSS document whose items carry the releases, in the form Mac updaters read.
namespace Appcast {
// The namespace of the updater's elements and attributes, whatever prefix a feed binds to it.
inline constexpr char kNamespace[] = "http://www.andymatuschak.org/xml-namespaces/sparkle";
// A phased rollout reaches one more group of installations each interval.
inline constexpr int kRolloutGroups = 7;
// Past this many items the rest of a feed is not read.
inline constexpr int kMostItems = 1000;

// The items of `document`; nothing when it is not a feed. `feedUrl` is the feed's own address,
// against which relative enclosure URLs are resolved. An item that lacks what an update needs
// (a build number, an archive URL unless it is informational) is left out, and a value that
// cannot be read is ignored; each is said in `ignored` when given.
std::optional<std::vector<AppcastItem>> Parse(const QByteArray& document,
                                              const QString& feedUrl = QString(),
                                              QStringList* ignored = nullptr);

// Compares two build numbers part by part as numbers ("10" after "9", "1.10" after "1.9"):
// negative, zero or positive.
int CompareVersions(const QString& a, const QString& b);

// The system the running program is built for: "macos" or "linux".
QString ThisOperatingSystem();

// The newest item offered to `installation` (its system, its system version within the item's
// bounds, a channel it opted into, its rollout group's day reached), with its critical,
// informational and manual-install marks set; nothing when there is none.
std::optional<AppcastItem> FindUpdate(const std::vector<AppcastItem>& items,
                                      const AppcastInstallation& installation);
std::optional<AppcastItem> FindUpdate(const std::vector<AppcastItem>& items,
                                      const QString& currentBuild, const QString& os,
                                      const QString& systemVersion);
} // namespace Appcast
