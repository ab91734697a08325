// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/PathGlob.h"

#include "platform/Console.h"
#include "platform/FileItem.h"
#include "platform/ScanCoverage.h"
#include "platform/Text.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using CodePoints = QList<uint>;

// --- one component against one name ------------------------------------------------------------

// The index of the ']' that closes the class opening at `open`, or -1 when it never closes. A
// ']' right after the '[' (or after its '!' or '^') is a member, not the end.
qsizetype ClassEnd(const CodePoints& pattern, qsizetype open) {
    // The search starts past an optional negation mark and past one leading ']': for "[]a]"
    // opening at 0, `at` moves to 2 and the loop stops on the ']' at 3.
    qsizetype at = open + 1;
    if (at < pattern.size() && (pattern[at] == u'!' || pattern[at] == u'^')) {
        ++at;
    }
    if (at < pattern.size() && pattern[at] == u']') {
        ++at;
    }
    while (at < pattern.size() && pattern[at] != u']') {
        ++at;
    }
    return at < pattern.size() ? at : -1;
}

// Whether `c` in either case lies in the range: "[a-z]" takes 'Q' as it takes 'q'.
bool InRange(char32_t c, char32_t low, char32_t high) {
    // A reversed range such as "[z-a]" holds nothing, since no value is both at least 'z' and at
    // most 'a'.
    for (const char32_t variant : {c, QChar::toLower(c), QChar::toUpper(c)}) {
        if (low <= variant && variant <= high) {
            return true;
        }
    }
    return false;
}

// Whether `c` belongs to the class pattern[open..close].
bool ClassHolds(const CodePoints& pattern, qsizetype open, qsizetype close, char32_t c) {
    qsizetype at = open + 1;
    const bool negated = pattern[at] == u'!' || pattern[at] == u'^';
    if (negated) {
        ++at;
    }
    bool member = false;
    while (at < close) {
        const char32_t low = pattern[at];
        char32_t high = low;
        // A '-' makes a range only with a member on each side before the close: in "[a-]" (close
        // 3) at 1 gives 3, not below 3, so 'a' and '-' are plain members.
        if (at + 2 < close && pattern[at + 1] == u'-') {
            high = pattern[at + 2];
            at += 3;
        } else {
            ++at;
        }
        member = member || InRange(c, low, high);
    }
    // Negation flips the answer after case is weighed: "[!a]" rejects 'A' too, because its lower
    // case lies in the range.
    return member != negated;
}

// Where the pattern goes on when its element at `at` (not a '*') matches `c`; -1 when it does not.
qsizetype StepOver(const CodePoints& pattern, qsizetype at, char32_t c) {
    const char32_t element = pattern[at];
    if (element == u'?') {
        return at + 1;
    }
    // A '[' that never closes falls through and is compared as an ordinary character.
    if (element == u'[') {
        const qsizetype close = ClassEnd(pattern, at);
        if (close >= 0) {
            return ClassHolds(pattern, at, close, c) ? close + 1 : -1;
        }
    }
    // Ordinary characters compare case-folded, so "FOO" matches "foo".
    return QChar::toCaseFolded(element) == QChar::toCaseFolded(c) ? at + 1 : -1;
}

// Matches with one back-tracking point, the last '*': an earlier '*' never needs to give back
// what a later one can take, so the work stays proportional to pattern times name.
bool Matches(const CodePoints& pattern, const CodePoints& name) {
    qsizetype at = 0;
    qsizetype in = 0;
    qsizetype afterStar = -1;
    qsizetype starTook = 0;
    while (in < name.size()) {
        // A '*' takes nothing at first; it records where the pattern resumes after it and where in
        // the name it began taking.
        if (at < pattern.size() && pattern[at] == u'*') {
            afterStar = ++at;
            starTook = in;
            continue;
        }
        const qsizetype next = at < pattern.size() ? StepOver(pattern, at, name[in]) : -1;
        if (next >= 0) {
            at = next;
            ++in;
        } else if (afterStar >= 0) {
            at = afterStar;
            in = ++starTook;
        } else {
            // No '*' to fall back on: the mismatch is final.
            return false;
        }
    }
    // Stars left at the end match the empty rest, so "abc*" matches "abc".
    while (at < pattern.size() && pattern[at] == u'*') {
        ++at;
    }
    return at == pattern.size();
}

