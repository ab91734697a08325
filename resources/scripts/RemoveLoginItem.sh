#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Removes the login item named $1 from the home in use. Prints nothing on success, else a text
# saying why the item could not be removed. Names are compared without regard to case.
#
# On macOS the item is deleted through System Events.
#
# Elsewhere a login item is an XDG autostart entry of the home, named as GetLoginItems.sh names it
# (the entry's Name= value, else the file name less ".desktop"); every entry of that name is moved
# into the removal folder "Purgewell Removals" of the home's Trash, where the user can put it back
# (through RemoveFiles.sh, so a name already there gets a new one and nothing is overwritten).
# Entries marked Hidden=true are already switched off and are left alone.
#
# Environment: PURGEWELL_HOME, the home folder the application works on (default: $HOME).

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

home=${PURGEWELL_HOME:-$HOME}
case $0 in
*/*) scripts_dir=${0%/*} ;;
*) scripts_dir=. ;;
esac
# shellcheck source=LoginItemEntries.sh
. "$scripts_dir/LoginItemEntries.sh"

lower() {
    printf '%s' "$1" | tr '\n[:upper:]' ' [:lower:]'
}

removals="$home/.Trash/Purgewell Removals/"

wanted=$(lower "$target")
found=0
failures=
if [ -n "$target" ] && [ -d "$autostart" ]; then
    for entry in "$autostart"/*.desktop; do
        [ -f "$entry" ] || continue
        name=$(login_item_name "$entry") || continue
        [ "$(lower "$name")" = "$wanted" ] || continue
        found=1
        if ! message=$( { [ -d "$home/.Trash" ] || mkdir -m 700 -- "$home/.Trash"; } 2>&1 &&
            mkdir -p -- "$removals" 2>&1 &&
            /bin/sh "$scripts_dir/RemoveFiles.sh" "$removals" "$entry" 2>&1) ||
            [ -n "$message" ]; then
            failures="$failures${failures:+
}Could not remove the login item \"$target\" (${entry##*/}): ${message##*: }"
        fi
    done
fi

if [ -n "$failures" ]; then
    printf '%s\n' "$failures"
elif [ "$found" = 0 ]; then
    printf 'There is no login item named "%s".\n' "$target"
fi
exit 0
