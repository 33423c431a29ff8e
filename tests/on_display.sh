#!/usr/bin/env bash
# Runs a test program under xvfb-run, starting it again (up to three starts) only when it could not reach the
# new X server: connections to a freshly started Xvfb sometimes fail on a loaded machine.
# Usage: on_display.sh XVFB_RUN PROGRAM [ARGUMENTS...]
set -u
xvfb_run="$1"
shift
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for start in 1 2 3; do
    "$xvfb_run" -a "$@" >"$log" 2>&1
    status=$?
    cat "$log"
    if [ "$status" -eq 0 ] || ! grep -q "could not connect to display" "$log"; then
        exit "$status"
    fi
    echo "could not reach the X server (start $start)" >&2
done
exit "$status"
