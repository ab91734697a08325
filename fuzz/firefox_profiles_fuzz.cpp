// SPDX-License-Identifier: GPL-3.0-or-later
// profiles.ini, as it names the profile folders of a Firefox folder; on the machine's disk and on
// a Mac disk mounted elsewhere.
#include "FuzzInput.h"
#include "extensions/FirefoxProfiles.h"
#include "platform/Console.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ConsoleCapture console;
    static const SpecialFolders folders =
        SpecialFolders::Build(QStringLiteral("/nonexistent-purgewell-fuzz/home"),
                              QStringLiteral("/nonexistent-purgewell-fuzz/Resources"));
    static const SpecialFolders mounted =
        folders.WithSystemRoot(QStringLiteral("/nonexistent-purgewell-fuzz/mac"));
    static const FileItem firefox(
        QStringLiteral("/nonexistent-purgewell-fuzz/home/.mozilla/firefox"));
    const QByteArray ini = FuzzInput::Bytes(data, size);
    FirefoxProfiles::FromProfilesIni(ini, firefox, folders);
    FirefoxProfiles::FromProfilesIni(ini, firefox, mounted);
    return 0;
}
