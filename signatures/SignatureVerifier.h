// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileItem.h"

#include <QByteArray>

// Checks a detached signature as the maker makes it: RSA over the SHA-1 digest of the file, in
// the binary form that "openssl dgst -sha1 -sign" writes.
namespace SignatureVerifier {
// True exactly when openssl accepts `signature` as the signature of `data` under `publicKey`.
// Both are given as bytes already read, so what is checked is exactly what the caller goes on to
// use, whatever happens to the files meanwhile. A missing tool or key, or a signature that cannot
// be handed over, counts as a failed check. Raises nothing of its own; a nil key file object is an
// error for the caller to report.
bool Verify(const FileItem& publicKey, const QByteArray& signature, const QByteArray& data);
// The same for the files `signature` and `file`, each read once (a file that cannot be read, or
// holds more than any signature file may, fails the check). A nil file object is an error for the
// caller to report.
bool Verify(const FileItem& publicKey, const FileItem& signature, const FileItem& file);
} // namespace SignatureVerifier