// An unclosed '[' counts as literal here, in line with StepOver comparing it as a plain character.
bool IsLiteral(const QString& component) {
    const CodePoints pattern = component.toUcs4();
    for (qsizetype at = 0; at < pattern.size(); ++at) {
        const uint c = pattern[at];
        if (c == u'*' || c == u'?' || (c == u'[' && ClassEnd(pattern, at) >= 0)) {
            return false;
        }
    }
    return true;
}

// --- reading folders ---------------------------------------------------------------------------

QString Join(const QString& folder, const QString& name) {
    // Avoids a double slash when the folder is the root.
    return folder == u"/" ? u'/' + name : folder + u'/' + name;
}

PathGlob::FolderCache::Entry EntryOf(int folder, const dirent& item, int& error) {
    PathGlob::FolderCache::Entry entry;
    entry.bytes = QByteArray(item.d_name);
    entry.name = QFile::decodeName(entry.bytes);
    // A name that does not survive decoding and encoding again cannot be carried as a path; it is
    // kept with this flag so the walk can report it.
    entry.decodable = QFile::encodeName(entry.name) == entry.bytes;
    // Only DT_DIR counts as a folder, so a link to a folder is never treated as one and the walk
    // does not descend through it.
    if (item.d_type != DT_UNKNOWN) {
        entry.isFolder = item.d_type == DT_DIR;
        return entry;
    }
    // Some file systems do not say; ask without following a link.
    struct stat info {};
    if (::fstatat(folder, item.d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
        entry.isFolder = S_ISDIR(info.st_mode);
    } else if (errno != ENOENT) {
        error = errno;
    }
    return entry;
}

// When neither name lists before the other, the bytes break the tie, so the order is total and the
// same on every run.
bool EntryBefore(const PathGlob::FolderCache::Entry& a, const PathGlob::FolderCache::Entry& b) {
    if (FileItem::ListsBefore(a.name, b.name)) {
        return true;
    }
    // Names that are not valid UTF-8 may read alike: their bytes decide.
    return !FileItem::ListsBefore(b.name, a.name) && a.bytes < b.bytes;
}

PathGlob::FolderCache::Listing ReadListing(const QString& folder, bool followLink) {
    PathGlob::FolderCache::Listing listing;
    // O_NOFOLLOW: a folder checked on the way down that has become a link since is not read.
    const int flags =
        O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | (followLink ? 0 : O_NOFOLLOW);
    // O_DIRECTORY makes a path that is not a folder fail with ENOTDIR; O_NOFOLLOW makes a link
    // fail with ELOOP.
    const int descriptor = ::open(QFile::encodeName(folder).constData(), flags);
    if (descriptor < 0) {
        listing.error = errno;
        return listing;
    }
    DIR* dir = ::fdopendir(descriptor);
    if (dir == nullptr) {
        listing.error = errno;
        ::close(descriptor);
        return listing;
    }
    // readdir returns null both at the end and on an error; only errno, reset before each call,
    // tells the two apart.
    errno = 0;
    while (const dirent* item = ::readdir(dir)) {
        if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0) {
            listing.entries.append(EntryOf(::dirfd(dir), *item, listing.error));
        }
        errno = 0;
    }
    // A read error keeps the entries read before it, and the error is recorded with them.
    if (errno != 0) {
        listing.error = errno;
    }
    ::closedir(dir);
    // Sorted in the order FileItem lists folders, so matches come out the same way on every run.
    std::sort(listing.entries.begin(), listing.entries.end(), &EntryBefore);
    return listing;
}

