// SPDX-License-Identifier: GPL-3.0-or-later
// The signature document, read as the store reads the bytes it verified. A verified file is the
// maker's, but the reader must not depend on that: a leaked or misused key, or a fault in the
// verification, would hand it anything.
#include "FuzzInput.h"
#include "platform/Console.h"
#include "signatures/SignatureStore.h"

#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ConsoleCapture console;
    try {
        const auto document = SignatureStore::ParseDocument(FuzzInput::Bytes(data, size));
        SignatureStore::Summarize(*document);
    } catch (const std::exception&) {
        // Refused as the store refuses it: no document, or no root and version.
    }
    return 0;
}
