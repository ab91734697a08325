// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/AppVersion.h"

#include "BuildConfig.h"

QString AppVersion::Short() {
    return QStringLiteral(PURGEWELL_VERSION_SHORT);
}

QString AppVersion::Long() {
    // Adjacent string literals are joined at compile time, so each of these macros must expand to
    // a string literal.
    return QStringLiteral(PURGEWELL_VERSION_FULL " (build " PURGEWELL_BUILD_NUMBER ")");
}

QString AppVersion::Build() {
    return QStringLiteral(PURGEWELL_BUILD_NUMBER);
}
