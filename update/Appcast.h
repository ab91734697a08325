// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

// One release of the application as the update feed announces it.
struct AppcastItem {
    QString version;              // the build number, compared numerically
    QString shortVersion;         // the version as shown to users
    QString description;          // release notes, HTML
    QString minimumSystemVersion; // empty: any system
    QString url;                  // the archive
    qint64 length = -1;           // the archive's size in bytes
    QString os;                   // "macos" or "linux"
    QByteArray edSignature;       // Ed25519 signature of the archive, decoded from base64
};

// The update feed: an RSS document whose items carry the releases, in the form Mac updaters read.
namespace Appcast {
// The items of `document`; nothing when it is not a feed. An item that lacks what an update needs
// (a build number, an archive URL, a length, a signature) is left out.
std::optional<std::vector<AppcastItem>> Parse(const QByteArray& document);

// Compares two build numbers part by part as numbers ("10" after "9", "1.10" after "1.9"):
// negative, zero or positive.
int CompareVersions(const QString& a, const QString& b);

// The system the running program is built for: "macos" or "linux".
QString ThisOperatingSystem();

// The newest item for `os` whose build number is higher than `currentBuild` and whose minimum
// system version `systemVersion` meets; nothing when there is none.
std::optional<AppcastItem> FindUpdate(const std::vector<AppcastItem>& items,
                                      const QString& currentBuild, const QString& os,
                                      const QString& systemVersion);
} // namespace Appcast
