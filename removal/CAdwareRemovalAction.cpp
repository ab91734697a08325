// SPDX-License-Identifier: GPL-3.0-or-later
#include "removal/CAdwareRemovalAction.h"

CAdwareRemovalAction::CAdwareRemovalAction(const QString& adwareName) : pAdwareName(adwareName) {}
