#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints the version of the operating system, for instance "10.9.5" on macOS or
# "Debian GNU/Linux 12 (bookworm)" elsewhere.
#
# Elsewhere the version comes from the os-release file (/etc/os-release, else
# /usr/lib/os-release): its PRETTY_NAME, else its NAME and VERSION_ID. The file is read, never
# run. Without one, the kernel's name and release stand in.

if [ "$(uname -s)" = Darwin ]; then
    exec osascript -e 'system version of (system info)'
fi

for file in /etc/os-release /usr/lib/os-release; do
    [ -r "$file" ] || continue
    version=$(awk '
        # A value may be quoted with double or single quotes; \" \$ \` \\ stand for the character.
        function value(s) {
            sub(/^[A-Z_]+=/, "", s)
            sub(/[ \t]+$/, "", s)
            if (s ~ /^".*"$/) {
                s = substr(s, 2, length(s) - 2)
                gsub(/\\\$/, "$", s); gsub(/\\`/, "`", s); gsub(/\\"/, "\"", s); gsub(/\\\\/, "\\", s)
            } else if (s ~ /^\047.*\047$/) {
                s = substr(s, 2, length(s) - 2)
            }
            return s
        }
        /^PRETTY_NAME=/ { pretty = value($0) }
        /^NAME=/ { name = value($0) }
        /^VERSION_ID=/ { id = value($0) }
        END {
            if (pretty != "") print pretty
            else if (name != "" && id != "") print name " " id
            else print name id
        }
    ' "$file")
    if [ -n "$version" ]; then
        printf '%s\n' "$version"
        exit 0
    fi
done
# No os-release file: the kernel's name and release are the best we can say.
uname -sr
