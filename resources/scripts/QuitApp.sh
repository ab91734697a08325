#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Asks the application named $1 to quit. Prints nothing; an application that is not running, or
# that cannot be asked, is not an error. Only the browsers of the program's own table are quit
# this way: a name read from a disk is anyone's to take, so an application found there is asked
# through its processes' executables instead, never through this script.
#
# On macOS the application is told to quit through AppleScript (only when it is running, so that
# asking does not launch it).
#
# Elsewhere every process of this user whose process name is exactly $1 gets SIGTERM, the polite
# request to quit. The kernel keeps only the first 15 bytes of a process name, so a longer name is
# compared by those 15 bytes.

name=${1-}
[ -n "$name" ] || exit 0

if [ "$(uname -s)" = Darwin ]; then
    osascript -e 'on run argv' \
        -e 'if application (item 1 of argv) is running then tell application (item 1 of argv) to quit' \
        -e 'end run' "$name" >/dev/null 2>&1
    exit 0
fi

LC_ALL=C
export LC_ALL

short=$(printf '%s' "$name" | cut -b 1-15)
# pkill takes a regular expression: escape every character that has a meaning in one.
pattern=$(printf '%s' "$short" | sed 's/[][\\.*^$+?(){}|]/\\&/g')
pkill -x -u "$(id -u)" -- "$pattern" >/dev/null 2>&1
exit 0
