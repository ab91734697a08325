// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Browsers.h"

namespace {
// The kernel keeps the first 15 bytes of a process name.
constexpr int kLinuxProcessNameLength = 15;

// Whether a Mac process-list line (an executable's path) runs from the application `name`: the
// name stands as a whole part of the path, as the application bundle ("/Arc.app/...") or the
// executable itself. A name inside a longer one ("/Archive Utility.app") is another program.
bool MacLineRuns(const QString& line, const QString& name) {
    for (qsizetype at = line.indexOf(name); at >= 0; at = line.indexOf(name, at + 1)) {
        const qsizetype end = at + name.size();
        const bool starts = at == 0 || line.at(at - 1) == u'/';
        const bool ends = end == line.size() || line.at(end) == u'/' ||
                          line.mid(end, 5) == QStringLiteral(".app/") ||
                          line.mid(end) == QStringLiteral(".app");
        if (starts && ends) {
            return true;
        }
    }
    return false;
}

bool LinuxLineRuns(const QString& line, const QString& name) {
    return QString::fromUtf8(line.toUtf8().left(kLinuxProcessNameLength)) ==
           QString::fromUtf8(name.toUtf8().left(kLinuxProcessNameLength));
}
} // namespace

std::vector<Browsers::Browser> Browsers::Table(System system) {
    if (system == System::Mac) {
        // The applications' names, which are also their processes' names.
        std::vector<Browser> table;
        for (const QString& name :
             {QStringLiteral("Safari"), QStringLiteral("Google Chrome"), QStringLiteral("Firefox"),
              QStringLiteral("Chromium"), QStringLiteral("Brave Browser"),
              QStringLiteral("Microsoft Edge"), QStringLiteral("Vivaldi"), QStringLiteral("Arc"),
              QStringLiteral("Yandex"), QStringLiteral("Opera")}) {
            table.push_back({name, {name}});
        }
        return table;
    }
    return {{QStringLiteral("Safari"), {}},
            {QStringLiteral("Google Chrome"),
             {QStringLiteral("chrome"), QStringLiteral("google-chrome")}},
            {QStringLiteral("Firefox"), {QStringLiteral("firefox"), QStringLiteral("firefox-esr")}},
            {QStringLiteral("Chromium"),
             {QStringLiteral("chromium"), QStringLiteral("chromium-browser")}},
            {QStringLiteral("Brave Browser"), {QStringLiteral("brave")}},
            {QStringLiteral("Microsoft Edge"), {QStringLiteral("msedge")}},
            {QStringLiteral("Vivaldi"), {QStringLiteral("vivaldi-bin")}},
            {QStringLiteral("Arc"), {}},
            {QStringLiteral("Yandex"), {QStringLiteral("yandex_browser")}},
            {QStringLiteral("Opera"), {QStringLiteral("opera")}}};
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
            if (system == System::Mac ? MacLineRuns(line, name) : LinuxLineRuns(line, name)) {
                running << name;
                break;
            }
        }
    }
    return running;
}
