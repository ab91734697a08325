#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints the names of the login items of the home in use, one per line (nothing when there are
# none).
#
# On macOS the login items are those of System Events, printed as osascript gives them.
#
# Elsewhere a login item is an XDG autostart entry: a ".desktop" file in the "autostart" folder of
# the home's configuration folder. The name shown is the entry's Name= value (the untranslated one),
# or the file name less ".desktop" when the entry has none. An entry marked Hidden=true counts as
# deleted (that is how a user switches off an entry of the system), so it is not listed.
#
# Environment: PURGEWELL_HOME, the home folder the application works on (default: $HOME).

LC_ALL=C
export LC_ALL

if [ "$(uname -s)" = Darwin ]; then
    exec osascript -e 'tell application "System Events" to get the name of every login item'
fi

home=${PURGEWELL_HOME:-$HOME}

case $0 in
*/*) scripts_dir=${0%/*} ;;
*) scripts_dir=. ;;
esac
# shellcheck source=LoginItemEntries.sh
. "$scripts_dir/LoginItemEntries.sh"

[ -d "$autostart" ] || exit 0

# Only regular files (or links to them) are read: a pipe or a device named like an entry is not.
# An entry is a few lines: one past 64 KiB (a sparse gigabyte, say) is passed over with a word on
# standard error, so that it cannot stall the listing of the others.
set --
for entry in "$autostart"/*.desktop; do
    [ -f "$entry" ] || continue
    if [ ! -r "$entry" ] || [ -n "$(find "$entry" -maxdepth 0 -size +64k 2>/dev/null)" ]; then
        echo "GetLoginItems: $entry is not read: it is not a readable entry of at most 64 KiB" >&2
        continue
    fi
    set -- "$@" "$entry"
done
[ $# -gt 0 ] || exit 0
login_item_names "$@"
exit 0
