// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class UserInterface;
struct ScanResult;

// What the desktop tells the user once a scan is over: a problem with the scan log first, then the
// scan's error, its cancellation, the all-clear (which a partial scan qualifies), or the detection
// window with what it found.
class ScanOutcome {
public:
    static void Present(UserInterface& ui, const ScanResult& result);

    // The all-clear, with the words of a scan that could not look at everything when `partial`.
    static QString NothingFound(bool partial);
    static QString Cancelled();
};
