// SPDX-License-Identifier: GPL-3.0-or-later
#include "removal/CAdwareFileRemovalAction.h"

#include "logging/RuntimeException.h"
#include "platform/Console.h"
#include "platform/RealLocation.h"
#include "platform/RegularFile.h"
#include "platform/ScanCoverage.h"
#include "platform/ServiceManager.h"
#include "platform/Text.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

using RuntimeExceptionExtensions::ErrorLine;

namespace {
// A path that could not even be looked at (a folder on the way that may not be searched, such as
// a LaunchAgents folder made unreadable) is not an absent one: the scan tells which folder.
void NoteIfUnreachable(const FileItem& item) {
    struct stat info {};
    if (item && ::lstat(QFile::encodeName(item.NativePath()).constData(), &info) != 0) {
        ScanCoverage::NoteUnreachable(item.NativePath(), errno);
    }
}

// The item `path` names below `base`, where it really lies: a link or a ".." on the way decides,
// not the spelling. Nil when that place is not inside the base folder. The last component is kept
// as it is, so a link there is the item itself, never its target. The path shown keeps the base
// as the user knows it.
FileItem InsideBase(const QString& base, const QString& path) {
    // Most items of a signature file are not there: one lstat tells, before any folder on the
    // way is resolved.
    struct stat info {};
    if (::lstat(QFile::encodeName(base + u'/' + path).constData(), &info) != 0) {
        ScanCoverage::NoteUnreachable(base + u'/' + path, errno);
        return {};
    }
    const QString realBase = RealLocation::OfFolder(base);
    const QString real = RealLocation::Of(FileItem(base + u'/' + path).NativePath());
    if (!RealLocation::IsInside(real, realBase)) {
        return {};
    }
    return FileItem(base + real.mid(realBase.size()));
}

// File contents carry no declared encoding: text files are read as UTF-8, anything that is not
// valid UTF-8 (binaries, old Latin-1 scripts) byte for byte, so no byte is lost to the search.
bool IsUtf8(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return !utf8.hasError();
}

QString Decode(const QByteArray& bytes, bool utf8) {
    return utf8 ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

QString DecodeContent(const QByteArray& bytes) {
    return Decode(bytes, IsUtf8(bytes));
}

// A file up to this size is searched whole; a larger one in windows, so that memory stays
// bounded whatever size the file has.
constexpr qint64 kWholeFileLimit = 8 * 1024 * 1024;
// Each window searches its own stretch of the file for a match that begins there, seeing a
// margin of the file before it (so "^" does not match at the stretch's start and look-behinds
// see the text before) and after it (so a match may run on past the stretch's end and "$" only
// matches at the file's end). A match longer than the margin may be missed.
constexpr qint64 kStretch = 4 * 1024 * 1024;
constexpr qint64 kMargin = 1024 * 1024;

// The nearest character boundary at or before `at` (never inside a UTF-8 sequence), but not
// before `from`.
qsizetype CharBoundary(const QByteArray& bytes, qsizetype from, qsizetype at) {
    while (at > from && at < bytes.size() && (uchar(bytes.at(at)) & 0xC0) == 0x80) {
        --at;
    }
    return at;
}

// Where a stretch of `bytes` that should end near `end` may end: after the last line break
// before it, else at a character boundary, so every piece decodes the way the whole would.
qsizetype CutPoint(const QByteArray& bytes, qsizetype from, qsizetype end) {
    const qsizetype lineEnd = bytes.lastIndexOf('\n', end - 1);
    if (lineEnd >= from) {
        return lineEnd + 1;
    }
    const qsizetype cut = CharBoundary(bytes, from + 1, end);
    return cut;
}

// Searches a large file window by window (see above).
bool LargeFileMatches(RegularFile& stream, const QRegularExpression& expression,
                      QByteArray buffer /* the bytes from the margin before the stretch on */) {
    qsizetype stretchStart = 0; // where the current stretch begins in `buffer`
    while (true) {
        while (!stream.AtEnd() && buffer.size() < stretchStart + kStretch + kMargin) {
            buffer += stream.Read(stretchStart + kStretch + kMargin - buffer.size());
        }
        const bool last = stream.AtEnd() && buffer.size() <= stretchStart + kStretch;
        const qsizetype stretchEnd =
            last ? buffer.size() : CutPoint(buffer, stretchStart, stretchStart + kStretch);
        const qsizetype windowEnd =
            last ? buffer.size()
                 : (buffer.size() <= stretchEnd + kMargin
                        ? buffer.size()
                        : CutPoint(buffer, stretchEnd, stretchEnd + kMargin));
        const QByteArray before = buffer.left(stretchStart);
        const QByteArray own = buffer.mid(stretchStart, stretchEnd - stretchStart);
        const QByteArray after = buffer.mid(stretchEnd, windowEnd - stretchEnd);
        const bool utf8 = IsUtf8(before) && IsUtf8(own) && IsUtf8(after);
        const QString head = Decode(before, utf8);
        const QString body = Decode(own, utf8);
        const QRegularExpressionMatch match =
            expression.match(head + body + Decode(after, utf8), head.size());
        if (match.hasMatch() && match.capturedStart() < head.size() + body.size()) {
            return true;
        }
        if (last || stretchEnd >= buffer.size()) {
            return false;
        }
        // The next stretch keeps a margin of this one before it.
        const qsizetype keepFrom =
            stretchEnd > kMargin ? CharBoundary(buffer, 0, stretchEnd - kMargin) : 0;
        buffer.remove(0, keepFrom);
        stretchStart = stretchEnd - keepFrom;
    }
}
} // namespace

CAdwareFileRemovalAction::CAdwareFileRemovalAction(const FindingContext& context,
                                                   const QString& adwareName, const QString& path,
                                                   const QString& relativeTo,
                                                   const QString& havingContent,
                                                   const FileItem& firefoxProfile)
    : CAdwareRemovalAction(adwareName) {
    try {
        QString base;
        if (Text::Same(relativeTo, QStringLiteral("home"))) {
            base = context.folders.home.NativePath();
        } else if (Text::Same(relativeTo, QStringLiteral("ffprofile"))) {
            base = firefoxProfile.NativePath();
        }
        // An item without a path would otherwise name its base folder itself (the whole home),
        // and a relative path without a base would depend on the working folder.
        if (path.isEmpty()) {
            pAdwareFile = FileItem();
        } else if (!relativeTo.isEmpty()) {
            if (!base.isEmpty()) {
                pAdwareFile = InsideBase(base, path);
            }
            // The profile lies in the home; one that leads elsewhere is no base for findings.
            // Asked only once something was found there: most items are absent.
            if (pAdwareFile && Text::Same(relativeTo, QStringLiteral("ffprofile")) &&
                !RealLocation::IsInside(
                    RealLocation::OfFolder(base),
                    RealLocation::OfFolder(context.folders.home.NativePath()))) {
                pAdwareFile = FileItem();
            }
        } else if (path.startsWith(u'/')) {
            const SpecialFolders& folders = context.folders;
            // On a disk mounted elsewhere the path is read below its root, and only there: a ".."
            // or one of the disk's links must not lead onto the machine doing the scan.
            pAdwareFile = folders.HasOtherSystemRoot()
                              ? InsideBase(folders.systemRoot.NativePath(), path.mid(1))
                              : FileItem(path);
        }
        NoteIfUnreachable(pAdwareFile);
        if (!pAdwareFile.Exists() ||
            RealLocation::IsProtectedFolder(context.folders, pAdwareFile.NativePath())) {
            pAdwareFile = FileItem();
        } else if (!havingContent.isEmpty() && !FileContainsPattern(pAdwareFile, havingContent)) {
            pAdwareFile = FileItem();
        }
        if (pAdwareFile) {
            pAdwareIdentity = FileIdentity::Of(pAdwareFile.NativePath());
            // A unit of the user's own service manager is stopped before its file moves, whether
            // or not the signature asks for unloading: the file alone tells what it is.
            pUserUnit = ServiceManager::UserUnitOf(context.folders.home, pAdwareFile);
        }
    } catch (const std::exception&) {
        pAdwareFile = FileItem();
        pAdwareIdentity = FileIdentity();
    }
}

QString CAdwareFileRemovalAction::Description() const {
    return pAdwareFile ? pAdwareFile.NativePath() : QStringLiteral("Error: file = nil");
}

bool CAdwareFileRemovalAction::FileContainsPattern(const FileItem& file, const QString& pattern) {
    try {
        if (!file || !file.Exists()) {
            return false;
        }
        if (pattern.isEmpty()) {
            return true;
        }
        if (file.IsFolder()) {
            return false;
        }
        // Opened once, only as a regular file: a link to /dev/zero or a pipe planted where a
        // preferences file should be skips the test with a console line. A file past the cap (or
        // past what the scan's budget still allows) is searched up to it, and the cut is told.
        RegularFile stream(file.NativePath(), RegularFile::kContentCap,
                           RegularFile::LastLink::Followed, RegularFile::Oversize::ReadToCap);
        if (!stream.IsOpen()) {
            return false;
        }
        const QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption);
        if (!expression.isValid()) {
            throw RuntimeException(0, QStringLiteral("invalid pattern \"%1\": %2")
                                          .arg(pattern, expression.errorString()));
        }
        const qint64 wanted = qMin(stream.Size(), RegularFile::kContentCap);
        const qint64 granted = ScanCoverage::TakeFromCurrent(wanted);
        stream.LimitTo(granted);
        QByteArray content = stream.Read(kWholeFileLimit + 1);
        if (!stream.Error().isEmpty()) {
            return false;
        }
        const bool matched = content.size() > kWholeFileLimit
                                 ? LargeFileMatches(stream, expression, std::move(content))
                                 : expression.match(DecodeContent(content)).hasMatch();
        if (matched || !stream.TooLong()) {
            return matched;
        }
        // Not found in what was read, but the rest was not read: shown to review, never clean.
        ScanCoverage::NotFullySearched(
            file.NativePath(), granted < wanted
                                   ? QStringLiteral("the scan's content budget is spent")
                                   : QStringLiteral("only its first %1 bytes are searched")
                                         .arg(stream.Cap()));
        NeedsReview(true);
        return true;
    } catch (const std::exception& error) {
        Console::Write(
            ErrorLine(error, QStringLiteral("CAdwareFileRemovalAction.FileContainsPattern")));
        return false;
    }
}

