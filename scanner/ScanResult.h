// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ScanCoverage.h"

#include <QString>
#include <memory>
#include <vector>

class CAdwareDetectionGroup;

// What one scan found. The scan shows nothing itself: each front end tells its user from this.
struct ScanResult {
    bool completed = false; // the scan went through every family of the signatures
    QString error;          // why it did not: a message for the user
    // The user stopped the scan before it went through every family: nothing it found or did
    // not find is told, and `groups` stays empty.
    bool cancelled = false;
    qint32 signaturesVersion = 0;
    // The families found, each with its findings; empty when nothing was found.
    std::vector<std::shared_ptr<CAdwareDetectionGroup>> groups;
    // A message for the user when the scan log could not be written (the scan went on without
    // it); empty when the log is whole.
    QString logProblem;
    // True when the scan could not look at everything (a folder or a name it could not read,
    // contents it searched only in part): finding nothing then does not mean clean. `gaps`
    // lists what was missed, each once, in the order it was met.
    bool partial = false;
    std::vector<ScanCoverage::Gap> gaps;

    // The findings of every family, optional ones included.
    int FindingCount() const;
};
