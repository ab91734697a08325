// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "logging/RuntimeException.h"

namespace MErrorLib {
// Writes a console line, gives the error the code and message, and raises it. With no error, a
// RuntimeException is raised.
[[noreturn]] void MErrRaiseException(RuntimeException* error, int code, const QString& message);
// The same with no error object and code -1.
[[noreturn]] void MErrRaiseException(const QString& message);
} // namespace MErrorLib
