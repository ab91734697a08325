#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a temporary prefix and checks it as a distribution would: the layout,
# the desktop entry and AppStream metadata through their validators, the man pages, the bash
# completion, and the installed programs run from there on a copy of the demo home.
#
# usage: check_install.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$1
source=$2

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/usr"
if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
    cat "$work/install.log" >&2
    echo "FAIL: cmake --install" >&2
    exit 1
fi

# --- Layout --------------------------------------------------------------------------------
bundle="$prefix/lib/purgewell/Purgewell.app/Contents"
for program in purgewell:Purgewell purgewell-cli:purgewell-cli; do
    link="$prefix/bin/${program%%:*}"
    target="$bundle/MacOS/${program#*:}"
    [ -L "$link" ] || fail "$link is not a symbolic link"
    [ "$(readlink -f "$link")" = "$(readlink -f "$target")" ] || fail "$link does not lead to $target"
    # Relative, so that an unpacked or moved installation still holds together.
    case $(readlink "$link") in /*) fail "$link is an absolute link" ;; esac
    [ -x "$target" ] || fail "$target is not an executable"
done
for resource in signatures.xml signatures.sha1 qorv_pub.pem icon256.png \
                "Purgewell documentation.pdf" scripts/GetLoginItems.sh scripts/RemoveFiles.sh; do
    [ -f "$bundle/Resources/$resource" ] || fail "Resources/$resource is missing"
done
desktop="$prefix/share/applications/net.purgewell.Purgewell.desktop"
metainfo="$prefix/share/metainfo/net.purgewell.Purgewell.metainfo.xml"
for size in 16 22 24 32 48 64 128 256 512; do
    icon="$prefix/share/icons/hicolor/${size}x${size}/apps/net.purgewell.Purgewell.png"
    file -b "$icon" 2>/dev/null | grep -q "^PNG image data, $size x $size," \
        || fail "no $size by $size icon at $icon"
done
completion="$prefix/share/bash-completion/completions/purgewell-cli"
[ -f "$completion" ] || fail "the bash completion is missing"
for doc in copyright changelog.gz; do
    [ -f "$prefix/share/doc/purgewell/$doc" ] || fail "share/doc/purgewell/$doc is missing"
done

# --- Desktop entry and AppStream metadata ---------------------------------------------------
desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
appstreamcli validate --no-net --no-color "$metainfo" >"$work/appstream.log" 2>&1 \
    || { cat "$work/appstream.log" >&2; fail "appstreamcli validate $metainfo"; }
exec_command=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[ -x "$prefix/bin/$exec_command" ] || fail "the desktop entry starts \"$exec_command\", not installed in bin"
icon_name=$(sed -n 's/^Icon=//p' "$desktop")
[ -f "$prefix/share/icons/hicolor/256x256/apps/$icon_name.png" ] \
    || fail "the desktop entry's icon \"$icon_name\" is not installed"

# --- The installed programs -----------------------------------------------------------------
cli="$prefix/bin/purgewell-cli"
version_line=$("$cli" --version) || fail "purgewell-cli --version failed"
[[ $version_line =~ ^purgewell-cli\ ([0-9.]+)\ \(build\ [0-9]+\)$ ]] \
    || fail "purgewell-cli --version printed \"$version_line\""
version=${BASH_REMATCH[1]:-none}
grep -q "<release version=\"$version\" date=\"[0-9-]*\"" "$metainfo" \
    || fail "the AppStream release list has no release $version"
app_version=$("$prefix/bin/purgewell" --version) || fail "purgewell --version failed"
[ "$app_version" = "Purgewell ${version_line#purgewell-cli }" ] \
    || fail "purgewell --version printed \"$app_version\""

# The installed tool scans as the build tree's does: the same findings, from its own Resources.
cp -a "$source/examples/demo-home" "$work/installed-home"
cp -a "$source/examples/demo-home" "$work/built-home"
"$cli" scan --home "$work/installed-home" --offline >"$work/installed.txt" 2>"$work/installed.err"
status=$?
[ "$status" -eq 1 ] || { cat "$work/installed.err" >&2; fail "the installed scan of the demo home ended with $status, not 1 (adware found)"; }
"$build/Purgewell.app/Contents/MacOS/purgewell-cli" scan --home "$work/built-home" --offline \
    >"$work/built.txt" 2>/dev/null
sed -i "s|$work/installed-home|HOME|g" "$work/installed.txt"
sed -i "s|$work/built-home|HOME|g" "$work/built.txt"
grep -q "Login item named: " "$work/installed.txt" || fail "the installed scan found no login item"
diff -u "$work/built.txt" "$work/installed.txt" >&2 || fail "the installed scan differs from the built one"

# --- Man pages ------------------------------------------------------------------------------
if grep -q '^SCDOC_PROGRAM:FILEPATH=.*scdoc$' "$build/CMakeCache.txt"; then
    for page in purgewell purgewell-cli; do
        manpage="$prefix/share/man/man1/$page.1.gz"
        if [ ! -f "$manpage" ]; then
            fail "the man page $page(1) is missing"
            continue
        fi
        warnings=$(MANWIDTH=80 man --warnings -l "$manpage" 2>&1 >"$work/$page.txt")
        [ -z "$warnings" ] || fail "man reports for $page(1): $warnings"
        grep -q "^EXIT STATUS" "$work/$page.txt" || fail "$page(1) has no EXIT STATUS section"
    done
else
    echo "scdoc was not found by the build: man pages not checked"
fi

# --- Bash completion ------------------------------------------------------------------------
if [ -f /usr/share/bash-completion/bash_completion ]; then
    # Each case: the words of the command line (the last one is being completed), then the
    # completions expected, sorted.
    while IFS='|' read -r line expected; do
        got=$(bash --norc --noprofile -c '
            source /usr/share/bash-completion/bash_completion
            source "$1"
            read -ra COMP_WORDS <<<"$2"
            [[ $2 == *" " ]] && COMP_WORDS+=("")
            COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
            COMP_LINE=$2
            COMP_POINT=${#COMP_LINE}
            _purgewell_cli purgewell-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
            printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "
        ' bash "$completion" "$line")
        [ "${got% }" = "$expected" ] || fail "completing \"$line\": got \"${got% }\", expected \"$expected\""
    done <<'CASES'
purgewell-cli |--help --version browsers check-update report restore scan update verify watch
purgewell-cli browsers --json --|--home --system-root
purgewell-cli sc|scan
purgewell-cli scan --|--home --json --offline --public-key --remove --system-root --yes
purgewell-cli scan --remove --offline --|--home --json --public-key --system-root --yes
purgewell-cli update --|--home --public-key
purgewell-cli verify --|--public-key
purgewell-cli restore --|--forget --home --json --list --system-root --yes
CASES
else
    echo "bash-completion is not installed: the completion is not checked"
fi

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) of the installation failed" >&2
    exit 1
fi
echo "The installation in $prefix passed every check"
