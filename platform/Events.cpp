#include "platform/Events.h"

#include <QCoreApplication>

void PumpEvents() {
    if (QCoreApplication::instance()) {
        QCoreApplication::processEvents();
    }
}
