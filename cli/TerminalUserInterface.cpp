// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/TerminalUserInterface.h"

#include <cstdio>

namespace {
// Each text is written as UTF-8 with a trailing newline and flushed at once, so a question shows
// before the answerer reads standard input.
void PrintToStandardError(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

// A terminal draws no progress, so every call is ignored. The using line keeps the base class's
// other StartWithMessage overloads visible.
class SilentProgress : public ProgressReporter {
public:
    using ProgressReporter::StartWithMessage;
    void StartWithMessage(const QString&, const QString&, int) override {}
    void IncrementBar(const QString&) override {}
    void Close() override {}
};
} // namespace

// Counted and kept in Messages as well as printed, so a command can read them afterwards.
// ShowAlert counts but does not keep its text.
void TerminalUserInterface::ShowMessage(const QString& text) {
    ++pMessageCount;
    pMessages << text;
    PrintToStandardError(text);
}

// The default answer is ignored, and with no answerer set the answer is No. Both the question and
// the answer given are echoed to standard error.
bool TerminalUserInterface::AskYesNo(const QString& text, DefaultAnswer) {
    PrintToStandardError(text);
    const bool answer = pAnswerer ? pAnswerer(text) : false;
    PrintToStandardError(answer ? QStringLiteral("-> Yes") : QStringLiteral("-> No"));
    return answer;
}

void TerminalUserInterface::ShowAlert(const QString& title, const QString& subject,
                                      const QString& message) {
    ++pMessageCount;
    PrintToStandardError(title + QStringLiteral(": ") + subject + QStringLiteral("\n") + message);
}

std::unique_ptr<ProgressReporter> TerminalUserInterface::CreateProgressWindow() {
    return std::make_unique<SilentProgress>();
}

void TerminalUserInterface::OpenURL(const QString& url) {
    PrintToStandardError(url);
}

bool TerminalUserInterface::OpenFile(const FileItem& item) {
    // The path printed is the terminal's way of handing it on.
    PrintToStandardError(item.NativePath());
    return true;
}
