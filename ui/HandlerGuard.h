// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>

class UserInterface;

// Runs the body of a menu, button or timer handler. An error that escapes the body ends here: one
// console line ("Error (N) in PLACE : MESSAGE") and a notice to the user through `ui` (a plain
// Qt message box when there is none), `unknownError` followed by the error's message. Qt's event
// loop cannot pass an exception on; one that reached it would end the program.
namespace HandlerGuard {
void Run(UserInterface* ui, const QString& place, const std::function<void()>& body,
         const QString& unknownError = QString());
} // namespace HandlerGuard
