// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/HandlerGuard.h"

#include "logging/RuntimeException.h"
#include "platform/Console.h"
#include "platform/Text.h"
#include "platform/UserInterface.h"

#include <QMessageBox>
#include <exception>

namespace {
// Uses `ui` when there is one, otherwise a warning box with no parent and no title; an exception
// thrown while showing it is swallowed, so nothing leaves the guard.
void Tell(UserInterface* ui, const QString& text) {
    try {
        if (ui) {
            ui->ShowMessage(text);
            return;
        }
        QMessageBox::warning(nullptr, QString(), text);
    } catch (...) {
        // The notice itself failed: the console line already says what happened.
    }
}
} // namespace

void HandlerGuard::Run(UserInterface* ui, const QString& place, const std::function<void()>& body,
                       const QString& unknownError) {
    // An empty unknownError gives a heading that names the place: "MainWindow.FileClose" gives
    // "Unknown error in MainWindow.FileClose".
    const QString subject =
        unknownError.isEmpty() ? QStringLiteral("Unknown error in %1").arg(place) : unknownError;
    try {
        body();
    } catch (const std::exception& error) {
        // The console write has its own guard, so a failing log line still lets the user be told.
        try {
            Console::Write(RuntimeExceptionExtensions::ErrorLine(error, place));
        } catch (...) {
        }
        Tell(ui, subject + Text::Gap() + RuntimeExceptionExtensions::Message(error));
    } catch (...) {
        // A non-standard exception carries no number or message, so the console line uses -1 and
        // the user sees only the heading.
        try {
            Console::Write(QStringLiteral("Error (-1) in %1 : unknown error").arg(place));
        } catch (...) {
        }
        Tell(ui, subject);
    }
}
