// SPDX-License-Identifier: GPL-3.0-or-later
#include "signatures/SignaturePairStore.h"

#include "logging/RuntimeException.h"
#include "platform/AtomicFile.h"
#include "platform/Console.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// These two file names are shared by the local pair and by both staging folders.
// "signatures.update" and "signatures.next" are folders beside the pair.
const QString kSignaturesName = QStringLiteral("signatures.xml");
const QString kSignatureName = QStringLiteral("signatures.sha1");
const QString kUpdateName = QStringLiteral("signatures.update");
const QString kNextName = QStringLiteral("signatures.next");

QByteArray Encoded(const FileItem& item) {
    return QFile::encodeName(item.NativePath());
}

// errno is read when this is called, so Fail must come straight after the failing system call,
// before anything else can change it.
QString SystemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// errno also becomes the exception's number. Rename passes "move A to" as `what`, which gives
// "unable to move A to B : " and the system's text.
[[noreturn]] void Fail(const QString& what, const FileItem& item) {
    throw IOException(
        errno, QStringLiteral("unable to %1 %2 : %3").arg(what, item.NativePath(), SystemError()));
}

enum class Kind { Missing, Folder, Other };

// What is at `item` itself, a symbolic link being "other" whatever it points to.
Kind KindOf(const FileItem& item) {
    // lstat describes the link itself and not its target. Any failure, not only a name that does
    // not exist, reads as Missing.
    struct stat info {};
    if (::lstat(Encoded(item).constData(), &info) != 0) {
        return Kind::Missing;
    }
    return S_ISDIR(info.st_mode) ? Kind::Folder : Kind::Other;
}

// Makes renames and new names in `folder` durable, so that a power cut cannot undo their order.
void SyncFolder(const FileItem& folder) {
    AtomicFile::SyncFolder(folder.NativePath());
}

// Creates `file` anew with exactly `bytes` in it and makes them durable.
void WriteWhole(const FileItem& file, const QByteArray& bytes) {
    if (!AtomicFile::WriteNew(AT_FDCWD, Encoded(file), bytes, 0644)) {
        Fail(QStringLiteral("write"), file);
    }
}

void Rename(const FileItem& from, const FileItem& to) {
    // When `to` names an existing file, rename replaces it in one step, so a reader finds either
    // the old file or the new one, never a mix.
    if (::rename(Encoded(from).constData(), Encoded(to).constData()) != 0) {
        Fail(QStringLiteral("move %1 to").arg(from.NativePath()), to);
    }
}

// Removes a folder of this store with the two files it may hold. Anything else found under its
// name (a link, a file) is removed itself and never followed.
void RemovePairFolder(const FileItem& folder) {
    // Only the two pair names are unlinked. A folder that holds anything else makes rmdir fail,
    // and Fail then raises.
    switch (KindOf(folder)) {
    case Kind::Missing:
        return;
    case Kind::Other:
        if (::unlink(Encoded(folder).constData()) != 0) {
            Fail(QStringLiteral("remove"), folder);
        }
        return;
    case Kind::Folder:
        for (const QString& name : {kSignaturesName, kSignatureName}) {
            const FileItem child = folder.Child(name);
            // A missing child is skipped, so an update folder left with only signatures.xml
            // written is still removed.
            if (KindOf(child) != Kind::Missing && ::unlink(Encoded(child).constData()) != 0) {
                Fail(QStringLiteral("remove"), child);
            }
        }
        if (::rmdir(Encoded(folder).constData()) != 0) {
            Fail(QStringLiteral("remove"), folder);
        }
        return;
    }
}
} // namespace

SignaturePairStore::SignaturePairStore(FileItem folder, StepHook hook)
    : pFolder(std::move(folder)), pHook(std::move(hook)) {}

FileItem SignaturePairStore::Signatures() const {
    return pFolder.Child(kSignaturesName);
}

FileItem SignaturePairStore::Signature() const {
    return pFolder.Child(kSignatureName);
}

FileItem SignaturePairStore::PendingSignatures() const {
    return UpdateFolder().Child(kSignaturesName);
}

FileItem SignaturePairStore::PendingSignature() const {
    return UpdateFolder().Child(kSignatureName);
}

FileItem SignaturePairStore::UpdateFolder() const {
    return pFolder.Child(kUpdateName);
}

FileItem SignaturePairStore::NextFolder() const {
    return pFolder.Child(kNextName);
}

void SignaturePairStore::Passed(Step step) const {
    if (pHook) {
        pHook(step);
    }
}

// The undecided update folder is always thrown away first: nothing in it was checked.
bool SignaturePairStore::Recover() const {
    try {
        RemovePairFolder(UpdateFolder());
        const FileItem next = NextFolder();
        switch (KindOf(next)) {
        case Kind::Missing:
            return false;
        case Kind::Other:
            // Not something this store made: out of the way, and nothing to complete.
            RemovePairFolder(next);
            return false;
        case Kind::Folder:
            break;
        }
        // Each file still in the folder has not been moved yet; the ones moved are gone from it.
        for (const QString& name : {kSignatureName, kSignaturesName}) {
            const FileItem waiting = next.Child(name);
            if (KindOf(waiting) != Kind::Missing) {
                Rename(waiting, pFolder.Child(name));
            }
        }
        // next is removed last. A failure before this point leaves next in place, and a later
        // Recover completes the moves it still holds.
        RemovePairFolder(next);
        SyncFolder(pFolder);
        Console::Write(QStringLiteral("Finished replacing the signature files in %1, which an "
                                      "earlier run had left half done")
                           .arg(pFolder.NativePath()));
        return true;
    } catch (const std::exception& error) {
        Console::Write(RuntimeExceptionExtensions::ErrorLine(
            error, QStringLiteral("SignaturePairStore.Recover")));
        return false;
    }
}

void SignaturePairStore::Prepare(const QByteArray& signatures, const QByteArray& signature) const {
    const FileItem update = UpdateFolder();
    // Leftovers from an earlier run are cleared first; without this, mkdir would fail on an
    // existing name.
    RemovePairFolder(update);
    if (::mkdir(Encoded(update).constData(), 0700) != 0) {
        Fail(QStringLiteral("create"), update);
    }
    // The hook hears each step only after that step is done. A hook that throws leaves the folders
    // exactly as they stand at that step, which is how the recovery paths can be reached.
    Passed(Step::UpdateFolderMade);
    WriteWhole(PendingSignatures(), signatures);
    Passed(Step::SignaturesWritten);
    WriteWhole(PendingSignature(), signature);
    Passed(Step::SignatureWritten);
}

void SignaturePairStore::Commit() const {
    const FileItem next = NextFolder();
    // This rename decides the update. If it fails, the local pair is untouched. The sync makes it
    // durable before any local file is replaced.
    Rename(UpdateFolder(), next);
    SyncFolder(pFolder);
    Passed(Step::Committed);
    Rename(next.Child(kSignatureName), Signature());
    Passed(Step::SignatureMoved);
    Rename(next.Child(kSignaturesName), Signatures());
    Passed(Step::SignaturesMoved);
    // By this point both files have been moved out, so this removes an empty folder.
    RemovePairFolder(next);
    SyncFolder(pFolder);
    Passed(Step::Finished);
}

// Discard must never raise, because DiscardPrepared calls it from a destructor. After a Commit the
// update folder is already gone, so Discard does nothing.
void SignaturePairStore::Discard() const {
    try {
        RemovePairFolder(UpdateFolder());
    } catch (const std::exception& error) {
        Console::Write(RuntimeExceptionExtensions::ErrorLine(
            error, QStringLiteral("SignaturePairStore.Discard")));
    }
}
