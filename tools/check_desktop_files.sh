#!/bin/sh
# Validate Quorvel's freedesktop files: the .desktop entry and the AppStream
# metainfo. Usage: check_desktop_files.sh DIR
# Needs desktop-file-utils and appstream. Warnings count as failures.
set -u
[ $# -eq 1 ] || { echo "usage: $0 DIR" >&2; exit 2; }
dir=$1
desktop=$dir/example.quorvel.Quorvel.desktop
metainfo=$dir/example.quorvel.Quorvel.metainfo.xml
for tool in desktop-file-validate appstreamcli; do
    command -v "$tool" >/dev/null || { echo "$tool not found" >&2; exit 1; }
done
fail=0

# desktop-file-validate exits 0 on warnings, so its output is read too.
report=$(desktop-file-validate "$desktop" 2>&1) || fail=1
[ -n "$report" ] && echo "$report"
echo "$report" | grep -q -E ': (error|warning):' && fail=1

# Infos and pedantic notes are shown but do not fail; warnings and errors do.
appstreamcli validate --no-net --pedantic "$metainfo" || fail=1

# The metainfo must point at the desktop entry that ships beside it.
grep -qF "<launchable type=\"desktop-id\">$(basename "$desktop")</launchable>" "$metainfo" ||
    { echo "metainfo launchable does not name $(basename "$desktop")" >&2; fail=1; }

[ "$fail" -eq 0 ] && echo "OK: desktop entry and metainfo validate"
exit "$fail"
