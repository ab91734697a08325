// SPDX-License-Identifier: GPL-3.0-or-later
// The update feed, which nothing signs: any document a server or a network in between sends.
#include "FuzzInput.h"
#include "platform/Console.h"
#include "update/Appcast.h"

namespace {
int Sign(int value) {
    return (value > 0) - (value < 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ConsoleCapture console;
    const auto items = Appcast::Parse(FuzzInput::Bytes(data, size));
    if (!items) {
        return 0;
    }
    for (const QString& os : {QStringLiteral("linux"), QStringLiteral("macos")}) {
        Appcast::FindUpdate(*items, QStringLiteral("1"), os, QStringLiteral("12.0"));
        Appcast::FindUpdate(*items, QString(), os, QString());
    }
    // The newest item is found by these comparisons: they must order the feed's versions.
    for (const AppcastItem& a : *items) {
        for (const AppcastItem& b : *items) {
            if (Sign(Appcast::CompareVersions(a.version, b.version)) !=
                -Sign(Appcast::CompareVersions(b.version, a.version))) {
                FuzzInput::Broken("two build numbers compare differently each way round");
            }
        }
    }
    return 0;
}
