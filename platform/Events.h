// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Gives the event loop a turn during long work on the user-interface thread, so windows stay
// painted. Does nothing when no application object exists (command line, plain tests).
void PumpEvents();
