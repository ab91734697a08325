// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "QtPrinters.h"

#include "TestHome.h" // ScopedEnvironment

#include <QByteArray>
#include <QString>
#include <ostream>

// A host name that can never resolve. Qt rejects its empty label before any query leaves the
// machine, so the look-up fails honestly without touching a name server.
inline const QByteArray kUnresolvableHost = "unresolvable..invalid";
