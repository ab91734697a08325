// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// What one loading of the signatures did to the home's pair, beside what it told the user.
struct SignatureUpdateResult {
    enum class Change {
        None,             // the local pair stayed as it was
        InstalledShipped, // the pair shipped with the application became the local pair
        Downloaded,       // the server's newer pair became the local pair
    };
    Change change = Change::None;
    // The version of the signatures in use afterwards; 0 when none could be read.
    qint32 version = 0;
    // Why the check or the download did not complete, as told to the user; empty when it did
    // (the signatures are then as new as the server's, or were used as they are while offline).
    QString notUpdated;
    // Scanning is impossible: there are no usable signatures.
    bool scanningDisabled = false;
};
