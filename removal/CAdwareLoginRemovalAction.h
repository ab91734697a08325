// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/AutostartEntries.h"
#include "removal/CAdwareRemovalAction.h"
#include "removal/FindingContext.h"

#include <vector>

// A login item, present when its name occurs in the login items read at the start of the scan.
class CAdwareLoginRemovalAction : public CAdwareRemovalAction {
public:
    CAdwareLoginRemovalAction(const FindingContext& context, const QString& adwareName,
                              const QString& loginItemName);

    Kind kind() const override { return Kind::Login; }

    bool Exists() const override { return pExists; }
    QString Description() const override;
    // On the Mac one step for System Events; elsewhere one per autostart entry of that name the
    // scan read (none: one step without an entry, which is refused).
    std::vector<RemovalStep> Steps() const override;

    QString LoginItemName() const { return pLoginItemName; }

protected:
    QString pLoginItemName;
    bool pExists = false;
    // A Linux home's autostart entries shown by that name, as the scan read them.
    std::vector<AutostartEntries::Entry> pEntries;
};
