// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Events.h"

#include <QCoreApplication>

void PumpEvents() {
    // Without an application object there is no event loop to turn.
    if (QCoreApplication::instance()) {
        QCoreApplication::processEvents();
    }
}
