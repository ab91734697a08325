# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=sh disable=SC2034,SC2154
# Sourced by GetLoginItems.sh: where the XDG autostart entries of the home in use live, and the
# name under which each entry is shown as a login item. The application reads them by the same
# rules when it removes a login item (platform/AutostartEntries).
#
# Expects $home, the home folder the application works on. Sets $autostart.

# The configuration folder: $XDG_CONFIG_HOME applies only when the home in use is the user's own.
config_dir=$home/.config
case ${XDG_CONFIG_HOME-} in
/*) if [ "$home" = "${HOME-}" ]; then config_dir=$XDG_CONFIG_HOME; fi ;;
esac
autostart=$config_dir/autostart

# Prints, for each entry file named as an argument, the name under which it is shown as a login
# item, one line each: the Name= value of its [Desktop Entry] group with its escapes undone (line
# breaks and tabs become blanks, so every name stays on one line), else its file name less
# ".desktop". A Hidden=true entry prints nothing, and makes the run fail when it is the only one.
# One awk reads every entry, so listing many entries starts no process per entry.
login_item_names() {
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
        function read_entry(file,    line, group, seen, name, hidden, value) {
            group = ""; seen = 0; name = ""; hidden = 0
            while ((getline line < file) > 0) {
                sub(/\r$/, "", line)
                if (line ~ /^\[/) { group = line; continue }
                if (group != "[Desktop Entry]") continue
                if (line ~ /^Name[ \t]*=/ && !seen) {
                    seen = 1
                    name = line
                    sub(/^Name[ \t]*=[ \t]*/, "", name)
                }
                if (line ~ /^Hidden[ \t]*=/) {
                    value = line
                    sub(/^Hidden[ \t]*=[ \t]*/, "", value)
                    sub(/[ \t]+$/, "", value)
                    hidden = (value == "true")
                }
            }
            close(file)
            if (hidden) return 0
            gsub(/[\t\n]/, " ", name)
            name = unescape(name)
            if (name == "") {
                name = file
                sub(/.*\//, "", name)
                sub(/\.desktop$/, "", name)
                gsub(/\n/, " ", name)
            }
            print name
            return 1
        }
        BEGIN {
            shown = 0
            for (i = 1; i < ARGC; i++) shown += read_entry(ARGV[i])
            exit (ARGC == 2 && shown == 0) ? 1 : 0
        }
    ' "$@"
}

# Prints the login-item name of entry file $1 (see login_item_names); fails for a Hidden=true
# entry.
login_item_name() {
    login_item_names "$1"
}
