// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanner/CAdwareDetectionGroup.h"
#include "scanner/ScanResult.h"

#include "removal/CAdwareRemovalAction.h"

// Appends at the end, so Adware(i) returns findings in the order they were appended.
void CAdwareDetectionGroup::AppendAdware(std::shared_ptr<CAdwareRemovalAction> action) {
    pAdwareRemovals.push_back(std::move(action));
}

std::shared_ptr<CAdwareRemovalAction> CAdwareDetectionGroup::Adware(int index) const {
    if (index < 0 || index >= AdwareCount()) {
        return nullptr;
    }
    return pAdwareRemovals[static_cast<size_t>(index)];
}

// Sums every group's findings, optional ones included: groups holding 2 and 3 findings give 5.
int ScanResult::FindingCount() const {
    int count = 0;
    for (const auto& group : groups) {
        count += group->AdwareCount();
    }
    return count;
}
