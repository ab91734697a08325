#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Restarts the computer the way the desktop would, so that applications are asked to quit and
# the user's rights are checked by the system. Fails, with the system's reason on standard error,
# when the restart is refused.

if [ "$(uname -s)" = Darwin ]; then
    exec osascript -e 'tell application "System Events" to restart'
fi

exec systemctl reboot
