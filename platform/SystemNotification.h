// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The system's own notification centre where it has one outside the session bus (the Mac's);
// on Linux the notifications go through the session bus instead and these do nothing.
namespace SystemNotification {
bool Available();
// Posts one notification; false when none was posted.
bool Post(const QString& title, const QString& text);
} // namespace SystemNotification
