// SPDX-License-Identifier: GPL-3.0-or-later
#include "content/FolderContents.h"

#include "content/ContentSearch.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {
// Deeper than this the walk stops (each level holds a folder open) and says so as a read error.
constexpr int kDepthLimit = 200;
constexpr size_t kPieceSize = 256 * 1024;

void SearchFile(int folder, const char* name, ContentSearch& search, std::vector<char>& piece) {
    const int file = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) {
        search.NoteReadError();
        return;
    }
    struct stat status {};
    if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(file);
        return;
    }
    // A file grown (or made sparse) past the cap is searched up to it, and the cut is told.
    qint64 left = FolderContents::kFileCap;
    for (;;) {
        const ssize_t got = read(file, piece.data(), piece.size());
        if (got < 0) {
            search.NoteReadError();
            break;
        }
        if (got == 0 || search.Stopped()) {
            break;
        }
        if (left <= 0) {
            search.NoteCut(QStringLiteral("%1 holds more than %2 bytes")
                               .arg(QFile::decodeName(name))
                               .arg(FolderContents::kFileCap));
            break;
        }
        const qint64 used = qMin<qint64>(got, left);
        left -= used;
        search.Feed(piece.data(), static_cast<size_t>(used));
    }
    search.EndFile();
    close(file);
}

// `piece` is the walk's one read buffer: zeroing a fresh 256 KiB for every file cost more than
// searching a small file does.
void SearchFolder(int folder, ContentSearch& search, int depth, std::vector<char>& piece) {
    DIR* listing = fdopendir(folder);
    if (listing == nullptr) {
        close(folder);
        search.NoteReadError();
        return;
    }
    while (!search.Stopped()) {
        const dirent* entry = readdir(listing);
        if (entry == nullptr) {
            break;
        }
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
            continue;
        }
        struct stat status {};
        if (fstatat(dirfd(listing), name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            search.NoteReadError();
            continue;
        }
        if (S_ISREG(status.st_mode)) {
            SearchFile(dirfd(listing), name, search, piece);
        } else if (S_ISDIR(status.st_mode)) {
            const int child =
                depth < kDepthLimit
                    ? openat(dirfd(listing), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                    : -1;
            if (child < 0) {
                search.NoteReadError();
                continue;
            }
            SearchFolder(child, search, depth + 1, piece);
        }
    }
    closedir(listing);
}
} // namespace

void FolderContents::Search(const QString& folder, ContentSearch& search) {
    const QByteArray path = QFile::encodeName(folder);
    const int top = open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0) {
        search.NoteReadError();
        return;
    }
    std::vector<char> piece(kPieceSize);
    SearchFolder(top, search, 0, piece);
}
