// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileItem.h"

// Checks a detached signature as the maker makes it: RSA over the SHA-1 digest of the file, in
// the binary form that "openssl dgst -sha1 -sign" writes.
namespace SignatureVerifier {
// True exactly when openssl accepts `signature` as the signature of `file` under `publicKey`. A
// missing tool, key, signature or file counts as a failed check. Raises nothing of its own; a nil
// file object is an error for the caller to report.
bool Verify(const FileItem& publicKey, const FileItem& signature, const FileItem& file);
} // namespace SignatureVerifier
