#pragma once

#include <QByteArray>
#include <QString>
#include <ostream>

// Sets an environment variable for the life of the object and puts back what was there.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const QByteArray& value)
        : pName(name), pHad(qEnvironmentVariableIsSet(name)), pOld(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedEnvironment() {
        if (pHad) {
            qputenv(pName, pOld);
        } else {
            qunsetenv(pName);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* pName;
    bool pHad;
    QByteArray pOld;
};

// A host name that can never resolve. Qt rejects its empty label before any query leaves the
// machine, so the look-up fails honestly without touching a name server.
inline const QByteArray kUnresolvableHost = "unresolvable..invalid";

// Lets test failures show texts as texts.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
