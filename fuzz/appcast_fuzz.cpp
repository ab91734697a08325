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
    QStringList ignored;
    const auto items =
        Appcast::Parse(FuzzInput::Bytes(data, size),
                       QStringLiteral("https://updates.example/feed/appcast.xml"), &ignored);
    if (!items) {
        return 0;
    }
    for (const QString& os : {QStringLiteral("linux"), QStringLiteral("macos")}) {
        Appcast::FindUpdate(*items, QStringLiteral("1"), os, QStringLiteral("12.0"));
        Appcast::FindUpdate(*items, QString(), os, QString());
        AppcastInstallation installation;
        installation.currentBuild = QStringLiteral("13");
        installation.os = os;
        installation.systemVersion = QStringLiteral("12");
        installation.channels = {QStringLiteral("beta")};
        installation.rolloutGroup = Appcast::kRolloutGroups - 1;
        Appcast::FindUpdate(*items, installation);
    }
    // Every archive the reader keeps is a web address: nothing else is ever fetched.
    for (const AppcastItem& item : *items) {
        if (!item.url.isEmpty() && !item.url.startsWith(QStringLiteral("http://")) &&
            !item.url.startsWith(QStringLiteral("https://"))) {
            FuzzInput::Broken("an archive URL that is not a web address");
        }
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
