// SPDX-License-Identifier: GPL-3.0-or-later
#include "logging/RuntimeException.h"

#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

RuntimeException::RuntimeException(int number, const QString& message) : pNumber(number) {
    SetMessage(message);
}

// pWhat keeps a UTF-8 copy beside the message, so what() returns a pointer that lives as long as
// the exception and follows each SetMessage.
void RuntimeException::SetMessage(const QString& message) {
    pMessage = message;
    pWhat = message.toUtf8();
}

QString RuntimeExceptionExtensions::Type(const std::exception& error) {
    if (const auto* ours = dynamic_cast<const RuntimeException*>(&error)) {
        return ours->TypeName();
    }
    const char* mangled = typeid(error).name();
    int status = 0;
    // __cxa_demangle allocates the readable name with malloc, or gives null and a non-zero status
    // on failure; then the mangled name is used.
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    const QString name = QString::fromLatin1(status == 0 && demangled ? demangled : mangled);
    std::free(demangled);
    return name;
}

int RuntimeExceptionExtensions::Number(const std::exception& error) {
    const auto* ours = dynamic_cast<const RuntimeException*>(&error);
    return ours ? ours->ErrorNumber() : 0;
}

QString RuntimeExceptionExtensions::Message(const std::exception& error) {
    const auto* ours = dynamic_cast<const RuntimeException*>(&error);
    return ours ? ours->Message() : QString::fromUtf8(error.what());
}

// A JSONException numbered 3 with message "bad key" at place "Scan" gives "Error (3) in Scan : bad
// key"; a standard library error shows 0 and its what() text.
QString RuntimeExceptionExtensions::ErrorLine(const std::exception& error, const QString& place) {
    return QStringLiteral("Error (%1) in %2 : %3")
        .arg(QString::number(Number(error)), place, Message(error));
}
