// SPDX-License-Identifier: GPL-3.0-or-later
#include "UpdateFeed.h"

#include "TestHome.h"
#include "platform/ShellQuote.h"

#include <QDir>
#include <QFile>

Ed25519TestKey::Ed25519TestKey(const QString& folder)
    : pPrivate(folder + QStringLiteral("/update-key.pem")),
      pPublic(folder + QStringLiteral("/update-key.pub.pem")) {
    QDir().mkpath(folder);
    RunOrFail(QStringLiteral("openssl genpkey -algorithm ed25519 -out %1 2>&1")
                  .arg(ShellQuote(pPrivate)));
    RunOrFail(QStringLiteral("openssl pkey -in %1 -pubout -out %2 2>&1")
                  .arg(ShellQuote(pPrivate), ShellQuote(pPublic)));
}

QByteArray Ed25519TestKey::PublicPem() const {
    QFile file(pPublic);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray Ed25519TestKey::Sign(const QString& file) const {
    const QString signature = file + QStringLiteral(".sig");
    RunOrFail(QStringLiteral("openssl pkeyutl -sign -rawin -inkey %1 -in %2 -out %3 2>&1")
                  .arg(ShellQuote(pPrivate), ShellQuote(file), ShellQuote(signature)));
    QFile in(signature);
    const QByteArray bytes = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    in.close();
    QFile::remove(signature);
    return bytes.toBase64();
}

QByteArray AppcastXml(const QList<FeedRelease>& releases) {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                     "<rss version=\"2.0\" xmlns:sparkle=\"http://purgewell.net/xml-namespaces/"
                     "sparkle\">\n<channel>\n<title>Purgewell</title>\n";
    for (const FeedRelease& release : releases) {
        xml += "<item>\n<title>Version " + release.shortVersion.toUtf8() + "</title>\n";
        xml += "<sparkle:version>" + release.version.toUtf8() + "</sparkle:version>\n";
        xml += "<sparkle:shortVersionString>" + release.shortVersion.toUtf8() +
               "</sparkle:shortVersionString>\n";
        if (!release.minimumSystemVersion.isEmpty()) {
            xml += "<sparkle:minimumSystemVersion>" + release.minimumSystemVersion.toUtf8() +
                   "</sparkle:minimumSystemVersion>\n";
        }
        xml += "<description><![CDATA[" + release.notes.toUtf8() + "]]></description>\n";
        xml += "<enclosure url=\"" + release.url.toUtf8() + "\" length=\"" +
               QByteArray::number(release.length) + "\" type=\"application/octet-stream\" " +
               "sparkle:os=\"" + release.os.toUtf8() + "\" sparkle:edSignature=\"" +
               release.signature + "\"/>\n</item>\n";
    }
    return xml + "</channel>\n</rss>\n";
}
