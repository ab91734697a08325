// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "removal/CAdwareRemovalAction.h"

// A login item, present when its name occurs in the login items read at the start of the scan.
class CAdwareLoginRemovalAction : public CAdwareRemovalAction {
public:
    CAdwareLoginRemovalAction(RemovalContext& context, const QString& adwareName,
                              const QString& loginItemName);

    Kind kind() const override { return Kind::Login; }

    bool Exists() const override;
    QString Description() const override;
    void Remove() override;

    QString LoginItemName() const { return pLoginItemName; }

protected:
    // Empty when the item is gone, else what went wrong.
    QString RemoveItem();

    QString pLoginItemName;
};
