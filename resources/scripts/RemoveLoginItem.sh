#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Removes the login item named $1 on macOS, through System Events. Prints nothing on success, else
# a text saying why the item could not be removed.
#
# Elsewhere a login item is an XDG autostart entry, which the application moves into its removal
# folder itself, through the folder it has opened and checked; this script only says so.

LC_ALL=C
export LC_ALL

target=${1-}

if [ "$(uname -s)" = Darwin ]; then
    # The name travels as an argument of the AppleScript, never as part of its text.
    result=$(osascript -e 'on run argv' \
        -e 'tell application "System Events" to delete login item (item 1 of argv)' \
        -e 'end run' "$target" 2>&1) || printf '%s\n' "$result"
    exit 0
fi

printf 'The login item "%s" is removed by the application itself on this system.\n' "$target"
exit 0
