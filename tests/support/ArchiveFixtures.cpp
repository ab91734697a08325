#include "ArchiveFixtures.h"

#include "TestHome.h"
#include "platform/ShellQuote.h"

#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

QByteArray LittleEndian(quint32 value) {
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}
} // namespace

void ArchiveFixtures::MakeZip(const QString& folder, const QString& zipPath) {
    QFile::remove(zipPath);
    RunOrFail(QStringLiteral("cd %1 && zip -qr %2 .").arg(ShellQuote(folder), ShellQuote(zipPath)));
}

void ArchiveFixtures::MakeXar(const QString& parent, const QString& entry,
                              const QString& archivePath) {
    RunOrFail(QStringLiteral("bsdtar --format xar -cf %1 -C %2 %3")
                  .arg(ShellQuote(archivePath), ShellQuote(parent), ShellQuote(entry)));
}

QByteArray ArchiveFixtures::CrxHeader(quint32 version, quint32 first, quint32 second) {
    QByteArray header("Cr24");
    header += LittleEndian(version) + LittleEndian(first);
    if (version != 3) {
        header += LittleEndian(second);
    }
    return header;
}

void ArchiveFixtures::MakeCrx2(const QString& zipPath, const QString& crxPath, int keyLength,
                               int signatureLength) {
    WriteAll(crxPath, CrxHeader(2, quint32(keyLength), quint32(signatureLength)) +
                          QByteArray(keyLength, 'K') + QByteArray(signatureLength, 'S') +
                          ReadAll(zipPath));
}

void ArchiveFixtures::MakeCrx3(const QString& zipPath, const QString& crxPath, int headerLength) {
    // The header opens like a ZIP entry, so that reading it with the wrong layout cannot pass.
    QByteArray header(headerLength, '\x12');
    if (headerLength >= 4) {
        header.replace(0, 4, QByteArray("PK\x03\x04", 4));
    }
    WriteAll(crxPath, CrxHeader(3, quint32(headerLength)) + header + ReadAll(zipPath));
}

QByteArray ArchiveFixtures::InfoPlistXml(const QString& displayName) {
    QByteArray plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                       "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                       "<plist version=\"1.0\">\n<dict>\n"
                       "  <key>CFBundleIdentifier</key>\n  <string>com.example.safari</string>\n"
                       "  <key>Chrome</key>\n  <dict>\n    <key>Global Page</key>\n"
                       "    <string>global.html</string>\n  </dict>\n";
    if (!displayName.isNull()) {
        plist +=
            "  <key>CFBundleDisplayName</key>\n  <string>" + displayName.toUtf8() + "</string>\n";
    }
    plist += "  <key>CFBundleVersion</key>\n  <string>1.0</string>\n</dict>\n</plist>\n";
    return plist;
}

void ArchiveFixtures::WriteBinaryInfoPlist(const QString& path, const QString& displayName) {
    RunOrFail(QStringLiteral("python3 -c 'import plistlib,sys; "
                             "open(sys.argv[1],\"wb\").write(plistlib.dumps("
                             "{\"CFBundleDisplayName\": sys.argv[2]}, fmt=plistlib.FMT_BINARY))' "
                             "%1 %2")
                  .arg(ShellQuote(path), ShellQuote(displayName)));
}
