// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileItem.h"

#include "platform/ShellQuote.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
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
    return ::lstat(QFile::encodeName(pPath).constData(), &info) == 0;
}

bool FileItem::IsFolder() const {
    return !IsNull() && QFileInfo(pPath).isDir();
}

bool FileItem::ListsBefore(const QString& a, const QString& b) {
    const int byCase = QString::compare(a, b, Qt::CaseInsensitive);
    return byCase != 0 ? byCase < 0 : a.toUtf8() < b.toUtf8();
}

const QStringList& FileItem::Listing() const {
    if (!pListing) {
        QStringList names = QDir(pPath).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                  QDir::NoDotAndDotDot);
        std::sort(names.begin(), names.end(), &FileItem::ListsBefore);
        pListing = std::make_shared<QStringList>(std::move(names));
    }
    return *pListing;
}

int FileItem::Count() const {
    return IsFolder() ? static_cast<int>(Listing().size()) : 0;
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
