#!/usr/bin/env python3
"""Check that an .ico holds exactly Quorvel's nine (size, bit depth) images.

Usage: check_ico.py FILE.  Prints each entry; exits non-zero on any mismatch
between the directory and an entry's own header, or on a wrong set of images.
"""
import struct
import sys

EXPECTED = {(16, 8), (16, 32), (24, 8), (24, 32), (32, 8), (32, 32),
            (48, 8), (48, 32), (128, 32)}


def check(path):
    data = open(path, "rb").read()
    errors = []
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    if (reserved, kind) != (0, 1):
        return [f"not an icon file (reserved={reserved}, type={kind})"]
    found = []
    for i in range(count):
        w, h, colours, _, planes, bpp, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        w, h = w or 256, h or 256
        found.append((w, bpp))
        where = f"entry {i} ({w}x{h}, {bpp} bpp)"
        print(f"{where}: {size} bytes at offset {offset}")
        if w != h:
            errors.append(f"{where}: not square")
        if offset + size > len(data) or offset < 6 + 16 * count:
            errors.append(f"{where}: data lies outside the file")
            continue
        blob = data[offset:offset + size]
        if blob[:8] == b"\x89PNG\r\n\x1a\n":
            pw, ph, pdepth, pctype = struct.unpack_from(">IIBB", blob, 16)
            if (pw, ph) != (w, h) or pdepth * {6: 4, 2: 3}.get(pctype, 0) != bpp:
                errors.append(f"{where}: PNG header says {pw}x{ph}")
            continue
        hsize, dw, dh, dplanes, dbpp, comp = struct.unpack_from("<IiiHHI", blob, 0)
        used = struct.unpack_from("<I", blob, 32)[0]
        # A DIB's height covers the colour image and the AND mask stacked.
        palette = 4 * (used or (1 << dbpp)) if dbpp <= 8 else 0
        expect = hsize + palette + (w * dbpp + 31) // 32 * 4 * h + (w + 31) // 32 * 4 * h
        if (hsize, dw, dh, dplanes, dbpp, comp) != (40, w, 2 * h, 1, bpp, 0):
            errors.append(f"{where}: DIB header says {dw}x{dh}, {dbpp} bpp, "
                          f"planes {dplanes}, compression {comp}, header {hsize}")
        elif size != expect:
            errors.append(f"{where}: {size} bytes but its header implies {expect}")
        if planes not in (0, 1) or colours not in (0, 1 << bpp if bpp < 8 else 0):
            errors.append(f"{where}: planes {planes}, colour count {colours}")
    if sorted(found) != sorted(EXPECTED):  # also catches duplicates
        errors.append(f"images {sorted(found)} differ from {sorted(EXPECTED)}")
    return errors


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: check_ico.py FILE")
    problems = check(sys.argv[1])
    for p in problems:
        print("error:", p)
    print("FAIL" if problems else "OK: nine images as expected")
    sys.exit(1 if problems else 0)
