// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

struct SignatureUpdateResult;

// What the desktop says once the user's own "Update Adware Signatures" is over. A failure was
// told by the store as it happened; this tells the rest: updates off in this run, or the version
// now installed.
class SignatureUpdateOutcome {
public:
    // Empty when there is nothing more to say (the store told a failure already).
    static QString Message(const SignatureUpdateResult& result, bool offline);
};
