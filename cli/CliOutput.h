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

// A text as a JSON string, quotes included. The commands write their JSON by hand so that members
// keep the order a reader expects.
inline QString JsonString(const QString& text) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            quoted += QStringLiteral("\\\"");
            break;
        case u'\\':
            quoted += QStringLiteral("\\\\");
            break;
        case u'\n':
            quoted += QStringLiteral("\\n");
            break;
        case u'\r':
            quoted += QStringLiteral("\\r");
            break;
        case u'\t':
            quoted += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20) {
                quoted += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            } else {
                quoted += c;
            }
        }
    }
    return quoted + u'"';
}
