#!/bin/sh
# Compile Quorvel's Windows resource script with the MinGW resource compiler,
# read the result back, and check the manifest it embeds.
# Usage: check_windows_resources.sh RC_IN ICON_DIR OUT_DIR
# The manifest is taken from the folder of RC_IN. Needs binutils-mingw-w64-x86-64,
# cpp and python3.
set -eu
[ $# -eq 3 ] || { echo "usage: $0 RC_IN ICON_DIR OUT_DIR" >&2; exit 2; }
rc_in=$1 icon_dir=$2 out=$3
win_dir=$(dirname "$rc_in")
windres=${WINDRES:-x86_64-w64-mingw32-windres}
command -v "$windres" >/dev/null ||
    { echo "$windres not found (Debian package binutils-mingw-w64-x86-64)" >&2; exit 1; }
mkdir -p "$out"

# Fill the placeholders as configure_file does, with test values.
sed -e 's/@QUORVEL_MAKER_NAME@/Test Maker/' -e 's/@QUORVEL_MAKER_HOST@/www.maker.test/' \
    "$rc_in" > "$out/Quorvel.rc"
if grep -n '@[A-Z_]*@' "$out/Quorvel.rc"; then echo "placeholder left unfilled" >&2; exit 1; fi

# The script uses no Windows headers, so the host's cpp can preprocess it
# (the MinGW gcc that windres calls by default need not be installed).
"$windres" --preprocessor=cpp -I "$icon_dir" -I "$win_dir" \
    -i "$out/Quorvel.rc" -O res -o "$out/Quorvel.res"
"$windres" -J res -i "$out/Quorvel.res" -O coff -o "$out/Quorvel_rc.o"
"$windres" -J res -i "$out/Quorvel.res" -O rc -o "$out/Quorvel.decompiled.rc"

# What was compiled, read back: icon group, manifest, version info.
fail=0
while IFS= read -r want; do
    grep -qxF "$want" "$out/Quorvel.decompiled.rc" || { echo "missing from resources: $want" >&2; fail=1; }
done <<'EOF'
"IDI_ICON1" 14 /* RT_GROUP_ICON */ MOVEABLE DISCARDABLE
   0, 1, 9,	 /* Has 9 elements.  */
1 24 /* RT_MANIFEST */ MOVEABLE PURE DISCARDABLE
 FILEVERSION 1, 0, 0, 0
 PRODUCTVERSION 1, 0, 0, 0
    BLOCK "040904E4"
      VALUE "CompanyName", "Test Maker"
      VALUE "FileDescription", "Quorvel"
      VALUE "InternalName", "www.maker.test"
      VALUE "OriginalFilename", "Quorvel"
      VALUE "ProductName", "Quorvel"
    VALUE "Translation", 0x409, 1252
EOF
# Exactly five strings plus the translation: no other keys.
values=$(grep -c '^ *VALUE ' "$out/Quorvel.decompiled.rc")
[ "$values" -eq 6 ] || { echo "expected 6 VALUE lines, found $values" >&2; fail=1; }

python3 - "$win_dir/Quorvel.manifest" <<'EOF' || fail=1
import sys, xml.etree.ElementTree as ET
V1 = "{urn:schemas-microsoft-com:asm.v1}"
root = ET.parse(sys.argv[1]).getroot()  # raises if not well-formed
errors = []
if root.tag != V1 + "assembly":
    errors.append("root is not an asm.v1 <assembly>")
deps = [e.attrib for e in root.iter(V1 + "assemblyIdentity")
        if e.get("name") == "Microsoft.Windows.Common-Controls"]
want = {"type": "win32", "version": "6.0.0.0", "processorArchitecture": "*",
        "publicKeyToken": "6595b64144ccf1df", "language": "*"}
if len(deps) != 1 or any(deps[0].get(k) != v for k, v in want.items()):
    errors.append(f"common controls dependency is {deps}")
levels = [e.attrib for e in root.iter() if e.tag.endswith("}requestedExecutionLevel")]
if levels != [{"level": "asInvoker", "uiAccess": "false"}]:
    errors.append(f"requestedExecutionLevel is {levels}")
banned = {"dpiAware", "dpiAwareness", "compatibility", "supportedOS"}
errors += [f"unexpected <{e.tag}>" for e in root.iter() if e.tag.split("}")[-1] in banned]
for e in errors:
    print("manifest:", e, file=sys.stderr)
sys.exit(1 if errors else 0)
EOF

[ "$fail" -eq 0 ] && echo "OK: Windows resources compile and hold icon, manifest and version info"
exit "$fail"
