#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints the cron tasks of the root user: "None" when root has no crontab, and a plain sentence
# when they cannot be read. Reading them never asks for a password, so a system report never
# stops at an authentication prompt; a user who is not root sees them only where the system lets
# everybody read root's crontab.

LC_ALL=C
export LC_ALL

if [ "$(id -u)" = 0 ] && command -v crontab >/dev/null 2>&1; then
    if tasks=$(crontab -l -u root 2>&1); then
        if [ -n "$tasks" ]; then printf '%s\n' "$tasks"; else echo None; fi
        exit 0
    fi
    case $tasks in
    *"no crontab"*) echo None ;;
    *) printf 'The cron tasks of root could not be read: %s\n' "${tasks#crontab: }" ;;
    esac
    exit 0
fi

# Where the cron daemons keep root's crontab: Debian, Red Hat, macOS.
for file in /var/spool/cron/crontabs/root /var/spool/cron/root /usr/lib/cron/tabs/root; do
    if [ -r "$file" ] && [ -f "$file" ]; then
        tasks=$(cat -- "$file")
        if [ -n "$tasks" ]; then printf '%s\n' "$tasks"; else echo None; fi
        exit 0
    fi
done

if [ "$(id -u)" = 0 ]; then
    echo None
else
    echo "The cron tasks of root can only be read by root."
fi
exit 0
