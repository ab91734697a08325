#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Scans a small generated home with the built purgewell-cli and compares what the scan answers
# (its JSON, its exit status, what it wrote to standard error and to the scan log) with the
# expected files beside this script. The home is made at run time by tools/bench/make-home with a
# fixed seed: Chrome extension folders, CRX2 and CRX3 files named by External Extensions JSON
# files, .safariextz and .xpi archives, content patterns that match and that do not, a name item
# with a content condition, a content pattern that grep refuses, and content patterns whose result
# hangs on CRLF line ends, letter case outside ASCII, binary and hidden files and word starts;
# extension ids found in Chrome's profiles on the Mac, Chromium's and Firefox's on Linux (one
# with its content, one without), a hijacked home page and wildcard paths (launch agents, two of
# three with the content their item asks for).
#
# Paths inside the temporary home are written as "<home>" and the log's time stamps are dropped.
#
# usage: check_generated_home.sh PURGEWELL_CLI SOURCE_DIR
#        check_generated_home.sh --update PURGEWELL_CLI SOURCE_DIR   (rewrites the expected files)
set -uo pipefail

update=""
if [ "${1:-}" = "--update" ]; then
    update=1
    shift
fi
[ $# -eq 2 ] || { echo "usage: $0 [--update] PURGEWELL_CLI SOURCE_DIR" >&2; exit 2; }
cli=$1
source=$2
here=$source/tests/e2e
expected_json=$here/generated-home.json
expected_log=$here/generated-home.log

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The home's path as the scan prints it: no link on the way.
work=$(cd -P -- "$work" && pwd)

small_home=(--seed 14 --families 8 --items 32 --content-patterns 10 --chrome-folders 2 --crx 2
            --safari 2 --xpi 2 --js-mb 0.03 --planted-content 5 --planted-names 2
            --planted-paths 3 --planted-logins 1 --invalid-patterns 1 --edge-cases
            --ext-ids 12 --browser-urls 4 --globs 6)
if ! python3 "$source/tools/bench/make-home" "$work/out" "${small_home[@]}" >"$work/make-home.log" 2>&1; then
    cat "$work/make-home.log" >&2
    echo "FAIL: make-home" >&2
    exit 1
fi
home=$work/out/home

# Content patterns ignore case as the locale says; the expected files were made in this one.
export LC_ALL=C.UTF-8
status=0
timeout 120 "$cli" scan --offline --json --home "$home" --public-key "$work/out/qorv_pub.pem" \
    >"$work/stdout" 2>"$work/stderr" || status=$?

normalise() { # HOME KIND < INPUT: the scan's JSON or its log, with the home as a placeholder
    python3 -c '
import json, re, sys
home, kind = sys.argv[1], sys.argv[2]
text = sys.stdin.read().replace(home, "<home>")
if kind == "json":
    text = json.dumps(json.loads(text), indent=2, ensure_ascii=False) + "\n"
else:
    text = re.sub(r"(?m)^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d: ", "", text)
sys.stdout.write(text)
' "$1" "$2"
}
log="$home/Library/Application Support/net.purgewell.Purgewell/Purgewell_log.txt"
normalise "$home" json <"$work/stdout" >"$work/actual.json" || {
    echo "FAIL: the scan did not write JSON (exit status $status):" >&2
    cat "$work/stdout" "$work/stderr" >&2
    exit 1
}
normalise "$home" log <"$log" >"$work/actual.log" || { echo "FAIL: no scan log" >&2; exit 1; }

if [ -n "$update" ]; then
    cp "$work/actual.json" "$expected_json"
    cp "$work/actual.log" "$expected_log"
    echo "wrote $expected_json and $expected_log (exit status $status)"
    exit 0
fi

failures=0
# Adware was found: exit status 1.
if [ "$status" -ne 1 ]; then
    echo "FAIL: exit status $status, expected 1" >&2
    failures=$((failures + 1))
fi
if [ -s "$work/stderr" ]; then
    echo "FAIL: the scan wrote to standard error:" >&2
    cat "$work/stderr" >&2
    failures=$((failures + 1))
fi
diff -u "$expected_json" "$work/actual.json" || failures=$((failures + 1))
diff -u "$expected_log" "$work/actual.log" || failures=$((failures + 1))
[ "$failures" -eq 0 ] || exit 1
echo "the scan of the generated home is the expected one"
