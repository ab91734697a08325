# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=sh disable=SC2034,SC2154
# Shared by GetLoginItems.sh and RemoveLoginItem.sh, which source it: where the XDG autostart
# entries of the home in use live, and the name under which each entry is shown as a login item.
#
# Expects $home, the home folder the application works on. Sets $autostart.

# The configuration folder: $XDG_CONFIG_HOME applies only when the home in use is the user's own.
config_dir=$home/.config
case ${XDG_CONFIG_HOME-} in
/*) if [ "$home" = "${HOME-}" ]; then config_dir=$XDG_CONFIG_HOME; fi ;;
esac
autostart=$config_dir/autostart

# Prints the Name= value of the [Desktop Entry] group of file $1 with its escapes undone (line
# breaks and tabs become blanks, so every name stays on one line). Fails for a Hidden=true entry.
entry_name() {
    awk '
        function unescape(s,    out, i, c) {
            out = ""
            for (i = 1; i <= length(s); i++) {
                c = substr(s, i, 1)
                if (c == "\\" && i < length(s)) {
                    i++
                    c = substr(s, i, 1)
                    if (c == "s" || c == "n" || c == "t" || c == "r") c = " "
                }
                out = out c
            }
            return out
        }
        { sub(/\r$/, "") }
        /^\[/ { group = $0; next }
        group != "[Desktop Entry]" { next }
        /^Name[ \t]*=/ && !seen {
            seen = 1
            name = $0
            sub(/^Name[ \t]*=[ \t]*/, "", name)
        }
        /^Hidden[ \t]*=/ {
            value = $0
            sub(/^Hidden[ \t]*=[ \t]*/, "", value)
            sub(/[ \t]+$/, "", value)
            hidden = (value == "true")
        }
        END {
            if (hidden) exit 1
            gsub(/[\t\n]/, " ", name)
            print unescape(name)
        }
    ' "$1"
}

# Prints the login-item name of entry file $1: its Name= value, else its file name less
# ".desktop"; always one line. Fails for a Hidden=true entry.
login_item_name() {
    _name=$(entry_name "$1") || return 1
    if [ -z "$_name" ]; then
        _name=${1##*/}
        _name=${_name%.desktop}
    fi
    printf '%s' "$_name" | tr '\n' ' '
}