// --- removal ----------------------------------------------------------------------------------
std::vector<RemovalStep> CAdwareFileRemovalAction::Steps() const {
    std::vector<RemovalStep> steps;
    if (!pAdwareFile || !pAdwareIdentity.known) {
        return steps;
    }
    const RemovalStep move = RemovalStep::Move(pAdwareFile.NativePath(), pAdwareIdentity);
    const auto add = [&](RemovalStep::Kind kind) {
        RemovalStep step = move;
        step.kind = kind;
        steps.push_back(step);
    };
    if (pCheckLaunchd) {
        add(RemovalStep::Kind::GuardInsertedLibrary);
    }
    if (pNeedsUnloading) {
        add(RemovalStep::Kind::UnloadLaunchAgent);
    }
    if (!pUserUnit.isEmpty()) {
        add(RemovalStep::Kind::StopUserUnit);
        steps.back().name = pUserUnit;
    }
    // An application that will not quit does not keep its file from being moved.
    if (!pQuitProcess.isEmpty()) {
        add(RemovalStep::Kind::QuitApplication);
    }
    if (pNeedsRestart) {
        RemovalStep restart;
        restart.kind = RemovalStep::Kind::Restart;
        steps.push_back(restart);
    }
    steps.push_back(move);
    return steps;
}
