// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileItem.h"

#include "platform/ScanCoverage.h"
#include "platform/ShellQuote.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

FileItem::FileItem(const QString& nativePath) : pPath(nativePath) {
    // Keep a trailing slash out of the path so that Name and Parent work on folders too.
    while (pPath.size() > 1 && pPath.endsWith(u'/')) {
        pPath.chop(1);
    }
}

QString FileItem::Name() const {
    if (IsNull()) {
        return {};
    }
    const qsizetype slash = pPath.lastIndexOf(u'/');
    return slash < 0 ? pPath : pPath.mid(slash + 1);
}

QString FileItem::ShellPath() const {
    return IsNull() ? QString() : ShellQuote(pPath);
}

bool FileItem::Exists() const {
    if (IsNull()) {
        return false;
    }
    struct stat info {};
    if (::lstat(QFile::encodeName(pPath).constData(), &info) == 0) {
        return true;
    }
    // Not there is one answer; a folder on the way that may not be searched is another, which
    // the scan running now must hear of.
    ScanCoverage::NoteUnreachable(pPath, errno);
    return false;
}

bool FileItem::IsFolder() const {
    return !IsNull() && QFileInfo(pPath).isDir();
}

bool FileItem::ListsBefore(const QString& a, const QString& b) {
    const int byCase = QString::compare(a, b, Qt::CaseInsensitive);
    return byCase != 0 ? byCase < 0 : a.toUtf8() < b.toUtf8();
}

namespace {
// The names of a folder as read from the disk. A folder that cannot be read, and a name the
// program's paths cannot carry (not valid UTF-8: Linux allows any bytes), are told to the scan
// running now: adware could hide there, so they must not vanish in silence.
QStringList ReadNames(const QString& folder) {
    QStringList names;
    DIR* listing = ::opendir(QFile::encodeName(folder).constData());
    if (listing == nullptr) {
        const int error = errno;
        if (ScanCoverage* coverage = ScanCoverage::Current();
            coverage && error != ENOENT && error != ENOTDIR) {
            coverage->NoteCouldNotRead(folder, QString::fromLocal8Bit(std::strerror(error)));
        }
        return names;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray bytes(entry->d_name);
        if (bytes == "." || bytes == "..") {
            continue;
        }
        const QString name = QFile::decodeName(bytes);
        if (QFile::encodeName(name) == bytes) {
            names.append(name);
        } else if (ScanCoverage* coverage = ScanCoverage::Current()) {
            coverage->NoteCouldNotRead(folder + u'/' + ScanCoverage::WrittenOut(bytes),
                                       QStringLiteral("the name is not valid UTF-8"));
        }
    }
    ::closedir(listing);
    return names;
}
} // namespace

const QStringList& FileItem::Listing() const {
    if (!pListing) {
        QStringList names = ReadNames(pPath);
        std::sort(names.begin(), names.end(), &FileItem::ListsBefore);
        pListing = std::make_shared<QStringList>(std::move(names));
    }
    return *pListing;
}

int FileItem::Count() const {
    if (IsFolder()) {
        return static_cast<int>(Listing().size());
    }
    // A folder that cannot even be looked at (one on its way may not be searched) is not absent.
    struct stat info {};
    if (!IsNull() && ::lstat(QFile::encodeName(pPath).constData(), &info) != 0) {
        ScanCoverage::NoteUnreachable(pPath, errno);
    }
    return 0;
}

FileItem FileItem::Item(int index) const {
    if (!IsFolder()) {
        return {};
    }
    const QStringList& names = Listing();
    if (index < 1 || index > names.size()) {
        return {};
    }
    return Child(names.at(index - 1));
}

FileItem FileItem::Child(const QString& name) const {
    if (IsNull()) {
        return {};
    }
    return FileItem(pPath == u"/" ? u'/' + name : pPath + u'/' + name);
}

FileItem FileItem::Parent() const {
    if (IsNull() || pPath == u"/") {
        return {};
    }
    const qsizetype slash = pPath.lastIndexOf(u'/');
    if (slash < 0) {
        return {};
    }
    return FileItem(slash == 0 ? QStringLiteral("/") : pPath.left(slash));
}

QDateTime FileItem::ModificationDate() const {
    return IsNull() ? QDateTime() : QFileInfo(pPath).lastModified();
}

QString FileItem::OwnerName() const {
    return IsNull() ? QString() : QFileInfo(pPath).owner();
}

int FileItem::Permissions() const {
    struct stat info {};
    if (IsNull() || ::stat(QFile::encodeName(pPath).constData(), &info) != 0) {
        return -1;
    }
    return static_cast<int>(info.st_mode & 07777);
}

bool FileItem::CreateAsFolder() const {
    if (IsNull()) {
        return false;
    }
    pListing.reset();
    QDir().mkdir(pPath);
    return IsFolder();
}

bool FileItem::Delete() const {
    if (IsNull()) {
        return false;
    }
    pListing.reset();
    const QByteArray path = QFile::encodeName(pPath);
    if (QFileInfo(pPath).isDir() && !QFileInfo(pPath).isSymLink()) {
        ::rmdir(path.constData());
    } else {
        ::unlink(path.constData());
    }
    return !Exists();
}
