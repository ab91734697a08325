// SPDX-License-Identifier: GPL-3.0-or-later
#include "logging/MErrorLib.h"

#include "platform/Console.h"

void MErrorLib::MErrRaiseException(RuntimeException* error, int code, const QString& message) {
    if (error) {
        Console::Write(QStringLiteral("%1 raised (%2) : %3")
                           .arg(error->TypeName(), QString::number(code), message));
        error->SetErrorNumber(code);
        error->SetMessage(message);
        // Raise is virtual and declared noreturn, so the error leaves here as its own subclass (a
        // CSignatureException stays one); the console line and throw below run only when no error
        // object is given.
        error->Raise();
    }
    Console::Write(
        QStringLiteral("Unknown exception raised (%1) : %2").arg(QString::number(code), message));
    throw RuntimeException(code, message);
}

void MErrorLib::MErrRaiseException(const QString& message) {
    MErrRaiseException(nullptr, -1, message);
}
