// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// Ed25519 signatures of update archives, checked in process with the system's crypto library.
namespace Ed25519 {
// True when `pem` holds an Ed25519 public key (PEM, SubjectPublicKeyInfo).
bool IsPublicKey(const QByteArray& pem);
// True exactly when `signature` (64 bytes) is the signature of the `size` bytes at `data` under
// the public key `pem`. A key that is not an Ed25519 key fails the check.
bool Verify(const QByteArray& pem, const unsigned char* data, qint64 size,
            const QByteArray& signature);
} // namespace Ed25519
