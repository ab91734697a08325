#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Hands a message with subject $1 and body $2, addressed to the support address, to the user's
# mail program, which shows it for the user to send. Prints nothing; fails with the reason on
# standard error when no mail program could be asked.
#
# On macOS the message is made in Mail. Elsewhere it goes through xdg-email, which opens the
# desktop's mail program. A mail program that stays in the foreground until the user closes it
# is left running after two seconds: by then it has the message, and the application must not
# wait for the user to finish writing.
#
# Environment: PURGEWELL_SUPPORT_EMAIL, the address the message goes to.

subject=${1-}
body=${2-}
address=${PURGEWELL_SUPPORT_EMAIL-}

if [ -z "$address" ]; then
    echo "No support e-mail address is known." >&2
    exit 1
fi

if [ "$(uname -s)" = Darwin ]; then
    # Subject, body and address travel as arguments of the AppleScript, never as part of its text.
    exec osascript -e 'on run argv' \
        -e 'tell application "Mail"' \
        -e 'set theMessage to make new outgoing message with properties {subject:(item 1 of argv), content:(item 2 of argv), visible:true}' \
        -e 'tell theMessage to make new to recipient at end of to recipients with properties {address:(item 3 of argv)}' \
        -e 'activate' \
        -e 'end tell' \
        -e 'end run' "$subject" "$body" "$address" >/dev/null
fi

if ! command -v xdg-email >/dev/null 2>&1; then
    echo "xdg-email is not installed, so no mail program can be asked to send the message." >&2
    exit 1
fi

errors=$(mktemp) || exit 1
trap 'rm -f "$errors"' EXIT

xdg-email --utf8 --subject "$subject" --body "$body" "$address" </dev/null >/dev/null 2>"$errors" &
pid=$!
tenths=0
while kill -0 "$pid" 2>/dev/null; do
    [ "$tenths" -lt 20 ] || exit 0
    sleep 0.1
    tenths=$((tenths + 1))
done
wait "$pid"
status=$?
if [ "$status" -ne 0 ]; then
    if [ -s "$errors" ]; then
        cat "$errors" >&2
    else
        echo "xdg-email could not hand the message to a mail program (exit code $status)." >&2
    fi
fi
exit "$status"
