// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// The system console log: one line per call, to standard error and to syslog. Tests capture the
// lines instead, so the exact console texts can be checked.
namespace Console {
void Write(const QString& line);
// The command-line tool keeps its standard error for the user's messages unless asked otherwise.
void SetEchoToStandardError(bool echo);
} // namespace Console

// While an instance lives, console lines are collected here instead of being written out.
class ConsoleCapture {
public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    const QStringList& Lines() const { return pLines; }
    bool Contains(const QString& line) const { return pLines.contains(line); }
    void Clear() { pLines.clear(); }

private:
    friend void Console::Write(const QString& line);
    QStringList pLines;
    ConsoleCapture* pPrevious = nullptr;
};