// An item that is simply not there, or a file where a folder was expected, says nothing about
// what could not be read.
bool IsAbsence(int error) {
    // ELOOP is what O_NOFOLLOW gives for a link where a folder was expected: it is treated as
    // absence, not as an unreadable folder.
    return error == 0 || error == ENOENT || error == ENOTDIR || error == ELOOP;
}

QString Quoted(const QString& pattern) {
    return u'"' + Text::EscapeControls(pattern) + u'"';
}

// --- the walk ----------------------------------------------------------------------------------

class Walk {
public:
    // A negative limit counts as 0: the first match then stops the walk and marks the result
    // truncated.
    Walk(const QString& base, const QString& pattern, QStringList components, int limit,
         PathGlob::FolderCache& cache, PathGlob::Expansion& result)
        : pBase(base), pPattern(pattern), pComponents(std::move(components)),
          pLimit(qMax(limit, 0)), pCache(cache), pResult(result) {}

    // Walks the whole pattern from the base folder.
    void Run() { From(pBase, 0); }

private:
    struct Candidate {
        QString path;
        bool isFolder = false;
    };

    // Follows the components from `depth` on in `folder`; false once the limit stops the walk.
    bool From(const QString& folder, qsizetype depth) {
        // At the last component every candidate is taken, folder or not; before it, only folders
        // are descended into.
        const bool last = depth == pComponents.size() - 1;
        for (const Candidate& candidate : CandidatesIn(folder, depth)) {
            if (last) {
                // A false answer travels up through every level and ends the whole walk.
                if (!Take(candidate.path)) {
                    return false;
                }
            } else if (candidate.isFolder && !From(candidate.path, depth + 1)) {
                return false;
            }
        }
        return true;
    }

    QList<Candidate> CandidatesIn(const QString& folder, qsizetype depth) {
        const QString& component = pComponents.at(depth);
        // A literal component costs one lstat instead of a listing; the file system decides
        // whether the case must match there.
        if (IsLiteral(component)) {
            const QString path = Join(folder, component);
            const PathGlob::FolderCache::Status& status = pCache.StatusOf(path);
            if (!IsAbsence(status.error)) {
                NoteUnreadable(folder, status.error);
            }
            // lstat does not follow links, so a link named literally exists but is not a folder,
            // and no walk goes through it.
            return status.exists ? QList<Candidate>{{path, status.isFolder}} : QList<Candidate>{};
        }
        // Only the base folder may be reached through a link; folders found on the way down are
        // opened without following one.
        const PathGlob::FolderCache::Listing& listing = pCache.ListingOf(folder, depth == 0);
        if (!IsAbsence(listing.error)) {
            NoteUnreadable(folder, listing.error);
        }
        const CodePoints pattern = component.toUcs4();
        QList<Candidate> candidates;
        for (const PathGlob::FolderCache::Entry& entry : listing.entries) {
            if (!Matches(pattern, entry.name.toUcs4())) {
                continue;
            }
            // Undecodable names are matched on their decoded form, then reported instead of taken.
            if (entry.decodable) {
                candidates.append({Join(folder, entry.name), entry.isFolder});
            } else {
                NoteUndecodable(Join(folder, ScanCoverage::WrittenOut(entry.bytes)));
            }
        }
        return candidates;
    }

    bool Take(const QString& path) {
        // The check comes before the append, so exactly `pLimit` paths are kept: with a limit of 2
        // and three matches, the third sets truncated and stops the walk.
        if (pResult.paths.size() >= pLimit) {
            pResult.truncated = true;
            Console::Write(
                QStringLiteral("The pattern %1 names more than %2 items below %3: only the first "
                               "%2 are taken.")
                    .arg(Quoted(pPattern), QString::number(pLimit), Text::EscapeControls(pBase)));
            return false;
        }
        pResult.paths.append(path);
        return true;
    }

