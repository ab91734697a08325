#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Moves files and folders into the removal folder.
#
#   $1      the removal folder, ending in "/".
#   $2 ...  the native paths of the items, one an argument, so that a path may hold any character,
#           a line break included. No item moves nothing.
#
# Prints nothing when every item has been moved (an item that no longer exists counts as moved),
# else one line for each item that could not be moved:
#   Could not move "PATH": REASON
# A line holding "-128" means that the user dismissed the administrator authentication.
#
# Nothing in the removal folder is ever overwritten: an item whose name is taken there gets the
# first free name of "NAME 2", "NAME 3", ..., the number going before an extension
# ("Helper 2.plist", "Agent 2.app", ".hidden 2").
#
# Every item is first moved with the user's own rights. Only the items that the user has no right
# to move then get administrator rights, all in one request so that the user is asked once: this
# script runs again as root, with "--elevated" before its arguments, through pkexec (through the
# administrator privileges of AppleScript on macOS). pkexec ends with 126 when the user dismissed
# its prompt and with 127 when the rights were not granted.

LC_ALL=C
export LC_ALL

elevated=
if [ "${1-}" = --elevated ]; then
    elevated=yes
    shift
fi
dest=${1-}
[ $# -eq 0 ] || shift
nl='
'

case $0 in
/*) self=$0 ;;
*) self=$(pwd)/$0 ;;
esac
system=$(uname -s)

case $dest in
"")
    echo "No removal folder was given."
    exit 0
    ;;
*/) ;;
*) dest=$dest/ ;;
esac
if [ ! -d "$dest" ]; then
    printf 'The removal folder "%s" does not exist.\n' "$dest"
    exit 0
fi

failures=
add_failure() { # $1 item, $2 reason
    failures="$failures${failures:+$nl}Could not move \"$1\": $2"
}

exists() {
    [ -e "$1" ] || [ -L "$1" ]
}

# Moves $1 to the path $2 unless something is there already; a folder at $2 is never entered.
move() {
    if [ "$system" = Darwin ]; then
        mv -n -- "$1" "$2"
    else
        mv -n -T -- "$1" "$2"
    fi
}

# Whether the user's rights allow moving item $1 out of its folder $2. A folder that goes to
# another file system is copied and then deleted; asking first keeps a copy that the user could
# make but not delete out of the removal folder.
user_can_move() {
    [ -w "$2" ] && [ -x "$2" ] || return 1
    # In a sticky folder only the owner of the item or of the folder may move the item.
    if [ -k "$2" ] && [ ! -O "$1" ] && [ ! -O "$2" ]; then
        return 1
    fi
    # Moving a folder to another parent rewrites its "..", which needs the right to write to it.
    if [ -d "$1" ] && [ ! -L "$1" ] && [ ! -w "$1" ]; then
        return 1
    fi
    return 0
}

# Sets `candidate` to the name of try number $2 for name $1.
candidate_name() {
    if [ "$2" -eq 1 ]; then
        candidate=$1
        return
    fi
    stem=${1%.*}
    if [ "$stem" = "$1" ] || [ -z "$stem" ]; then
        candidate="$1 $2"
    else
        candidate="$stem $2.${1##*.}"
    fi
}

# Moves one item. Returns 0 when it was moved (or is gone), 1 when it could not be moved (the
# failure is recorded) and 2 when it needs administrator rights.
move_item() {
    item=$1
    while :; do
        case $item in
        ?*/) item=${item%/} ;;
        *) break ;;
        esac
    done
    case $item in
    /*) ;;
    *)
        add_failure "$1" "not a full path"
        return 1
        ;;
    esac
    exists "$item" || return 0
    base=${item##*/}
    parent=${item%/*}
    if [ -z "$base" ]; then
        add_failure "$1" "the root folder cannot be moved"
        return 1
    fi
    [ -n "$parent" ] || parent=/
    if [ -z "$elevated" ] && ! user_can_move "$item" "$parent"; then
        return 2
    fi
    try=1
    while :; do
        candidate_name "$base" "$try"
        target=$dest$candidate
        if exists "$target"; then
            try=$((try + 1))
            continue
        fi
        message=$(move "$item" "$target" 2>&1)
        exists "$item" || return 0
        case $message in
        *"Permission denied"* | *"Operation not permitted"*)
            [ -n "$elevated" ] || return 2
            ;;
        "" | *"not replacing"*)
            # Something took the name between the test and the move: try the next one.
            if exists "$target"; then
                try=$((try + 1))
                continue
            fi
            ;;
        esac
        # The system's own words come after the last ": " of mv's message.
        reason=${message##*: }
        add_failure "$item" "${reason:-the item stayed where it was}"
        return 1
    done
}

# $1 quoted for the shell, as one word whatever it holds (a trailing line break included).
quote() {
    quoted=$(printf '%sX' "$1" | sed "s/'/'\\\\''/g")
    printf "'%s'" "${quoted%X}"
}

# The items that need administrator rights, each quoted, so that they are handed on one an
# argument again.
admin_items=
for entry in "$@"; do
    move_item "$entry"
    if [ $? -eq 2 ]; then
        admin_items="$admin_items $(quote "$entry")"
    fi
done

# Records reason $1 for every item that needed administrator rights.
fail_admin_items() {
    reason=$1
    eval "set -- $admin_items"
    for entry in "$@"; do
        add_failure "$entry" "$reason"
    done
}

if [ -n "$admin_items" ]; then
    cancelled=no
    if [ "$system" = Darwin ]; then
        output=$(osascript -e 'on run argv' \
            -e 'do shell script "/bin/sh " & quoted form of (item 1 of argv) & " --elevated " & quoted form of (item 2 of argv) & (item 3 of argv) with administrator privileges without altering line endings' \
            -e 'end run' "$self" "$dest" "$admin_items" 2>&1)
        status=$?
        case $output in
        *-128*) [ "$status" -eq 0 ] || cancelled=yes ;;
        esac
    elif command -v pkexec >/dev/null 2>&1; then
        output=$(eval "pkexec /bin/sh \"\$self\" --elevated \"\$dest\" $admin_items" 2>&1)
        status=$?
        [ "$status" -ne 126 ] || cancelled=yes
    else
        output=
        status=127
        fail_admin_items "administrator rights are needed, and pkexec, which asks for them, is not installed"
        admin_items=
    fi
    if [ -z "$admin_items" ]; then
        :
    elif [ "$status" -eq 0 ]; then
        [ -z "$output" ] || failures="$failures${failures:+$nl}$output"
    elif [ "$cancelled" = yes ]; then
        fail_admin_items "the administrator authentication was cancelled (-128)"
    else
        first_line=${output%%"$nl"*}
        fail_admin_items "administrator rights were not granted${first_line:+ ($first_line)}"
    fi
fi

[ -z "$failures" ] || printf '%s\n' "$failures"
exit 0
