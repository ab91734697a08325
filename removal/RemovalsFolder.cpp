// SPDX-License-Identifier: GPL-3.0-or-later
#include "removal/RemovalsFolder.h"

#include "platform/AtomicFile.h"
#include "platform/Descriptor.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
// Enough for any sensible number of earlier removals of one name, and an end to a folder that
// fills up as fast as it is tried.
constexpr int kMaxAttempts = 10000;
// Folders inside folders beyond this are no program's files: the copy refuses rather than runs
// out of descriptors.
constexpr int kMaxDepth = 256;
// Size of the buffer CopyFile reads into: 65536 bytes, so each read takes at most 64 KiB before
// WriteAll passes it on.
constexpr qint64 kBlock = 1 << 16;

#ifdef __APPLE__
// Apple's struct stat names its timestamps st_atimespec and st_mtimespec, and other systems name
// them st_atim and st_mtim; these accessors let CopyFile and CopyFolder hand either to futimens,
// so copies keep their access and modification times.
const timespec& Accessed(const struct stat& info) {
    return info.st_atimespec;
}
const timespec& Modified(const struct stat& info) {
    return info.st_mtimespec;
}
#else
const timespec& Accessed(const struct stat& info) {
    return info.st_atim;
}
const timespec& Modified(const struct stat& info) {
    return info.st_mtim;
}
#endif

// The C library's message for an errno value, decoded from the local 8-bit encoding; it becomes
// the reason text of most Failed outcomes.
QString SystemReason(int number) {
    return QString::fromLocal8Bit(std::strerror(number));
}

// Opens `name` relative to the open folder `folder`, and fails rather than follows when that name
// is a link; callers treat ELOOP and ENOTDIR from here as "not a real folder".
int OpenFolderAt(int folder, const char* name) {
    return ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Renames without replacing anything at the target; EEXIST when the name is taken.
int RenameNoReplace(int fromFolder, const char* from, int toFolder, const char* to) {
#ifdef __APPLE__
    // Both flags make the rename fail with EEXIST when the target name exists, so an earlier
    // removal of the same name is never overwritten.
    int result = ::renameatx_np(fromFolder, from, toFolder, to, RENAME_EXCL);
#else
    int result = ::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE);
#endif
    // These errors mean the exclusive flag is not supported, so the code falls back to a lookup
    // followed by a plain rename.
    if (result != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
        // A file system without the exclusive rename: look first, within the user's own folder.
        struct stat taken {};
        // The lookup does not follow links, so even a dangling link at the target counts as a
        // taken name.
        if (::fstatat(toFolder, to, &taken, AT_SYMLINK_NOFOLLOW) == 0) {
            errno = EEXIST;
            return -1;
        }
        result = ::renameat(fromFolder, from, toFolder, to);
    }
    return result;
}

// True when any entry, a link included, has this name; every lookup error, not only ENOENT, reads
// as absent.
bool ExistsAt(int folder, const char* name) {
    struct stat info {};
    return ::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// The names in the open folder, "." and ".." left out.
bool NamesIn(int folder, std::vector<QByteArray>& names, int& error) {
    // fdopendir takes ownership of the descriptor it gets, and closedir closes it, so a duplicate
    // is used to keep the caller's descriptor open.
    const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    DIR* listing = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (listing == nullptr) {
        error = errno;
        if (copy >= 0) {
            ::close(copy);
        }
        return false;
    }
    // readdir returns null both at the end and on error, so errno is reset before every call. Null
    // with errno still 0 then means the listing is complete.
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") {
            names.push_back(name);
        }
        errno = 0;
    }
    // Success only when the loop ended at the end of the listing, not on a read error.
    error = errno;
    ::closedir(listing);
    return error == 0;
}

// Removes the item `name` of the open folder, a folder with all it holds; never follows a link.
bool RemoveTree(int folder, const QByteArray& name, int depth, int& error) {
    // A missing item counts as removed: the function returns true, though it leaves `error` set to
    // ENOENT.
    struct stat info {};
    if (::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        error = errno;
        return error == ENOENT;
    }
    if (S_ISDIR(info.st_mode)) {
        // A folder is opened without following links, and its contents are removed depth-first
        // before the folder itself. The top call has depth 0, so the limit is reached once a
        // folder lies 257 levels down.
        const Descriptor inside(OpenFolderAt(folder, name.constData()));
        std::vector<QByteArray> names;
        if (inside.Get() < 0 || depth > kMaxDepth || !NamesIn(inside.Get(), names, error)) {
            // The error reported is the failed open's errno, ELOOP when the folder is too deep, or
            // else the listing's error.
            error = inside.Get() < 0 ? errno : (depth > kMaxDepth ? ELOOP : error);
            return false;
        }
        for (const QByteArray& child : names) {
            if (!RemoveTree(inside.Get(), child, depth + 1, error)) {
                return false;
            }
        }
    }
    // unlinkat removes a folder only with AT_REMOVEDIR, and only once the folder is empty, which
    // the loop above has made sure of.
    if (::unlinkat(folder, name.constData(), S_ISDIR(info.st_mode) ? AT_REMOVEDIR : 0) != 0) {
        error = errno;
        return false;
    }
    return true;
}

