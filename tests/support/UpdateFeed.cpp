// SPDX-License-Identifier: GPL-3.0-or-later
#include "UpdateFeed.h"

#include "TestHome.h"
#include "platform/ShellQuote.h"

#include <QDir>
#include <QFile>

// Creates the folder, then makes a fresh Ed25519 private key with openssl and writes its public
// half as a separate PEM beside it. The second command reads the first one's output, so the order
// is fixed. Both paths are shell-quoted because the folder may hold spaces. RunOrFail fails the
// running test on a non-zero exit, with stderr folded into what it sees.
Ed25519TestKey::Ed25519TestKey(const QString& folder)
    : pPrivate(folder + QStringLiteral("/update-key.pem")),
      pPublic(folder + QStringLiteral("/update-key.pub.pem")) {
    QDir().mkpath(folder);
    RunOrFail(QStringLiteral("openssl genpkey -algorithm ed25519 -out %1 2>&1")
                  .arg(ShellQuote(pPrivate)));
    RunOrFail(QStringLiteral("openssl pkey -in %1 -pubout -out %2 2>&1")
                  .arg(ShellQuote(pPrivate), ShellQuote(pPublic)));
}

// Stages a package tree under folder/package-root and builds it with dpkg-deb into
// folder/purgewell.deb. A second call in the same folder replaces both the tree and the package.
QString MakeDebianPackage(const QString& folder, const QString& version, qsizetype payloadSize) {
    const QString root = folder + QStringLiteral("/package-root");
    // Emptying the staging tree first keeps files from an earlier call in this folder out of the
    // new package.
    QDir(root).removeRecursively();
    QDir().mkpath(root + QStringLiteral("/DEBIAN"));
    QDir().mkpath(root + QStringLiteral("/usr/share/purgewell"));
    QByteArray control = "Package: purgewell\n";
    // An empty version leaves out the Version line altogether, rather than writing an empty value.
    if (!version.isEmpty()) {
        control += "Version: " + version.toUtf8() + '\n';
    }
    control += "Architecture: all\nMaintainer: Tests <tests@example.com>\n"
               "Description: an update built by a test\n";
    QFile controlFile(root + QStringLiteral("/DEBIAN/control"));
    if (controlFile.open(QIODevice::WriteOnly)) {
        controlFile.write(control);
    }
    controlFile.close();
    QFile payload(root + QStringLiteral("/usr/share/purgewell/payload"));
    if (payload.open(QIODevice::WriteOnly)) {
        // The payload bytes depend on the index and on the version's length, so packages of
        // different version lengths differ in content. With version "1.2" (size 3): byte 0 is 3,
        // byte 1 is 134, and byte 2 is (262 + 3) & 0xff = 9.
        QByteArray bytes(payloadSize, Qt::Uninitialized);
        for (qsizetype i = 0; i < payloadSize; ++i) {
            bytes[i] = static_cast<char>((i * 131 + version.size()) & 0xff);
        }
        payload.write(bytes);
    }
    payload.close();
    const QString package = folder + QStringLiteral("/purgewell.deb");
    // Removing the old package means a failed build cannot leave an earlier package at the
    // returned path.
    QFile::remove(package);
    // --nocheck: a test also builds packages that dpkg-deb would call wrong, such as one
    // without a version.
    RunOrFail(QStringLiteral("dpkg-deb --nocheck --root-owner-group --build %1 %2 2>&1")
                  .arg(ShellQuote(root), ShellQuote(package)));
    return package;
}

// Empty when the public key file cannot be opened.
QByteArray Ed25519TestKey::PublicPem() const {
    QFile file(pPublic);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// openssl writes the signature to a temporary file named after the input plus ".sig". That file is
// read back and deleted, and the bytes are returned base64-encoded. -rawin signs the file's bytes
// directly, as Ed25519 requires, rather than a digest.
QByteArray Ed25519TestKey::Sign(const QString& file) const {
    const QString signature = file + QStringLiteral(".sig");
    RunOrFail(QStringLiteral("openssl pkeyutl -sign -rawin -inkey %1 -in %2 -out %3 2>&1")
                  .arg(ShellQuote(pPrivate), ShellQuote(file), ShellQuote(signature)));
    QFile in(signature);
    // An unreadable signature file gives an empty array, whose base64 form is also empty.
    const QByteArray bytes = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    in.close();
    QFile::remove(signature);
    return bytes.toBase64();
}

// Writes one item per release, in list order, under a channel with a fixed title. An empty list
// gives a feed with a channel and no items. Each field's text is inserted exactly as given.
QByteArray AppcastXml(const QList<FeedRelease>& releases) {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                     "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/"
                     "xml-namespaces/sparkle\">\n<channel>\n<title>Purgewell</title>\n";
    for (const FeedRelease& release : releases) {
        xml += "<item>\n<title>Version " + release.shortVersion.toUtf8() + "</title>\n";
        xml += "<sparkle:version>" + release.version.toUtf8() + "</sparkle:version>\n";
        xml += "<sparkle:shortVersionString>" + release.shortVersion.toUtf8() +
               "</sparkle:shortVersionString>\n";
        // The minimum system version element appears only for releases that set one.
        if (!release.minimumSystemVersion.isEmpty()) {
            xml += "<sparkle:minimumSystemVersion>" + release.minimumSystemVersion.toUtf8() +
                   "</sparkle:minimumSystemVersion>\n";
        }
        // The notes go inside CDATA, so HTML such as the default "<p>Fixes.</p>" stays literal
        // markup in the description.
        xml += "<description><![CDATA[" + release.notes.toUtf8() + "]]></description>\n";
        // The length is written in decimal from the qint64 field. The signature is expected
        // already in base64, as Ed25519TestKey::Sign returns it.
        xml += "<enclosure url=\"" + release.url.toUtf8() + "\" length=\"" +
               QByteArray::number(release.length) + "\" type=\"application/octet-stream\" " +
               "sparkle:os=\"" + release.os.toUtf8() + "\" sparkle:edSignature=\"" +
               release.signature + "\"/>\n</item>\n";
    }
    return xml + "</channel>\n</rss>\n";
}
