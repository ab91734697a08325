// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <functional>

// The current local date and time. An invalid value means it could not be obtained; tests replace
// the source to reach that case and to fix the time.
namespace Clock {
QDateTime Now();
void SetSource(std::function<QDateTime()> source); // an empty function restores the system clock
} // namespace Clock
