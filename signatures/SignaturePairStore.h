// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileItem.h"

#include <QByteArray>
#include <functional>

// The local signature pair ("signatures.xml" and "signatures.sha1" in one folder) and its
// replacement by a downloaded pair. Two files cannot be renamed in one step, so the replacement
// is made recoverable instead:
//
//   1. the new pair is written into "signatures.update", a folder nothing reads;
//   2. once it has been checked, that folder is renamed to "signatures.next": the one step that
//      decides the update (a complete, checked pair now waits there);
//   3. its two files are renamed over the local ones and the folder is removed.
//
// A run killed before step 2 leaves the old pair untouched and a "signatures.update" that the
// next run throws away; a run killed after it leaves a "signatures.next" that the next run moves
// in before it reads anything. Either way the next run reads a whole pair, old or new.
class SignaturePairStore {
public:
    // The moments of a replacement, in order; a hook hears each as it is passed.
    enum class Step {
        UpdateFolderMade,
        SignaturesWritten,
        SignatureWritten,
        Committed,
        SignatureMoved,
        SignaturesMoved,
        Finished,
    };
    using StepHook = std::function<void(Step)>;

    // `folder` is the application's folder that holds the pair.
    explicit SignaturePairStore(FileItem folder, StepHook hook = {});

    FileItem Signatures() const;
    FileItem Signature() const;
    // The downloaded pair while it waits to be checked.
    FileItem PendingSignatures() const;
    FileItem PendingSignature() const;

    // Finishes a replacement that an earlier run decided but did not complete, and throws away a
    // download that was never decided. True when a decided replacement was completed. Never
    // raises: what cannot be done is said on the console.
    bool Recover() const;
    // Writes the downloaded pair into the update folder, replacing anything left there. Raises
    // an IOException when a file cannot be written.
    void Prepare(const QByteArray& signatures, const QByteArray& signature) const;
    // Makes the prepared pair the local pair. Raises an IOException when the decision itself
    // cannot be taken (the local pair is then untouched).
    void Commit() const;
    // Removes the prepared pair, if any.
    void Discard() const;

private:
    FileItem UpdateFolder() const;
    FileItem NextFolder() const;
    void Passed(Step step) const;

    FileItem pFolder;
    StepHook pHook;
};
