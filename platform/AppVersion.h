// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace AppVersion {
QString Short(); // the version as shown to users, "1.0"
QString Long();  // the full version with the build, "1.0.0 (build 1)"
QString Build(); // the build number alone, "1"
} // namespace AppVersion
