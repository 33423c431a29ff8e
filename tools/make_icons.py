#!/usr/bin/env python3
"""Render resources/icons/quorvel.svg into the Windows .ico and the hicolor PNGs.

Needs only python3 and `rsvg-convert` (Debian: librsvg2-bin). Everything after
rendering is done here, with struct and zlib, so the output bytes depend only on
the rendered pixels: running it twice gives identical files.
"""
import os
import shutil
import struct
import subprocess
import sys
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ICONS = os.path.join(ROOT, "resources", "icons")
SVG = os.path.join(ICONS, "quorvel.svg")
HICOLOR_SIZES = (16, 24, 32, 48, 64, 128, 256)
# (size, bits per pixel) of each .ico entry, in directory order.
ICO_ENTRIES = [(16, 8), (16, 32), (24, 8), (24, 32), (32, 8), (32, 32),
               (48, 8), (48, 32), (128, 32)]


def render(size):
    """Rasterise the SVG at size x size; return a list of rows of (r, g, b, a)."""
    png = subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), SVG],
                         check=True, stdout=subprocess.PIPE).stdout
    return decode_png(png)


def decode_png(data):
    """Decode an 8-bit, non-interlaced RGB or RGBA PNG (what rsvg-convert writes)."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, hdr = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            hdr = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    width, height, depth, ctype, _, _, interlace = hdr
    assert depth == 8 and ctype in (2, 6) and interlace == 0, "unsupported PNG"
    bpp = 4 if ctype == 6 else 3
    raw, stride = zlib.decompress(idat), width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        ftype = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):  # undo the per-row filter (types 1-4; 0 is none)
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if ftype == 1:
                line[i] = (line[i] + a) & 255
            elif ftype == 2:
                line[i] = (line[i] + b) & 255
            elif ftype == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif ftype == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        prev = line
        px = [tuple(line[x * bpp:x * bpp + bpp]) for x in range(width)]
        rows.append([p if bpp == 4 else p + (255,) for p in px])
    return rows


def encode_png(rows):
    """Write an RGBA PNG with no metadata chunks, so bytes depend on pixels only."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + \
            struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in rows)
    ihdr = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def median_cut(colours, count):
    """Reduce a {rgb: weight} histogram to at most `count` representative colours."""
    boxes = [list(colours.items())]
    while len(boxes) < count:
        # Split the box with the widest channel range (ties: the heavier one).
        def spread(box):
            return max(max(c[0][ch] for c in box) - min(c[0][ch] for c in box)
                       for ch in range(3))
        splittable = [b for b in boxes if len(b) > 1]
        if not splittable:
            break
        box = max(splittable, key=lambda b: (spread(b), sum(w for _, w in b)))
        ch = max(range(3), key=lambda k: max(c[0][k] for c in box) - min(c[0][k] for c in box))
        box.sort(key=lambda c: (c[0][ch], c[0]))
        total, run, cut = sum(w for _, w in box), 0, 1
        for i, (_, w) in enumerate(box[:-1]):
            run += w
            cut = i + 1
            if run * 2 >= total:
                break
        boxes.remove(box)
        boxes += [box[:cut], box[cut:]]
    palette = []
    for box in boxes:
        total = sum(w for _, w in box)
        palette.append(tuple((sum(c[ch] * w for c, w in box) + total // 2) // total
                             for ch in range(3)))
    return sorted(set(palette))


def and_mask(rows, opaque):
    """1-bpp AND mask, bottom-up, rows padded to 32 bits; 1 = transparent."""
    size = len(rows)
    stride = (size + 31) // 32 * 4
    out = b""
    for row in reversed(rows):
        bits = bytearray(stride)
        for x, p in enumerate(row):
            if not opaque(p):
                bits[x // 8] |= 0x80 >> (x % 8)
        out += bytes(bits)
    return out


def dib(rows, bpp):
    """Icon image as a BITMAPINFOHEADER DIB (height doubled for the mask)."""
    size = len(rows)
    if bpp == 32:
        body = b"".join(bytes((p[2], p[1], p[0], p[3])) for row in reversed(rows) for p in row)
        mask = and_mask(rows, lambda p: p[3] > 0)
        palette = b""
    else:
        # 8 bpp has no alpha: pixels at least half opaque are kept, the rest masked.
        opaque = lambda p: p[3] >= 128
        hist = {}
        for row in rows:
            for p in row:
                if opaque(p):
                    hist[p[:3]] = hist.get(p[:3], 0) + 1
        # Index 0 stays black, so masked pixels draw nothing over the desktop.
        colours = [(0, 0, 0)] + median_cut(hist, 255)
        nearest = {}
        for rgb in hist:
            nearest[rgb] = min(range(len(colours)), key=lambda i: sum(
                (a - b) ** 2 for a, b in zip(colours[i], rgb)))
        colours += [(0, 0, 0)] * (256 - len(colours))
        palette = b"".join(bytes((b, g, r, 0)) for r, g, b in colours)
        body = bytes(nearest[p[:3]] if opaque(p) else 0 for row in reversed(rows) for p in row)
        mask = and_mask(rows, opaque)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bpp, 0,
                         len(body) + len(mask), 0, 0, 0, 0)
    return header + palette + body + mask


def write_ico(path, images):
    """ICONDIR + ICONDIRENTRY list + image data, all little-endian."""
    offset = 6 + 16 * len(images)
    head, data = struct.pack("<HHH", 0, 1, len(images)), b""
    for size, bpp, blob in images:
        dim = 0 if size >= 256 else size
        head += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, bpp, len(blob), offset + len(data))
        data += blob
    write(path, head + data)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    if shutil.which("rsvg-convert") is None:
        sys.exit("rsvg-convert not found (Debian package librsvg2-bin)")
    renders = {}
    for size in sorted(set(HICOLOR_SIZES) | {s for s, _ in ICO_ENTRIES}):
        renders[size] = render(size)
    for size in HICOLOR_SIZES:
        write(os.path.join(ICONS, "hicolor", f"{size}x{size}", "apps", "quorvel.png"),
              encode_png(renders[size]))
    scalable = os.path.join(ICONS, "hicolor", "scalable", "apps", "quorvel.svg")
    with open(SVG, "rb") as f:
        write(scalable, f.read())
    write_ico(os.path.join(ICONS, "quorvel.ico"),
              [(s, b, dib(renders[s], b)) for s, b in ICO_ENTRIES])
    print("wrote quorvel.ico and hicolor icons under", os.path.relpath(ICONS, os.getcwd()))


if __name__ == "__main__":
    main()
