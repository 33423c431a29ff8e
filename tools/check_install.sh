#!/bin/sh
# Installs a build into an empty prefix and checks the layout of an install for everyone and that it runs: started
# through the bin/quorvel link with a reading record in its program folder, the installed reader shows the
# recorded story.
# Usage: check_install.sh BUILD_DIR PREFIX
set -eu
[ $# -eq 2 ] || { echo "usage: $0 BUILD_DIR PREFIX" >&2; exit 2; }
build=$1 prefix=$2
rm -rf "$prefix"
mkdir -p "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

for file in lib/quorvel/Quorvel lib/quorvel/txt/chapter1964.html lib/quorvel/txt/chapter2879.html \
    share/applications/example.quorvel.Quorvel.desktop share/metainfo/example.quorvel.Quorvel.metainfo.xml \
    share/icons/hicolor/48x48/apps/quorvel.png share/icons/hicolor/scalable/apps/quorvel.svg \
    share/doc/quorvel/copyright share/man/man1/quorvel.1.gz; do
    [ -e "$prefix/$file" ] || { echo "missing from the install: $file" >&2; exit 1; }
done
[ "$(ls -A "$prefix/bin")" = quorvel ] || { echo "bin/ holds more than quorvel: $(ls -A "$prefix/bin")" >&2; exit 1; }
[ "$(readlink "$prefix/bin/quorvel")" = ../lib/quorvel/Quorvel ] ||
    { echo "bin/quorvel is not a link to ../lib/quorvel/Quorvel" >&2; exit 1; }
grep -qx 'Exec=quorvel' "$prefix/share/applications/example.quorvel.Quorvel.desktop" ||
    { echo "the desktop entry does not start quorvel" >&2; exit 1; }

# The prefix is writable here, so the program folder keeps the record.
record="$prefix/lib/quorvel/浏览记录.txt"
printf 0 > "$record"
port=$((20000 + $$ % 20000))
QTWEBENGINE_REMOTE_DEBUGGING="127.0.0.1:$port" "$prefix/bin/quorvel" >/dev/null 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT

# The engine's own inspection endpoint tells which page the pane shows.
python3 - "$port" <<'PY'
import json, sys, time, urllib.request
deadline = time.time() + 30
while time.time() < deadline:
    try:
        pages = json.load(urllib.request.urlopen(f"http://127.0.0.1:{sys.argv[1]}/json/list", timeout=2))
        urls = [page.get("url", "") for page in pages]
        if any(url.endswith("/lib/quorvel/txt/chapter1964.html") for url in urls):
            print("OK: the installed reader, started through bin/quorvel, shows", urls)
            sys.exit(0)
    except OSError:
        pass
    time.sleep(0.5)
print("the installed reader did not show the recorded story", file=sys.stderr)
sys.exit(1)
PY
kill -0 "$pid" || { echo "the installed reader exited early" >&2; exit 1; }
[ "$(cat "$record")" = 0 ] || { echo "starting changed the reading record" >&2; exit 1; }
