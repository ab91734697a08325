// SPDX-License-Identifier: GPL-3.0-or-later
// A file replaced whole on a home that others write to: what changed since it was read is never
// lost, the temporary file never stays, and nothing is created through a link.
#include "platform/AtomicFile.h"
#include "support/QtPrinters.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {


// Uses lstat, so a symbolic link is described itself rather than its target; a failed call fails
// the test with the path attached and returns the zeroed structure.
struct stat Info(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info;
}

// One AtomicFile is read and then replaced twice: the contents change, the permission bits set
// before the read stay, and the folder ends up holding only the file, so no temporary file is left
// beside it.
TEST(AtomicFile, ReplacesTheContentsAndKeepsTheMode) {
    TestHome home;
    const QString path = home.WriteFile(QStringLiteral("profile/Preferences"), "old");
    // A known mode is set before the read so the check after Replace shows whether the replaced
    // file carries it over.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    AtomicFile file(path);
    QByteArray content;
    ASSERT_TRUE(file.Read(1024, content)) << file.Error().toStdString();
    EXPECT_EQ(content, "old");
    ASSERT_TRUE(file.Replace("new contents")) << file.Error().toStdString();
    EXPECT_EQ(ReadWholeFile(path), "new contents");
    // Masking with 07777 drops the file-type bits, leaving only the permission, setuid, setgid and
    // sticky bits to compare.
    EXPECT_EQ(Info(path).st_mode & 07777, 0640u);
    EXPECT_EQ(FolderEntries(home.PathOf(QStringLiteral("profile"))), QStringList{"Preferences"});
    // What is there now is what a second change starts from.
    ASSERT_TRUE(file.Replace("newer")) << file.Error().toStdString();
    EXPECT_EQ(ReadWholeFile(path), "newer");
}

// Each case changes the file on disk between Read and Replace. Replace must then fail and give an
// error text. The folder listing must stay exactly as the change left it, with no temporary file
// and nothing new. Whatever the other writer put there must still be there.
TEST(AtomicFile, AChangeMadeAfterTheReadIsNeverLost) {
    const struct {
        const char* label;
        void (*change)(const QString& path);
    } cases[] = {
        {"written to",
         [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::Append));
             file.write(" and more");
         }},
        {"replaced by another file",
         [](const QString& path) {
             // The new file is written beside the old one and renamed over it, so the path then
             // names a different file whose contents differ from what was read.
             const QString other = path + QStringLiteral(".other");
             QFile file(other);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("someone else's");
             file.close();
             ASSERT_EQ(::rename(QFile::encodeName(other).constData(),
                                QFile::encodeName(path).constData()),
                       0);
         }},
        {"replaced by a link",
         [](const QString& path) {
             // The path becomes a symbolic link to an empty file; Replace must neither write
             // through the link nor put a file in its place.
             const QString other = path + QStringLiteral(".elsewhere");
             QFile file(other);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.close();
             ASSERT_TRUE(QFile::remove(path));
             ASSERT_TRUE(QFile::link(other, path));
         }},
        {"removed", [](const QString& path) { ASSERT_TRUE(QFile::remove(path)); }},
    };
    // Each case gets its own home, so nothing one case leaves behind can change what the next one
    // sees.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TestHome home;
        const QString path = home.WriteFile(QStringLiteral("profile/prefs.js"), "as read");
        AtomicFile file(path);
        QByteArray content;
        ASSERT_TRUE(file.Read(1024, content)) << file.Error().toStdString();
        c.change(path);
        // The listing is taken after the change, so any entry that Replace adds or removes shows
        // up as a difference.
        const QStringList before = FolderEntries(home.PathOf(QStringLiteral("profile")));
        // A link's target is not read, so `changed` stays empty for it and the contents check
        // below is skipped; for that case only the listing and the failure are checked.
        const QByteArray changed = QFileInfo(path).isSymLink() ? QByteArray() : ReadWholeFile(path);
        EXPECT_FALSE(file.Replace("edited"));
        EXPECT_FALSE(file.Error().isEmpty());
        EXPECT_EQ(FolderEntries(home.PathOf(QStringLiteral("profile"))), before);
        if (!changed.isEmpty()) {
            EXPECT_EQ(ReadWholeFile(path), changed);
        }
    }
}

// With a cap of 100 bytes, only the 100-byte regular file is read. A 101-byte file, a link to that
// fine file, a pipe, a folder and a missing path are each refused with their own error text, and a
// refused read leaves the content empty.
TEST(AtomicFile, OnlyARegularFileWithinTheCapIsRead) {
    TestHome home;
    const QString big = home.WriteFile(QStringLiteral("big"), QByteArray(101, 'x'));
    const QString fine = home.WriteFile(QStringLiteral("fine"), QByteArray(100, 'x'));
    const QString link = home.PathOf(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(fine, link));
    const QString fifo = home.PathOf(QStringLiteral("fifo"));
    // Opening a FIFO for reading without O_NONBLOCK waits for a writer, so this case would hang if
    // Read opened the pipe that way.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct {
        const char* label;
        QString path;
        QString error; // empty: read
    } cases[] = {
        {"at the cap", fine, QString()},
        {"over the cap", big, QStringLiteral("it is larger than 100 bytes")},
        {"a link to a fine file", link, QStringLiteral("it is a symbolic link")},
        {"a pipe", fifo, QStringLiteral("it is not a regular file")},
        {"a folder", home.Path(), QStringLiteral("it is not a regular file")},
        {"missing", home.PathOf(QStringLiteral("none")),
         QStringLiteral("No such file or directory")},
    };
    // Error() is compared whole, so each text above is the complete message, not a part of it.
    for (const auto& c : cases) {
        AtomicFile file(c.path);
        QByteArray content;
        EXPECT_EQ(file.Read(100, content), c.error.isEmpty()) << c.label;
        EXPECT_EQ(file.Error(), c.error) << c.label;
        // For the accepted file the content is the full 100 bytes; on every refusal it must be
        // empty, not partly filled.
        EXPECT_EQ(content.size(), c.error.isEmpty() ? 100 : 0) << c.label;
    }
}