// Where an open folder is now, as the system knows it; empty where it cannot tell.
QString CurrentPathOf(int descriptor) {
#ifdef __APPLE__
    // F_GETPATH writes the descriptor's current path into a buffer of PATH_MAX bytes.
    char path[PATH_MAX] = {};
    return ::fcntl(descriptor, F_GETPATH, path) == 0 ? QFile::decodeName(path) : QString();
#else
    // readlink does not add a terminating NUL. A result that fills the whole 4096-byte buffer may
    // be cut short, so it is rejected; any result that does not start with '/' also gives an empty
    // string.
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(descriptor);
    QByteArray path(4096, '\0');
    const ssize_t length = ::readlink(link.constData(), path.data(), size_t(path.size()));
    if (length <= 0 || length >= path.size()) {
        return {};
    }
    path.truncate(length);
    return path.startsWith('/') ? QFile::decodeName(path) : QString();
#endif
}

// Outcome holds a kind, a path and a reason; these helpers leave the path empty, since only a
// Moved outcome has a path to give.
RemovalsFolder::Outcome Failed(const QString& reason) {
    return {RemovalsFolder::Outcome::Kind::Failed, {}, reason};
}
RemovalsFolder::Outcome Gone() {
    return {RemovalsFolder::Outcome::Kind::Gone, {}, {}};
}
RemovalsFolder::Outcome NeedsAdministrator() {
    return {RemovalsFolder::Outcome::Kind::NeedsAdministrator, {},
            QStringLiteral("the user has no right to move it")};
}

// What the failure to open the item's folder or to look at the item means.
RemovalsFolder::Outcome OutcomeOfLookup(int error) {
    // ENOENT or ENOTDIR means the item, or a folder on its path, no longer exists. EACCES means
    // the administrator's script must move it. ELOOP means a link stood where a folder was
    // expected.
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return Gone();
    case EACCES:
        return NeedsAdministrator();
    case ELOOP:
        return Failed(QStringLiteral("its folder is a symbolic link"));
    default:
        return Failed(SystemReason(error));
    }
}
} // namespace

// Why a copy to another file system stopped.
struct RemovalsFolder::Failure {
    // needsAdministrator marks a failure the user's rights caused, so that CopyAcross reports
    // NeedsAdministrator instead of Failed.
    QString reason;
    bool needsAdministrator = false;
};

