// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ScanCoverage.h"

#include "platform/Console.h"
#include "platform/Text.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {
// The coverage that Current returns. It is thread_local, so each thread sees only the scan it runs
// itself, and it stays nullptr until a Scope sets it.
thread_local ScanCoverage* current = nullptr;
}

QString ScanCoverage::Gap::Line() const {
    const QString shown = Text::EscapeControls(path);
    return kind == GapKind::NotFullySearched
               ? QStringLiteral("%1 was not fully searched: %2").arg(shown, reason)
               : QStringLiteral("Could not read %1: %2").arg(shown, reason);
}

// A negative budget is clamped to zero, so pLeft never starts below zero and Take then grants
// nothing.
ScanCoverage::ScanCoverage(qint64 byteBudget) : pLeft(qMax<qint64>(0, byteBudget)) {}

qint64 ScanCoverage::Take(qint64 wanted) {
    // The grant is `wanted` clamped into 0..pLeft. With 100 left, Take(150) grants 100 and leaves
    // 0, and Take(-5) grants 0, so pLeft never goes negative.
    const qint64 granted = qBound<qint64>(0, wanted, pLeft);
    pLeft -= granted;
    return granted;
}

void ScanCoverage::NoteNotFullySearched(const QString& path, const QString& reason) {
    Note(GapKind::NotFullySearched, path, reason);
}

void ScanCoverage::NoteCouldNotRead(const QString& path, const QString& reason) {
    Note(GapKind::CouldNotRead, path, reason);
}

void ScanCoverage::Note(GapKind kind, const QString& path, const QString& reason) {
    // The key joins the kind and the path with a line break. The same path can therefore be noted
    // once as not fully searched and once as unreadable, but never twice as the same kind.
    const QString key = QString::number(static_cast<int>(kind)) + u'\n' + path;
    if (pNoted.contains(key)) {
        return;
    }
    pNoted.insert(key);
    pGaps.push_back({kind, path, reason});
    // The gap is written the moment it is first noted, so the console shows each gap once, in the
    // order the scan met it.
    Console::Write(pGaps.back().Line());
}

ScanCoverage* ScanCoverage::Current() {
    return current;
}

void ScanCoverage::NotFullySearched(const QString& path, const QString& reason) {
    if (current) {
        current->NoteNotFullySearched(path, reason);
    } else {
        Console::Write(Gap{GapKind::NotFullySearched, path, reason}.Line());
    }
}

void ScanCoverage::NoteUnreachable(const QString& path, int error) {
    // No error, or a path that is simply absent (ENOENT, ENOTDIR, ELOOP), is no gap. Outside a
    // scan nothing is noted.
    if (current == nullptr || error == 0 || error == ENOENT || error == ENOTDIR || error == ELOOP) {
        return;
    }
    // The folder a path could not be looked at in is the deepest one that can be looked at.
    QString folder = path;
    struct stat info {};
    // Walks up one component at a time: for "/a/b/c" it tries "/a/b", then "/a", and stops at the
    // first that lstat can look at. "/" is never checked, and a path whose only slash is the first
    // character becomes "/".
    do {
        const qsizetype slash = folder.lastIndexOf(u'/');
        folder = slash > 0 ? folder.left(slash) : QStringLiteral("/");
    } while (folder != u"/" && ::lstat(QFile::encodeName(folder).constData(), &info) != 0);
    current->NoteCouldNotRead(folder, QString::fromLocal8Bit(std::strerror(error)));
}

qint64 ScanCoverage::TakeFromCurrent(qint64 wanted) {
    return current ? current->Take(wanted) : wanted;
}

// Keeps the coverage that was current, so that nested scopes put each other back in reverse order
// as they end.
ScanCoverage::Scope::Scope(ScanCoverage& coverage) : pPrevious(current) {
    current = &coverage;
}

ScanCoverage::Scope::~Scope() {
    current = pPrevious;
}

QString ScanCoverage::WrittenOut(const QByteArray& bytes) {
    QString text;
    for (const char byte : bytes) {
        const auto code = static_cast<uchar>(byte);
        // The backslash itself is written out too, as \x5C, so a name that holds the text "\x41"
        // is not read back as an escaped byte.
        if (code >= 0x20 && code < 0x7f && code != '\\') {
            text += QLatin1Char(byte);
        } else {
            // Two upper-case hex digits, zero-padded: byte 0x0a becomes "\x0A" and byte 0xe9
            // becomes "\xE9".
            text += QStringLiteral("\\x") +
                    QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0')).toUpper();
        }
    }
    return text;
}
