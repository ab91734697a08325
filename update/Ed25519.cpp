// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/Ed25519.h"

#include <memory>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace {
// Deleters for the OpenSSL handles, so a key or digest context is freed on every return path
// without an explicit free call.
struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;

// Parses a PEM SubjectPublicKeyInfo from memory. It returns null when the memory buffer cannot be
// made, when the PEM does not parse, or when the key is of any type other than Ed25519, so callers
// treat a key of the wrong type like no key at all. The buffer is freed right after parsing
// because the key does not keep it.
Key ReadPublicKey(const QByteArray& pem) {
    BIO* bio = BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size()));
    if (!bio) {
        return nullptr;
    }
    Key key(PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    if (key && EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) {
        key.reset();
    }
    return key;
}
} // namespace

bool Ed25519::IsPublicKey(const QByteArray& pem) {
    return ReadPublicKey(pem) != nullptr;
}

bool Ed25519::Verify(const QByteArray& pem, const unsigned char* data, qint64 size,
                     const QByteArray& signature) {
    const Key key = ReadPublicKey(pem);
    // Refused before any crypto runs: an unusable key, a signature that is not exactly 64 bytes, a
    // negative size, or a null pointer with bytes to read.
    if (!key || signature.size() != 64 || size < 0 || (size > 0 && !data)) {
        return false;
    }
    std::unique_ptr<EVP_MD_CTX, ContextDeleter> context(EVP_MD_CTX_new());
    // Ed25519 takes no separate digest, so the digest type is passed as null.
    if (!context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return false;
    }
    // Ed25519 signs the whole message at once; there is no incremental form to feed.
    static const unsigned char empty = 0;
    // An empty message may come with a null `data`, so a pointer to a static byte stands in. With
    // a length of 0 that byte is never read.
    return EVP_DigestVerify(context.get(),
                            reinterpret_cast<const unsigned char*>(signature.constData()),
                            static_cast<size_t>(signature.size()), size > 0 ? data : &empty,
                            static_cast<size_t>(size)) == 1;
}
