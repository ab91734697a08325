// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// The program's error: a number, a message and the name of its type, which log lines quote.
class RuntimeException : public std::exception {
public:
    explicit RuntimeException(int number = 0, const QString& message = QString());

    int ErrorNumber() const { return pNumber; }
    void SetErrorNumber(int number) { pNumber = number; }
    QString Message() const { return pMessage; }
    void SetMessage(const QString& message);

    virtual QString TypeName() const { return QStringLiteral("RuntimeException"); }
    // Throws a copy of the error with its own type.
    [[noreturn]] virtual void Raise() const { throw *this; }

    const char* what() const noexcept override { return pWhat.constData(); }

private:
    int pNumber;
    QString pMessage;
    QByteArray pWhat;
};

// Signature loading errors; their numbers say which step failed.
class CSignatureException : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
    QString TypeName() const override { return QStringLiteral("CSignatureException"); }
    [[noreturn]] void Raise() const override { throw *this; }
};

// A document that the XML reader could not parse.
class XmlException : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
    QString TypeName() const override { return QStringLiteral("XmlException"); }
    [[noreturn]] void Raise() const override { throw *this; }
};

// A file that could not be opened, read or written.
class IOException : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
    QString TypeName() const override { return QStringLiteral("IOException"); }
    [[noreturn]] void Raise() const override { throw *this; }
};

// A text that the JSON reader could not parse, or a member that is missing or of the wrong kind.
class JSONException : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
    QString TypeName() const override { return QStringLiteral("JSONException"); }
    [[noreturn]] void Raise() const override { throw *this; }
};

// What log lines say about any error, whether ours or the standard library's.
namespace RuntimeExceptionExtensions {
// The error's type name ("$Type"): ours name themselves, others give their C++ type name.
QString Type(const std::exception& error);
int Number(const std::exception& error);
QString Message(const std::exception& error);
// "Error (" + number + ") in " + place + " : " + message, the common console line.
QString ErrorLine(const std::exception& error, const QString& place);
} // namespace RuntimeExceptionExtensions
