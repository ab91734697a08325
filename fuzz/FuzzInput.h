// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// What every fuzz target shares: the input as the readers receive a file's bytes, and the way a
// target reports a broken promise of the reader it drives.
namespace FuzzInput {

// A copy of the input, as a file read into memory gives it (a QByteArray of raw data would lack
// the terminating NUL that every array read from a file has).
inline QByteArray Bytes(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// Stops the run with a crash the fuzzer keeps, when a reader breaks what its header promises.
[[noreturn]] inline void Broken(const char* promise) {
    std::fprintf(stderr, "Broken promise: %s\n", promise);
    std::abort();
}

} // namespace FuzzInput
