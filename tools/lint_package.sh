#!/bin/sh
# Runs lintian on the Debian package: any error or warning fails; informational and pedantic notes are shown.
# Usage: lint_package.sh PACKAGES_DIR VERSION
set -eu
[ $# -eq 2 ] || { echo "usage: $0 PACKAGES_DIR VERSION" >&2; exit 2; }
deb="$1/quorvel_${2}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "no package $deb" >&2; exit 1; }
command -v lintian >/dev/null || { echo "lintian not found" >&2; exit 1; }

# No tag is kept on purpose, pedantic ones included; one that must be kept goes to --suppress-tags with its reason
# here.
lintian --fail-on error,warning --info --display-info --pedantic --no-tag-display-limit "$deb"
echo "OK: lintian finds no error or warning in $(basename "$deb")"
