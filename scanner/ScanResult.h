// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ScanCoverage.h"

#include <QString>
#include <memory>
#include <vector>

class CAdwareDetectionGroup;

// What one scan found, beside what it showed the user.
struct ScanResult {
    bool completed = false; // the scan went through every family of the signatures
    QString error;          // why it did not, as told to the user
    qint32 signaturesVersion = 0;
    // The families found, each with its findings; empty when nothing was found.
    std::vector<std::shared_ptr<CAdwareDetectionGroup>> groups;
    // True when the scan could not look at everything (a folder or a name it could not read,
    // contents it searched only in part): finding nothing then does not mean clean. `gaps`
    // lists what was missed, each once, in the order it was met.
    bool partial = false;
    std::vector<ScanCoverage::Gap> gaps;
};