// Three CopyInto calls give three different names, each starting with the file's name and a space.
// Each copy holds the contents as read and keeps mode 0600, so no call overwrites an earlier copy.
TEST(AtomicFile, ACopyNeverOverwritesAndNeverGoesThroughALink) {
    TestHome home;
    const QString path = home.WriteFile(QStringLiteral("profile/Secure Preferences"), "original");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    const QString copies = home.MakeFolder(QStringLiteral("copies"));
    AtomicFile file(path);
    QByteArray content;
    ASSERT_TRUE(file.Read(1024, content)) << file.Error().toStdString();

    QStringList made;
    for (int i = 0; i < 3; ++i) {
        QString copy;
        ASSERT_TRUE(file.CopyInto(copies, copy)) << file.Error().toStdString();
        EXPECT_TRUE(copy.startsWith(copies + QStringLiteral("/Secure Preferences ")))
            << copy.toStdString();
        EXPECT_EQ(ReadWholeFile(copy), "original");
        EXPECT_EQ(Info(copy).st_mode & 07777, 0600u);
        made << copy;
    }
    // Dropping duplicates and still counting three proves that no two calls returned the same
    // name.
    made.removeDuplicates();
    EXPECT_EQ(made.size(), 3);
    // Each copy is the file's own; removing the last one leaves the others.
    EXPECT_TRUE(file.RemoveCopy());
    EXPECT_FALSE(QFileInfo::exists(made.last()));
    EXPECT_TRUE(QFileInfo::exists(made.first()));

    // A folder of copies that is a link is not written through.
    const QString elsewhere = home.MakeFolder(QStringLiteral("elsewhere"));
    const QString linked = home.PathOf(QStringLiteral("linked"));
    // The copies folder given here is a link to another folder. CopyInto must fail, leave `copy`
    // empty and write nothing into the link's target.
    ASSERT_TRUE(QFile::link(elsewhere, linked));
    QString copy;
    EXPECT_FALSE(file.CopyInto(linked, copy));
    EXPECT_TRUE(copy.isEmpty());
    EXPECT_TRUE(FolderEntries(elsewhere).isEmpty());
}

// WriteNew refuses both an existing file and a dangling link with EEXIST, as open with
// O_CREAT|O_EXCL reports in both cases. It creates nothing at the link's target, and on a free
// name it writes the file with the mode it is given.
TEST(AtomicFile, ANewFileNeverReplacesOrFollowsWhatIsThere) {
    TestHome home;
    const QString existing = home.WriteFile(QStringLiteral("existing"), "keep");
    const QString target = home.PathOf(QStringLiteral("target"));
    const QString dangling = home.PathOf(QStringLiteral("dangling"));
    ASSERT_TRUE(QFile::link(target, dangling));
    for (const QString& path : {existing, dangling}) {
        // errno is cleared first, so the EEXIST checked below can only have been set by this call.
        errno = 0;
        // With AT_FDCWD as the folder descriptor, the encoded path is resolved from the working
        // directory whenever it is not absolute.
        EXPECT_FALSE(AtomicFile::WriteNew(AT_FDCWD, QFile::encodeName(path), "new", 0644));
        EXPECT_EQ(errno, EEXIST);
    }
    EXPECT_EQ(ReadWholeFile(existing), "keep");
    // The target of the dangling link must still not exist, so nothing was created by following
    // the link.
    EXPECT_FALSE(QFileInfo::exists(target));

    const QString made = home.PathOf(QStringLiteral("made"));
    ASSERT_TRUE(AtomicFile::WriteNew(AT_FDCWD, QFile::encodeName(made), "new", 0604));
    EXPECT_EQ(ReadWholeFile(made), "new");
    // The mode argument, 0604, is what the new file must end up with.
    EXPECT_EQ(Info(made).st_mode & 07777, 0604u);
}

// Runs only with effective user id 0, since only then can a file be handed to another owner. After
// CopyInto and Replace, both the replaced file and the copy must keep the user's owner, group and
// mode 0600, not root's.
TEST(AtomicFile, TheAdministratorKeepsTheOwnerOfAUsersFile) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only the administrator can give a file to someone else";
    }
    constexpr uid_t kUser = 65534;
    constexpr gid_t kGroup = 65534;
    TestHome home;
    const QString path = home.WriteFile(QStringLiteral("profile/Preferences"), "old");
    const QString copies = home.MakeFolder(QStringLiteral("copies"));
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), kUser, kGroup), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    AtomicFile file(path);
    QByteArray content;
    ASSERT_TRUE(file.Read(1024, content)) << file.Error().toStdString();
    QString copy;
    ASSERT_TRUE(file.CopyInto(copies, copy)) << file.Error().toStdString();
    ASSERT_TRUE(file.Replace("new")) << file.Error().toStdString();
    for (const QString& item : {path, copy}) {
        const struct stat info = Info(item);
        EXPECT_EQ(info.st_uid, kUser) << item.toStdString();
        EXPECT_EQ(info.st_gid, kGroup) << item.toStdString();
        EXPECT_EQ(info.st_mode & 07777, 0600u) << item.toStdString();
    }
}

} // namespace
