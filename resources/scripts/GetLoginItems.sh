#!/bin/sh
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

[ -d "$autostart" ] || exit 0

for entry in "$autostart"/*.desktop; do
    [ -f "$entry" ] || continue
    name=$(entry_name "$entry") || continue
    if [ -z "$name" ]; then
        name=${entry##*/}
        name=${name%.desktop}
    fi
    case $name in
    *'
'*) name=$(printf '%s' "$name" | tr '\n' ' ') ;;
    esac
    printf '%s\n' "$name"
done
exit 0
