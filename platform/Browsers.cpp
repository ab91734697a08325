// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Browsers.h"

namespace {
// The kernel keeps the first 15 bytes of a process name.
constexpr int kLinuxProcessNameLength = 15;
} // namespace

std::vector<Browsers::Browser> Browsers::Table(System system) {
    if (system == System::Mac) {
        return {{QStringLiteral("Safari"), {QStringLiteral("Safari")}},
                {QStringLiteral("Google Chrome"), {QStringLiteral("Google Chrome")}},
                {QStringLiteral("Firefox"), {QStringLiteral("Firefox")}}};
    }
    return {
        {QStringLiteral("Safari"), {}},
        {QStringLiteral("Google Chrome"),
         {QStringLiteral("chrome"), QStringLiteral("google-chrome"), QStringLiteral("chromium"),
          QStringLiteral("chromium-browser")}},
        {QStringLiteral("Firefox"), {QStringLiteral("firefox"), QStringLiteral("firefox-esr")}}};
}

Browsers::System Browsers::ThisSystem() {
#ifdef Q_OS_MACOS
    return System::Mac;
#else
    return System::Linux;
#endif
}

QString Browsers::ProcessListCommand() {
    return QStringLiteral("ps -ax -o comm");
}

QStringList Browsers::RunningProcessNames(const Browser& browser, const QStringList& processList,
                                          System system) {
    QStringList running;
    for (const QString& name : browser.processNames) {
        for (const QString& rawLine : processList) {
            const QString line = rawLine.trimmed();
            const bool matches =
                system == System::Mac
                    ? line.contains(name)
                    : QString::fromUtf8(line.toUtf8().left(kLinuxProcessNameLength)) ==
                          QString::fromUtf8(name.toUtf8().left(kLinuxProcessNameLength));
            if (matches) {
                running << name;
                break;
            }
        }
    }
    return running;
}