// The Trash is created with mode 0700 if it is missing, then opened without following links; the
// removal folder is created inside it and opened the same way. Any failure sets pError and returns
// early with no descriptor kept, and Move then reports pError.
RemovalsFolder::RemovalsFolder(const QString& trash, const QString& name, Hooks hooks)
    : pOpenedPath(trash + u'/' + name), pHooks(std::move(hooks)) {
    const QByteArray trashPath = QFile::encodeName(trash);
    const QByteArray folderName = QFile::encodeName(name);
    // An existing Trash is accepted as it is; its mode is left unchanged.
    if (::mkdir(trashPath.constData(), 0700) != 0 && errno != EEXIST) {
        pError = SystemReason(errno);
        return;
    }
    const Descriptor trashFolder(
        ::open(trashPath.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (trashFolder.Get() < 0) {
        pError = errno == ELOOP ? QStringLiteral("the Trash is a symbolic link") : SystemReason(errno);
        return;
    }
    // EEXIST is accepted, so later runs with the same name put their items into the folder that
    // already exists.
    if (::mkdirat(trashFolder.Get(), folderName.constData(), 0700) != 0 && errno != EEXIST) {
        pError = SystemReason(errno);
        return;
    }
    // This descriptor closes at the end of the constructor. Only the duplicate made below,
    // pDescriptor, lives on, until the destructor closes it.
    Descriptor folder(OpenFolderAt(trashFolder.Get(), folderName.constData()));
    struct stat info {};
    if (folder.Get() < 0 || ::fstat(folder.Get(), &info) != 0) {
        pError = errno == ELOOP || errno == ENOTDIR
                     ? QStringLiteral("the removal folder is not a folder")
                     : SystemReason(errno);
        return;
    }
    // Checked on the opened folder itself: a folder of someone else's would let them read and
    // swap what arrives.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        pError = QStringLiteral("the removal folder is not a folder of the user's own");
        return;
    }
    pDescriptor = ::fcntl(folder.Get(), F_DUPFD_CLOEXEC, 0);
    if (pDescriptor < 0) {
        pError = SystemReason(errno);
        return;
    }
    // Runs only once the folder is held open and checked, so a test can change what lies at the
    // path after that point.
    if (pHooks.opened) {
        pHooks.opened();
    }
}

RemovalsFolder::~RemovalsFolder() {
    if (pDescriptor >= 0) {
        ::close(pDescriptor);
    }
}

QString RemovalsFolder::Path() const {
    // The path it was opened by, as long as that still names it; else where it went.
    struct stat opened {};
    struct stat named {};
    // If fstat fails, the object is not open, or the opened path still names the same device and
    // inode, the opened path is returned. Otherwise the folder was moved or something replaced it,
    // and the system is asked where the held folder now is.
    if (!IsOpen() || ::fstat(pDescriptor, &opened) != 0 ||
        (::lstat(QFile::encodeName(pOpenedPath).constData(), &named) == 0 &&
         named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)) {
        return pOpenedPath;
    }
    const QString current = CurrentPathOf(pDescriptor);
    return current.isEmpty() ? pOpenedPath : current;
}

bool RemovalsFolder::WriteFile(const QByteArray& name, const QByteArray& bytes,
                                QString& error) const {
    if (!IsOpen()) {
        error = QStringLiteral("the removal folder is not open");
        return false;
    }
    // Example: "journal" is written first as ".journal.writing", a hidden name in the same folder.
    const QByteArray temporary = '.' + name + ".writing";
    // A temporary file a kill left behind is ours to drop.
    ::unlinkat(pDescriptor, temporary.constData(), 0);
    // The bytes go to the temporary name first and then replace `name` by rename, so `name` holds
    // either its earlier content or all of the new bytes. On failure the temporary is dropped.
    if (!AtomicFile::WriteNew(pDescriptor, temporary, bytes, 0600) ||
        ::renameat(pDescriptor, temporary.constData(), pDescriptor, name.constData()) != 0) {
        error = SystemReason(errno);
        ::unlinkat(pDescriptor, temporary.constData(), 0);
        return false;
    }
    ::fsync(pDescriptor);
    return true;
}

// Built on Path(), so the paths this object reports follow the folder if it has been moved.
QString RemovalsFolder::PathOf(const QByteArray& name) const {
    return Path() + u'/' + QFile::decodeName(name);
}

// Returns true for an item that is already missing as well; `error` is reset first so that it
// holds only this removal's error.
bool RemovalsFolder::DeleteItem(int folder, const QByteArray& name, int& error) {
    error = 0;
    return RemoveTree(folder, name, 0, error);
}

// Attempt 1 keeps the name. Attempt 2 turns "Foo.app" into "Foo 2.app" and "noext" into "noext 2".
// Attempt 3 turns "a.tar.gz" into "a.tar 3.gz". A name with a leading dot, such as ".hidden",
// becomes ".hidden 2".
QByteArray RemovalsFolder::Candidate(const QByteArray& name, int attempt) {
    if (attempt <= 1) {
        return name;
    }
    const QByteArray number = QByteArray::number(attempt);
    // As the shell's ${name%.*}: the extension is what follows the last dot, unless that dot
    // begins the name.
    const qsizetype dot = name.lastIndexOf('.');
    if (dot <= 0) {
        return name + ' ' + number;
    }
    return name.left(dot) + ' ' + number + name.mid(dot);
}

RemovalsFolder::Outcome RemovalsFolder::Move(const QString& item, const FileIdentity& expected) {
    if (!IsOpen()) {
        return Failed(pError);
    }
    // Trailing slashes are trimmed, so "/Applications/Foo.app/" becomes "/Applications/Foo.app". A
    // lone "/" stays as it is and is refused below.
    QByteArray path = QFile::encodeName(item);
    while (path.size() > 1 && path.endsWith('/')) {
        path.chop(1);
    }
    if (!path.startsWith('/')) {
        return Failed(QStringLiteral("not a full path"));
    }
    // For "/Foo" the last slash is at index 0, so the parent is "/" and the base is "Foo".
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray base = path.mid(slash + 1);
    const QByteArray parentPath = slash == 0 ? QByteArray("/") : path.left(slash);
    // Besides the root itself, a path ending in "." or ".." is refused, because its base names no
    // single entry that could be renamed.
    if (base.isEmpty() || base == "." || base == "..") {
        return Failed(QStringLiteral("the root folder cannot be moved"));
    }
    // The item's own folder, held open: the item is renamed out of it by name, never followed.
    const Descriptor parent(
        ::open(parentPath.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (parent.Get() < 0) {
        const int error = errno;
        // A link in place of the folder reads as "not a folder" to an open that will not follow
        // it; the item is then not looked for through it.
        struct stat folder {};
        // Only the last part of the parent path is checked with lstat, to tell a link apart from
        // other reasons the open failed.
        if (::lstat(parentPath.constData(), &folder) == 0 && S_ISLNK(folder.st_mode)) {
            return OutcomeOfLookup(ELOOP);
        }
        return OutcomeOfLookup(error);
    }
    struct stat info {};
    // The item is looked up through the held parent without following it, so the checks below see
    // the same entry that gets renamed.
    if (::fstatat(parent.Get(), base.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return OutcomeOfLookup(errno);
    }
    // When the scan recorded the item's device and inode, a different entry under the same name is
    // refused; when they are unknown, this check is skipped.
    if (expected.known && (info.st_dev != expected.device || info.st_ino != expected.inode)) {
        return Failed(QStringLiteral("it is no longer the item that the scan found"));
    }
    // Rights are checked before any rename is tried, so an item the user cannot move goes to the
    // administrator's script without partial work.
    if (!UserMayMove(item, parent.Get(), base, info)) {
        return NeedsAdministrator();
    }
    return RenameInto(parent.Get(), base);
}

// The rules of moving an item out of its folder: the right to write to the folder, the sticky
// folder's owner rule, and a folder's ".." that changes with its parent.
bool RemovalsFolder::UserMayMove(const QString& item, int parent, const QByteArray& base,
                                 const struct stat& info) const {
    // A test hook, when set, decides alone and replaces every check below.
    if (pHooks.userMayMove) {
        return pHooks.userMayMove(item);
    }
    struct stat folder {};
    // Renaming an entry out of a folder needs write and search rights on that folder, checked with
    // the effective user's ids.
    if (::fstat(parent, &folder) != 0 || ::faccessat(parent, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        return false;
    }
    const uid_t user = ::geteuid();
    // In a sticky folder, such as a shared temporary folder, only the owner of the entry or of the
    // folder may rename it.
    if ((folder.st_mode & S_ISVTX) != 0 && info.st_uid != user && folder.st_uid != user) {
        return false;
    }
    // Moving a folder to a new parent rewrites its "..", which needs write access to the moved
    // folder itself.
    return !S_ISDIR(info.st_mode) || ::faccessat(parent, base.constData(), W_OK, AT_EACCESS) == 0;
}

RemovalsFolder::Outcome RemovalsFolder::RenameInto(int parent, const QByteArray& base) {
    // Tries the Candidate names in order. A taken name moves on to the next one. EXDEV means the
    // Trash is on another file system, so the item is copied. EACCES or EPERM goes to the
    // administrator. ENOENT is Gone only when the item itself has vanished; otherwise it is
    // reported as the system error.
    for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
        const QByteArray name = Candidate(base, attempt);
        if (RenameNoReplace(parent, base.constData(), pDescriptor, name.constData()) == 0) {
            return {Outcome::Kind::Moved, PathOf(name), {}};
        }
        const int error = errno;
        switch (error) {
        case EEXIST:
        case ENOTEMPTY:
            continue;
        case EXDEV:
            return CopyAcross(parent, base);
        case EACCES:
        case EPERM:
            return NeedsAdministrator();
        case ENOENT:
            if (!ExistsAt(parent, base.constData())) {
                return Gone();
            }
            [[fallthrough]];
        default:
            return Failed(SystemReason(error));
        }
    }
    return Failed(QStringLiteral("no free name was found for it in the removal folder"));
}

RemovalsFolder::Outcome RemovalsFolder::CopyAcross(int parent, const QByteArray& base) {
    // A hidden name of this run's own, so that a half-made copy is never taken for a removal.
    QByteArray temporary;
    // The temporary starts empty, so the loop builds at least one hidden name from the process id
    // and the attempt number, and keeps going while that name is taken. It gives up after 100
    // attempts.
    for (int attempt = 1; temporary.isEmpty() || ExistsAt(pDescriptor, temporary.constData());
         ++attempt) {
        if (attempt > 100) {
            return Failed(QStringLiteral("no free name was found for its copy"));
        }
        temporary = ".purgewell-partial-" + QByteArray::number(::getpid()) + '-' +
                    QByteArray::number(attempt);
    }
    Failure failure;
    // When the copy fails, whatever part of it was made is removed, and errors from that cleanup
    // are ignored.
    if (!CopyItem(parent, base, pDescriptor, temporary, 0, failure)) {
        int ignored = 0;
        RemoveTree(pDescriptor, temporary, 0, ignored);
        return failure.needsAdministrator ? NeedsAdministrator() : Failed(failure.reason);
    }
    // The finished copy is renamed, still inside the removal folder, to the first free Candidate
    // name, following the same rules as RenameInto.
    for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
        const QByteArray name = Candidate(base, attempt);
        if (RenameNoReplace(pDescriptor, temporary.constData(), pDescriptor, name.constData()) !=
            0) {
            const int error = errno;
            if (error == EEXIST || error == ENOTEMPTY) {
                continue;
            }
            int ignored = 0;
            RemoveTree(pDescriptor, temporary, 0, ignored);
            return Failed(SystemReason(error));
        }
        // Whole and under its own name: only now does the item leave its place.
        int error = 0;
        // If the original cannot be removed, the copy stays where it is and the reason names its
        // path, because the item now exists in both places.
        if (!RemoveTree(parent, base, 0, error)) {
            return Failed(QStringLiteral("it was copied to \"%1\" but could not be taken from its "
                                         "place: %2")
                              .arg(PathOf(name), SystemReason(error)));
        }
        return {Outcome::Kind::Moved, PathOf(name), {}};
    }
    int ignored = 0;
    RemoveTree(pDescriptor, temporary, 0, ignored);
    return Failed(QStringLiteral("no free name was found for it in the removal folder"));
}

bool RemovalsFolder::CopyItem(int fromFolder, const QByteArray& from, int toFolder,
                              const QByteArray& to, int depth, Failure& failure) const {
    struct stat info {};
    // The lookup does not follow links, so a link is copied as a link and not as the thing it
    // points to.
    if (::fstatat(fromFolder, from.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        failure.reason = SystemReason(errno);
        return false;
    }
    if (S_ISLNK(info.st_mode)) {
        // A link is copied as the link, whatever it points to.
        QByteArray target(4096, '\0');
        const ssize_t length =
            ::readlinkat(fromFolder, from.constData(), target.data(), size_t(target.size()));
        if (length < 0 || length >= target.size()) {
            failure.reason = SystemReason(length < 0 ? errno : ENAMETOOLONG);
            return false;
        }
        target.truncate(length);
        if (::symlinkat(target.constData(), toFolder, to.constData()) != 0) {
            failure.reason = SystemReason(errno);
            return false;
        }
        return true;
    }
    // Regular files and folders each have their own copy. Anything else, such as a device, socket
    // or pipe, stops the copy with the entry's name in the reason.
    if (S_ISREG(info.st_mode)) {
        return CopyFile(fromFolder, from, toFolder, to, info, failure);
    }
    if (S_ISDIR(info.st_mode)) {
        return CopyFolder(fromFolder, from, toFolder, to, info, depth, failure);
    }
    failure.reason = QStringLiteral("\"%1\" is neither a file, a folder nor a link, and is not "
                                    "copied to another disk")
                         .arg(QFile::decodeName(from));
    return false;
}

bool RemovalsFolder::WriteAll(int descriptor, const char* data, qint64 size, qint64 written,
                              Failure& failure) const {
    qint64 done = 0;
    while (done < size) {
        // The beforeWrite hook gets the offset in the file that is about to be written and returns
        // an errno to fail the write as that error, or 0 to let it proceed. EINTR is retried, and
        // a partial write continues from where it stopped.
        const int refused = pHooks.beforeWrite ? pHooks.beforeWrite(written + done) : 0;
        const ssize_t count =
            refused != 0 ? -1 : ::write(descriptor, data + done, size_t(size - done));
        if (count < 0) {
            const int error = refused != 0 ? refused : errno;
            if (error == EINTR) {
                continue;
            }
            failure.reason = SystemReason(error);
            return false;
        }
        done += count;
    }
    return true;
}

bool RemovalsFolder::CopyFile(int fromFolder, const QByteArray& from, int toFolder,
                              const QByteArray& to, const struct stat& info,
                              Failure& failure) const {
    // O_NONBLOCK keeps the open from blocking if something other than a file has taken the name,
    // and the fstat check below then refuses any entry that differs from the one CopyItem looked
    // at.
    const Descriptor source(::openat(fromFolder, from.constData(),
                                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    if (source.Get() < 0 || ::fstat(source.Get(), &opened) != 0) {
        failure.reason = SystemReason(errno);
        return false;
    }
    if (opened.st_dev != info.st_dev || opened.st_ino != info.st_ino) {
        failure.reason = QStringLiteral("it changed while it was copied");
        return false;
    }
    // O_EXCL creates only a new file, and mode 0600 keeps the partial copy private until its own
    // mode is set at the end.
    Descriptor copy(::openat(toFolder, to.constData(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (copy.Get() < 0) {
        failure.reason = SystemReason(errno);
        return false;
    }
    QByteArray block(kBlock, '\0');
    qint64 written = 0;
    for (;;) {
        const ssize_t count = ::read(source.Get(), block.data(), size_t(block.size()));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            failure.reason = SystemReason(errno);
            return false;
        }
        if (count == 0) {
            break;
        }
        if (!WriteAll(copy.Get(), block.constData(), count, written, failure)) {
            return false;
        }
        written += count;
    }
    // The copy must hold exactly what the file held when it was opened.
    struct stat made {};
    // The size of the copy, the bytes counted, and the source's size when it was opened must all
    // agree. A file that grew or shrank during the copy fails here.
    if (::fstat(copy.Get(), &made) != 0 || made.st_size != opened.st_size ||
        written != opened.st_size) {
        failure.reason = QStringLiteral("it changed while it was copied");
        return false;
    }
    // Times are set after the data, because writing changes the modification time; the mode is set
    // last. The results of both calls are not checked.
    const timespec times[2] = {Accessed(opened), Modified(opened)};
    ::futimens(copy.Get(), times);
    ::fchmod(copy.Get(), opened.st_mode & 07777);
    // A nonzero error from closing the copy fails it, as a write error would.
    if (const int error = copy.Close(); error != 0) {
        failure.reason = SystemReason(error);
        return false;
    }
    return true;
}

bool RemovalsFolder::CopyFolder(int fromFolder, const QByteArray& from, int toFolder,
                                const QByteArray& to, const struct stat& info, int depth,
                                Failure& failure) const {
    // The top item is copied at depth 0, so folders more than 256 levels down are refused.
    if (depth > kMaxDepth) {
        failure.reason = QStringLiteral("its folders are nested too deeply");
        return false;
    }
    const Descriptor source(OpenFolderAt(fromFolder, from.constData()));
    if (source.Get() < 0) {
        const int error = errno;
        failure.reason = SystemReason(error);
        // Being refused entry to the source folder sends the item to the administrator and not to
        // a plain failure.
        failure.needsAdministrator = error == EACCES;
        return false;
    }
    // What the user could copy but not delete afterwards would be left twice: asking for the
    // administrator first moves it whole.
    if (::faccessat(source.Get(), ".", R_OK | W_OK | X_OK, AT_EACCESS) != 0) {
        failure.reason = SystemReason(errno);
        failure.needsAdministrator = true;
        return false;
    }
    // mkdirat fails if the name already exists, so nothing already in the removal folder is merged
    // into.
    if (::mkdirat(toFolder, to.constData(), 0700) != 0) {
        failure.reason = SystemReason(errno);
        return false;
    }
    const Descriptor copy(OpenFolderAt(toFolder, to.constData()));
    std::vector<QByteArray> names;
    int error = 0;
    if (copy.Get() < 0 || !NamesIn(source.Get(), names, error)) {
        failure.reason = SystemReason(copy.Get() < 0 ? errno : error);
        return false;
    }
    // Each entry keeps its name inside the new folder. The first failure stops the copy, and
    // CopyAcross removes the partial tree.
    for (const QByteArray& name : names) {
        if (!CopyItem(source.Get(), name, copy.Get(), name, depth + 1, failure)) {
            return false;
        }
    }
    // The folder's times are set after its entries, because adding them changed the modification
    // time. The times and mode come from the stat CopyItem took before the folder was opened.
    const timespec times[2] = {Accessed(info), Modified(info)};
    ::futimens(copy.Get(), times);
    ::fchmod(copy.Get(), info.st_mode & 07777);
    return true;
}