    void NoteUnreadable(const QString& folder, int error) {
        // Each folder is reported once per expansion, however many branches of the pattern reach
        // it.
        if (pResult.unreadableFolders.contains(folder)) {
            return;
        }
        pResult.unreadableFolders.append(folder);
        if (ScanCoverage* coverage = ScanCoverage::Current()) {
            coverage->NoteCouldNotRead(folder, QString::fromLocal8Bit(std::strerror(error)));
        }
        Console::Write(QStringLiteral("Could not read the folder %1 (%2): what the pattern %3 "
                                      "names there is not known.")
                           .arg(Text::EscapeControls(folder),
                                QString::fromLocal8Bit(std::strerror(error)), Quoted(pPattern)));
    }

    void NoteUndecodable(const QString& writtenOut) {
        pResult.undecodableNames.append(writtenOut);
        if (ScanCoverage* coverage = ScanCoverage::Current()) {
            coverage->NoteCouldNotRead(writtenOut, QStringLiteral("the name is not valid UTF-8"));
        }
        Console::Write(QStringLiteral("Passed over a name that is not valid UTF-8, matching the "
                                      "pattern %1: %2")
                           .arg(Quoted(pPattern), Text::EscapeControls(writtenOut)));
    }

    QString pBase;
    QString pPattern;
    QStringList pComponents;
    int pLimit;
    PathGlob::FolderCache& pCache;
    PathGlob::Expansion& pResult;
};
} // namespace

bool PathGlob::HasWildcards(const QString& pattern) {
    // Splits on '/', so one component with '*', '?' or a closed class is enough.
    const QStringList components = pattern.split(u'/');
    return std::any_of(components.begin(), components.end(),
                       [](const QString& component) { return !IsLiteral(component); });
}

bool PathGlob::MatchesName(const QString& component, const QString& name) {
    return Matches(component.toUcs4(), name.toUcs4());
}

const PathGlob::FolderCache::Listing& PathGlob::FolderCache::ListingOf(const QString& folder,
                                                                       bool followLink) {
    auto found = pListings.find(folder);
    // The first read of a folder is kept: a later call for the same path returns it whatever
    // `followLink` says.
    if (found == pListings.end()) {
        found = pListings.insert(folder, ReadListing(folder, followLink));
    }
    return *found;
}

const PathGlob::FolderCache::Status& PathGlob::FolderCache::StatusOf(const QString& path) {
    auto found = pStatuses.find(path);
    // The outcome of lstat, errors included, is kept, so repeated lookups of one path ask the
    // system once.
    if (found == pStatuses.end()) {
        Status status;
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) == 0) {
            status.exists = true;
            status.isFolder = S_ISDIR(info.st_mode);
        } else {
            status.error = errno;
        }
        found = pStatuses.insert(path, status);
    }
    return *found;
}

PathGlob::Expansion PathGlob::Expand(const QString& baseFolder, const QString& relativePattern,
                                     int limit, FolderCache* cache) {
    Expansion result;
    // Empty parts and "." drop out: "/a//./b/" gives the components "a" and "b".
    QStringList components = relativePattern.split(u'/', Qt::SkipEmptyParts);
    components.removeAll(QStringLiteral("."));
    // Any ".." anywhere makes the whole pattern name nothing.
    if (components.contains(QStringLiteral(".."))) {
        Console::Write(QStringLiteral("The pattern %1 climbs out of its folder with \"..\": it "
                                      "names nothing.")
                           .arg(Quoted(relativePattern)));
        return result;
    }
    // A pattern such as "." or "/" leaves no components and names nothing.
    if (components.isEmpty() || baseFolder.isEmpty()) {
        return result;
    }
    // Without a cache from the caller each expansion reads folders afresh; a shared cache lets
    // several expansions read each folder once.
    FolderCache ownCache;
    // FileItem drops trailing slashes from the base folder, so joined paths have none doubled.
    Walk(FileItem(baseFolder).NativePath(), relativePattern, std::move(components), limit,
         cache ? *cache : ownCache, result)
        .Run();
    return result;
}
