// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SystemNotification.h"

// The Mac build posts through its notification centre; this build has none to post to.
bool SystemNotification::Available() {
    return false;
}

bool SystemNotification::Post(const QString& /*title*/, const QString& /*text*/) {
    return false;
}
