// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/PrivateFolder.h"

#include "platform/Console.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Why `info` is not a folder of the user in use, or empty when it is one.
QString NotOwnFolderBecause(const struct stat& info) {
    if (S_ISLNK(info.st_mode)) {
        return QStringLiteral("it is a symbolic link");
    }
    if (!S_ISDIR(info.st_mode)) {
        return QStringLiteral("it is not a folder");
    }
    if (info.st_uid != ::geteuid()) {
        return QStringLiteral("it is owned by another user");
    }
    return {};
}

int RemoveEntry(const char* path, const struct stat*, int type, struct FTW*) {
    if (type == FTW_DP) {
        ::rmdir(path);
    } else {
        ::unlink(path);
    }
    return 0;
}

// The fresh folder of this run, removed when the program ends. Removal walks the tree itself
// without following links (nor leaving the file system), so it never reaches beyond the folder.
class FreshFolder {
public:
    ~FreshFolder() {
        if (!path.isEmpty()) {
            ::nftw(QFile::encodeName(path).constData(), RemoveEntry, 16,
                   FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
        }
    }
    QString path;
};

FreshFolder& TheFreshFolder() {
    static FreshFolder folder;
    return folder;
}
} // namespace

FileItem PrivateFolder::FreshForThisRun(const QString& reason) {
    FreshFolder& fresh = TheFreshFolder();
    if (fresh.path.isEmpty()) {
        QByteArray pattern =
            QFile::encodeName(QDir::tempPath() + QStringLiteral("/Purgewell-XXXXXX"));
        if (::mkdtemp(pattern.data()) == nullptr) {
            Console::Write(
                QStringLiteral("%1; no private temporary folder could be made in %2: %3")
                    .arg(reason, QDir::tempPath(), QString::fromLocal8Bit(std::strerror(errno))));
            return {};
        }
        fresh.path = QFile::decodeName(pattern);
    }
    // A folder looked up again and again (the application's folder) is explained once.
    static QSet<QString> told;
    if (!told.contains(reason)) {
        told.insert(reason);
        Console::Write(QStringLiteral("%1; using the private temporary folder %2 instead")
                           .arg(reason, fresh.path));
    }
    return FileItem(fresh.path);
}

namespace {
// Whether `name` in `folder` is there, made with `mode` when missing and `makeMissing`; `error`
// says why not (ENOENT when it is missing and not to be made).
bool ThereOrMade(int folder, const QByteArray& name, mode_t mode, bool makeMissing, int& error) {
    struct stat info {};
    if (::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        return true;
    }
    error = errno;
    if (error != ENOENT || !makeMissing) {
        return false;
    }
    if (::mkdirat(folder, name.constData(), mode) == 0) {
        return true;
    }
    error = errno;
    return false;
}

// The folder `relative` below `home`, walked one real folder at a time from the home down (never
// through a link, so its real location lies inside the home), each owned by the user in use;
// missing ones are made unless `makeMissing` is false, when the path is given as it would be
// (nothing in it exists). Otherwise the fresh folder of this run, with a console line that names
// the folder by `role`.
FileItem OwnFolderBelow(const FileItem& home, const QString& relative, const QString& role,
                        bool makeMissing) {
    const QString wanted = home.NativePath() + u'/' + relative;
    const auto notUsable = [&wanted, &role](const QString& why) {
        return PrivateFolder::FreshForThisRun(
            QStringLiteral("%1 %2 is not used: %3").arg(role, wanted, why));
    };
    if (home.IsNull()) {
        return {};
    }
    // The home itself may be reached through a link (a home under /Users that is a link, say),
    // but it must be the user's own.
    int folder = ::open(QFile::encodeName(home.NativePath()).constData(),
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return notUsable(QStringLiteral("the home folder cannot be opened"));
    }
    struct stat info {};
    if (::fstat(folder, &info) != 0 || info.st_uid != ::geteuid()) {
        ::close(folder);
        return notUsable(QStringLiteral("the home folder is owned by another user"));
    }
    const QStringList parts = relative.split(u'/', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const bool last = i == parts.size() - 1;
        const QByteArray name = QFile::encodeName(parts.at(i));
        int missingError = 0;
        if (!ThereOrMade(folder, name, last ? 0700 : 0755, makeMissing, missingError)) {
            ::close(folder);
            // Left unmade: nothing below a missing folder exists, so its path reads as missing.
            return !makeMissing && missingError == ENOENT
                       ? FileItem(wanted)
                       : notUsable(parts.at(i) + QStringLiteral(" cannot be made: ") +
                                   QString::fromLocal8Bit(std::strerror(missingError)));
        }
        const int next =
            ::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int openError = errno;
        ::close(folder);
        if (next < 0) {
            return notUsable(parts.at(i) + (openError == ELOOP || openError == ENOTDIR
                                                ? QStringLiteral(" is a symbolic link or a file")
                                                : QStringLiteral(" cannot be opened")));
        }
        folder = next;
        if (::fstat(folder, &info) != 0) {
            ::close(folder);
            return notUsable(parts.at(i) + QStringLiteral(" cannot be read"));
        }
        const QString why = NotOwnFolderBecause(info);
        if (!why.isEmpty()) {
            ::close(folder);
            return notUsable(parts.at(i) + QStringLiteral(": ") + why);
        }
    }
    ::close(folder);
    return FileItem(wanted);
}

} // namespace

FileItem PrivateFolder::OwnBelow(const FileItem& home, const QString& relative,
                                 const QString& role) {
    return OwnFolderBelow(home, relative, role, true);
}

FileItem PrivateFolder::OwnBelowIfThere(const FileItem& home, const QString& relative,
                                        const QString& role) {
    return OwnFolderBelow(home, relative, role, false);
}
