// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QtGlobal>
#include <vector>

// What a scan could not look at, and how much content it may still search. Adware controls the
// home: a folder it made unreadable, a name that is not valid UTF-8 or a file grown past a cap
// must leave the scan partial and said so, never quietly clean. The readers of every layer note
// what they miss on the coverage of the scan running now (`Current`), which the scanner sets for
// the length of a scan; outside a scan nothing is noted.
class ScanCoverage {
public:
    enum class GapKind {
        NotFullySearched, // a file or archive whose contents were searched only in part
        CouldNotRead,     // a folder or a name that could not be read at all
    };
    struct Gap {
        GapKind kind = GapKind::CouldNotRead;
        QString path; // as the user reads it: odd bytes of a name written as \xNN
        QString reason;
        // The line the console and the scan log show.
        QString Line() const;
    };

    // Bytes of file and archive contents one scan searches at most: past it, a hundred huge
    // files cannot stall the scan; what is left is reported as not fully searched.
    static constexpr qint64 kDefaultByteBudget = 2LL * 1024 * 1024 * 1024;

    explicit ScanCoverage(qint64 byteBudget = kDefaultByteBudget);

    // How many of `wanted` further bytes may be searched; what is granted is spent.
    qint64 Take(qint64 wanted);
    qint64 Left() const { return pLeft; }

    // Each gap is noted once (and written once on the console), however often it is met.
    void NoteNotFullySearched(const QString& path, const QString& reason);
    void NoteCouldNotRead(const QString& path, const QString& reason);
    const std::vector<Gap>& Gaps() const { return pGaps; }

    // The coverage of the scan running now on this thread, or nil.
    static ScanCoverage* Current();
    // Notes on the current scan's coverage; outside a scan the console still says it.
    static void NotFullySearched(const QString& path, const QString& reason);
    // A path that could not even be looked at (`error` from lstat): unless it is simply absent,
    // the deepest folder on its way that can be looked at is noted as one that could not be read.
    static void NoteUnreachable(const QString& path, int error);
    // Takes the bytes from the current scan's budget; all of them outside a scan.
    static qint64 TakeFromCurrent(qint64 wanted);

    // Makes a coverage the current one while it lives.
    class Scope {
    public:
        explicit Scope(ScanCoverage& coverage);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        ScanCoverage* pPrevious;
    };

    // A name's bytes for the user: printable ASCII as it is, every other byte as \xNN.
    static QString WrittenOut(const QByteArray& bytes);

private:
    void Note(GapKind kind, const QString& path, const QString& reason);

    qint64 pLeft;
    std::vector<Gap> pGaps;
    QSet<QString> pNoted;
};
