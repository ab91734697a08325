// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <memory>
#include <vector>

class CAdwareRemovalAction;

// The findings of one adware family, in the order the scan found them.
class CAdwareDetectionGroup {
public:
    explicit CAdwareDetectionGroup(const QString& name) : pAdwareName(name) {}

    void AppendAdware(std::shared_ptr<CAdwareRemovalAction> action);
    void DamagesFirefox(bool damages) { pDamagesFirefox = damages; }
    bool DamagesFirefox() const { return pDamagesFirefox; }
    int AdwareCount() const { return static_cast<int>(pAdwareRemovals.size()); }
    // Counted from 0; null when out of range.
    std::shared_ptr<CAdwareRemovalAction> Adware(int index) const;
    QString AdwareName() const { return pAdwareName; }

protected:
    std::vector<std::shared_ptr<CAdwareRemovalAction>> pAdwareRemovals;
    bool pDamagesFirefox = false;
    QString pAdwareName;
};
