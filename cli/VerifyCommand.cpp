// SPDX-License-Identifier: GPL-3.0-or-later
// purgewell-cli verify: checks a signature file against its detached signature, as the
// application checks every signature file before it reads it.
#include "cli/CliOutput.h"
#include "cli/CliSession.h"
#include "cli/Commands.h"
#include "logging/RuntimeException.h"
#include "signatures/SignatureVerifier.h"

#include <QFileInfo>
#include <cstdio>

QString VerifyCommand::Summary() const {
    return QStringLiteral("Checks a signature file against its detached signature.");
}

QStringList VerifyCommand::Options() const {
    return {QStringLiteral("--public-key")};
}

// Names and explains the two arguments in the order Execute reads them: index 0 is the signed file
// and index 1 its detached signature.
std::vector<std::pair<QString, QString>> VerifyCommand::Positional() const {
    return {{QStringLiteral("FILE"), QStringLiteral("The signature file.")},
            {QStringLiteral("SIG"), QStringLiteral("Its detached signature.")}};
}

int VerifyCommand::Execute(CliOptions options) {
    // Exactly two arguments are needed; none, one or three fail before any file is opened.
    if (options.positional.size() != 2) {
        return Fail(QStringLiteral("verify needs a signature file and its signature"));
    }
    options.readOnly = true;
    // Without --public-key, the key kept in the application's resource folder is used.
    const QString key =
        options.publicKey.isEmpty()
            ? options.Folders().resources.Child(QStringLiteral("qorv_pub.pem")).NativePath()
            : options.publicKey;
    // All three paths must name regular files, directories included as failures, so a missing one
    // gets a plain message instead of an error from the verifier.
    for (const QString& path : {options.positional.at(0), options.positional.at(1), key}) {
        if (!QFileInfo(path).isFile()) {
            return Fail(QStringLiteral("\"%1\" does not exist").arg(path));
        }
    }
    // Absolute paths make the printed result name the full files whatever the working folder.
    const FileItem file(QFileInfo(options.positional.at(0)).absoluteFilePath());
    const FileItem signature(QFileInfo(options.positional.at(1)).absoluteFilePath());
    try {
        // The verifier takes the key first, then the signature, then the signed file.
        if (SignatureVerifier::Verify(FileItem(key), signature, file)) {
            Print(
                stdout,
                QStringLiteral("Valid: %1 is signed by the key %2.\n").arg(file.NativePath(), key));
            return 0;
        }
        Print(stdout, QStringLiteral("INVALID: %1 does not match the signature %2 under the key "
                                     "%3.\n")
                          .arg(file.NativePath(), signature.NativePath(), key));
        // Exit status 1 marks a mismatch, 0 a valid signature; an exception from reading or
        // checking goes through Fail instead.
        return 1;
    } catch (const std::exception& error) {
        return Fail(RuntimeExceptionExtensions::Message(error));
    }
}
