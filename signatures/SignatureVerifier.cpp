// SPDX-License-Identifier: GPL-3.0-or-later
#include "signatures/SignatureVerifier.h"

#include "logging/RuntimeException.h"
#include "platform/Shell.h"

bool SignatureVerifier::Verify(const FileItem& publicKey, const FileItem& signature,
                               const FileItem& file) {
    if (!publicKey || !signature || !file) {
        throw RuntimeException(0, QStringLiteral("file = nil"));
    }
    const ShellResult result = Shell::Run(QStringLiteral("openssl dgst -sha1 -verify ") +
                                          publicKey.ShellPath() + QStringLiteral(" -signature ") +
                                          signature.ShellPath() + u' ' + file.ShellPath());
    return result.exitCode == 0;
}
