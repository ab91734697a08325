#pragma once

#include <QString>
#include <cstdio>

// Writes text as UTF-8, at once: the tool's output is often read line by line by scripts.
inline void Print(std::FILE* out, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), out);
    std::fflush(out);
}

// Reports an error that stops the command and gives its exit status.
inline int Fail(const QString& message) {
    Print(stderr, QStringLiteral("purgewell-cli: ") + message + u'\n');
    return 2;
}
