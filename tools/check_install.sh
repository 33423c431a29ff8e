#!/bin/sh
# Installs a build into an empty prefix and checks that the folder it yields is complete and runs: started with a
# reading record, the installed reader shows the recorded story.
# Usage: check_install.sh BUILD_DIR PREFIX
set -eu
[ $# -eq 2 ] || { echo "usage: $0 BUILD_DIR PREFIX" >&2; exit 2; }
build=$1 prefix=$2
rm -rf "$prefix"
mkdir -p "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

for file in bin/Quorvel bin/txt/chapter1964.html bin/txt/chapter2879.html \
    share/applications/example.quorvel.Quorvel.desktop share/metainfo/example.quorvel.Quorvel.metainfo.xml \
    share/icons/hicolor/48x48/apps/quorvel.png share/icons/hicolor/scalable/apps/quorvel.svg; do
    [ -e "$prefix/$file" ] || { echo "missing from the install: $file" >&2; exit 1; }
done

printf 0 > "$prefix/bin/浏览记录.txt"
port=$((20000 + $$ % 20000))
QTWEBENGINE_REMOTE_DEBUGGING="127.0.0.1:$port" "$prefix/bin/Quorvel" >/dev/null 2>&1 &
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
        if any(url.endswith("/bin/txt/chapter1964.html") for url in urls):
            print("OK: the installed reader shows", urls)
            sys.exit(0)
    except OSError:
        pass
    time.sleep(0.5)
print("the installed reader did not show the recorded story", file=sys.stderr)
sys.exit(1)
PY
kill -0 "$pid" || { echo "the installed reader exited early" >&2; exit 1; }
[ "$(cat "$prefix/bin/浏览记录.txt")" = 0 ] || { echo "starting changed the reading record" >&2; exit 1; }
