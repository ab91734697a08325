// SPDX-License-Identifier: GPL-3.0-or-later
#include "signatures/SignatureVerifier.h"

#include "logging/RuntimeException.h"
#include "platform/ChildProcess.h"
#include "platform/RegularFile.h"

#include <QFile>
#include <QTemporaryDir>

bool SignatureVerifier::Verify(const FileItem& publicKey, const QByteArray& signature,
                               const QByteArray& data) {
    if (!publicKey) {
        throw RuntimeException(0, QStringLiteral("file = nil"));
    }
    // openssl takes the signature only from a file: a copy in a private folder of this run, so
    // the bytes checked are the ones given. The data goes on standard input.
    QTemporaryDir folder;
    if (!folder.isValid()) {
        return false;
    }
    const QString signaturePath = folder.filePath(QStringLiteral("signature"));
    QFile signatureFile(signaturePath);
    if (!signatureFile.open(QIODevice::WriteOnly) ||
        signatureFile.write(signature) != signature.size() || !signatureFile.flush()) {
        return false;
    }
    signatureFile.close();
    ChildProcess::Options options;
    options.arguments = {QStringLiteral("dgst"),       QStringLiteral("-sha1"),
                         QStringLiteral("-verify"),    publicKey.NativePath(),
                         QStringLiteral("-signature"), signaturePath};
    options.mergeChannels = true;
    // Never null, so the child reads these bytes (possibly none) rather than /dev/null.
    options.standardInput = data.isNull() ? QByteArray("") : data;
    const ChildProcess::Result result = ChildProcess::Run(QStringLiteral("openssl"), options);
    return result.started && result.exitCode == 0;
}

bool SignatureVerifier::Verify(const FileItem& publicKey, const FileItem& signature,
                               const FileItem& file) {
    if (!publicKey || !signature || !file) {
        throw RuntimeException(0, QStringLiteral("file = nil"));
    }
    QByteArray signatureBytes;
    QByteArray data;
    QString error;
    return RegularFile::ReadWhole(signature.NativePath(), RegularFile::kSmallFileCap,
                                  signatureBytes, error) &&
           RegularFile::ReadWhole(file.NativePath(), RegularFile::kContentCap, data, error) &&
           Verify(publicKey, signatureBytes, data);
}
