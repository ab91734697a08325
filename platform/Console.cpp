// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Console.h"

#include <cstdio>
#include <syslog.h>

namespace {
// The innermost live capture; each capture keeps the one that was current before it, so captures
// nest like a stack.
ConsoleCapture* gCapture = nullptr;
bool gEcho = true;
} // namespace

void Console::SetEchoToStandardError(bool echo) {
    gEcho = echo;
}

void Console::Write(const QString& line) {
    // While any capture lives, the line goes only to it: neither standard error nor syslog sees
    // it.
    if (gCapture) {
        gCapture->pLines.append(line);
        return;
    }
    const QByteArray bytes = line.toUtf8();
    if (gEcho) {
        std::fprintf(stderr, "%s\n", bytes.constData());
        std::fflush(stderr);
    }
    ::syslog(LOG_NOTICE, "%s", bytes.constData());
}

ConsoleCapture::ConsoleCapture() : pPrevious(gCapture) {
    gCapture = this;
}

// Restores the capture that was current at construction, so captures must end in the reverse order
// of their creation.
ConsoleCapture::~ConsoleCapture() {
    gCapture = pPrevious;
}
