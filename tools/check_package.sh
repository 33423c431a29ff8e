#!/bin/sh
# Checks the Debian package's contents: the layout of an install for everyone, its control fields, stripped
# binaries, permissions, and no path of the build machine in any file.
# Usage: check_package.sh PACKAGES_DIR VERSION CATALOGUE BUILD_DIR SOURCE_DIR
set -eu
[ $# -eq 5 ] || { echo "usage: $0 PACKAGES_DIR VERSION CATALOGUE BUILD_DIR SOURCE_DIR" >&2; exit 2; }
packages=$1 version=$2 catalogue=$3 build=$4 source=$5
deb="$packages/quorvel_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "no package $deb" >&2; exit 1; }
fail() { echo "$*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# dpkg-deb -c: mode owner/group size date time path [-> target]
dpkg-deb -c "$deb" >"$work/listing"
awk '{ print $6 }' "$work/listing" >"$work/paths"

# Everything under /usr, owned by root; folders and data readable by all; only the program executable.
grep -v '^\./usr/' "$work/paths" | grep -vx '\./' && fail "files outside /usr"
awk '$2 != "root/root"' "$work/listing" | grep . && fail "files not owned by root"
awk '$1 ~ /^d/ && $1 != "drwxr-xr-x"' "$work/listing" | grep . && fail "folders with unusual permissions"
awk '$1 ~ /^-/ && $1 != "-rw-r--r--" && $6 != "./usr/lib/quorvel/Quorvel"' "$work/listing" | grep . &&
    fail "files with unusual permissions"
grep -q '^-rwxr-xr-x root/root .* \./usr/lib/quorvel/Quorvel$' "$work/listing" ||
    fail "the program is not an executable at /usr/lib/quorvel/Quorvel"

# The private program folder, reached through the one command in /usr/bin.
[ "$(grep '^\./usr/bin/.' "$work/paths")" = "./usr/bin/quorvel" ] || fail "/usr/bin holds more than the link"
grep -q '^lrwxrwxrwx root/root .* \./usr/bin/quorvel -> \.\./lib/quorvel/Quorvel$' "$work/listing" ||
    fail "/usr/bin/quorvel is not the relative link ../lib/quorvel/Quorvel"
for file in usr/share/applications/example.quorvel.Quorvel.desktop \
    usr/share/metainfo/example.quorvel.Quorvel.metainfo.xml usr/share/icons/hicolor/48x48/apps/quorvel.png \
    usr/share/icons/hicolor/scalable/apps/quorvel.svg usr/share/doc/quorvel/copyright \
    usr/share/doc/quorvel/changelog.gz usr/share/man/man1/quorvel.1.gz; do
    grep -qx "\./$file" "$work/paths" || fail "missing from the package: /$file"
done
grep -q '浏览记录' "$work/paths" && fail "the package ships a reading record"

# A page for every catalogue row (row 0, never listed, has its page too), and nothing else in the program folder.
rows=$(grep -c '=' "$catalogue")
pages=$(grep -c '^\./usr/lib/quorvel/txt/chapter[0-9]*\.html$' "$work/paths")
[ "$pages" -eq "$rows" ] || fail "the package has $pages story pages for $rows catalogue rows"
grep '^\./usr/lib/quorvel/.' "$work/paths" |
    grep -v -e '^\./usr/lib/quorvel/Quorvel$' -e '^\./usr/lib/quorvel/txt/$' \
        -e '^\./usr/lib/quorvel/txt/chapter[0-9]*\.html$' && fail "unexpected files in the program folder"

# Control fields: dependencies found by dpkg-shlibdeps, the font as a recommendation.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quorvel ] || fail "package name: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "version: $(field Version)"
[ -n "$(field Section)" ] && [ -n "$(field Homepage)" ] && [ -n "$(field Maintainer)" ] ||
    fail "section, homepage or maintainer missing"
for library in libc6 libqt6core6 libqt6widgets6 libqt6webenginewidgets6; do
    field Depends | grep -q "\\b$library\\b" || fail "Depends lacks $library: $(field Depends)"
done
field Recommends | grep -q '\bfonts-noto-cjk\b' || fail "Recommends lacks fonts-noto-cjk"
[ "$(field Description | wc -l)" -ge 3 ] || fail "no extended description"

# Stripped, and free of the build machine's paths, the compressed documents included.
dpkg-deb -x "$deb" "$work/root"
file "$work/root/usr/lib/quorvel/Quorvel" | grep -q ', stripped' || fail "the program is not stripped"
for path in "$(cd "$build" && pwd -P)" "$(cd "$source" && pwd -P)"; do
    grep -rlF "$path" "$work/root" && fail "build paths ($path) in the files above"
    find "$work/root" -name '*.gz' -exec sh -c 'gzip -dc "$1" | grep -qF "$2" && echo "$1"' sh {} "$path" \; |
        grep . && fail "build paths ($path) in the compressed files above"
done
echo "OK: $(basename "$deb"): $pages story pages, layout, fields, permissions and stripped binary as expected"
