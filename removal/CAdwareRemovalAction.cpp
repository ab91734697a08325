// SPDX-License-Identifier: GPL-3.0-or-later
#include "removal/CAdwareRemovalAction.h"

CAdwareRemovalAction::CAdwareRemovalAction(const QString& adwareName) : pAdwareName(adwareName) {}

// Kind::File breaks out of the switch to share the fallback return, so any value outside the three
// other enumerators also reads as "file".
QString CAdwareRemovalAction::KindName(Kind kind) {
    switch (kind) {
    case Kind::Login:
        return QStringLiteral("login");
    case Kind::Extension:
        return QStringLiteral("extension");
    case Kind::Setting:
        return QStringLiteral("setting");
    case Kind::File:
        break;
    }
    return QStringLiteral("file");
}
