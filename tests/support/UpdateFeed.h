// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// An Ed25519 key pair made with openssl for signing update archives.
class Ed25519TestKey {
public:
    explicit Ed25519TestKey(const QString& folder);
    QString PrivateKey() const { return pPrivate; }
    QString PublicKey() const { return pPublic; }
    QByteArray PublicPem() const;
    // The base64 signature of `file`, as a feed carries it.
    QByteArray Sign(const QString& file) const;

private:
    QString pPrivate;
    QString pPublic;
};

// One release in a feed written by a test.
struct FeedRelease {
    QString version;
    QString shortVersion;
    QString os = QStringLiteral("linux");
    QString url;
    qint64 length = 0;
    QByteArray signature; // base64
    QString notes = QStringLiteral("<p>Fixes.</p>");
    QString minimumSystemVersion;
};

// A real Debian package made with dpkg-deb whose control file says `version` (no field when
// empty), built under `folder` with a file of `payloadSize` bytes; returns the package's path.
QString MakeDebianPackage(const QString& folder, const QString& version,
                          qsizetype payloadSize = 1000);

// The update feed that announces `releases`, in the RSS form the updater reads.
QByteArray AppcastXml(const QList<FeedRelease>& releases);
