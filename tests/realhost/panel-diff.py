#!/usr/bin/env python3
"""Compares two pictures of one panel, pixel by pixel, outside the masked boxes.

usage: panel-diff.py STAND_IN.png REAL.png --scale S [--mask X,Y,W,H]... \
           [--tolerance T] [--max-fraction F] [--diff OUT.ppm]

Boxes are in panel pixels (multiplied by S). The pictures are compared over the
rows and columns both have. A pixel differs when one of its red, green and blue
channels differs by more than T (0-255). Prints one line,
  compared N px, D beyond T (P %), largest channel difference M
and exits 0 when D / N is at most F, 1 when it is above, 2 on bad input. --diff
writes a picture (binary PPM) of the differing pixels in white.
Only the standard library: PNG is decoded here (8-bit grey, grey+alpha, RGB, RGBA
or palette; not interlaced)."""
import argparse
import struct
import sys
import zlib


class BadPicture(Exception):
    pass


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read_png(path):
    """Returns (width, height, rows), each row a list of (r, g, b) tuples."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        raise BadPicture(f"cannot read {path}: {e.strerror}")
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise BadPicture(f"{path} is not a PNG file")
    pos, idat, palette = 8, [], None
    width = height = depth = colour = interlace = None
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body) - 2, 3)]
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
    if width is None:
        raise BadPicture(f"{path} has no IHDR chunk")
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace != 0:
        raise BadPicture(f"{path}: only 8-bit, non-interlaced PNG is read here (depth {depth}, colour type {colour}, interlace {interlace})")
    if colour == 3 and not palette:
        raise BadPicture(f"{path} has a palette colour type but no palette")
    try:
        raw = zlib.decompress(b"".join(idat))
    except zlib.error as e:
        raise BadPicture(f"{path}: broken image data ({e})")
    stride = width * channels
    if len(raw) < height * (stride + 1):
        raise BadPicture(f"{path}: image data is short")
    rows, prev = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + ((a + b) >> 1)) & 255
            elif kind == 4:
                line[i] = (line[i] + paeth(a, b, c)) & 255
            elif kind != 0:
                raise BadPicture(f"{path}: unknown row filter {kind}")
        prev = line
        if colour == 3:
            rows.append([palette[v] if v < len(palette) else (0, 0, 0) for v in line])
        elif channels <= 2:
            rows.append([(v, v, v) for v in line[::channels]])
        else:
            rows.append(list(zip(line[0::channels], line[1::channels], line[2::channels])))
    return width, height, rows


def parse_box(text):
    parts = text.split(",")
    if len(parts) != 4:
        raise argparse.ArgumentTypeError(f"a mask is X,Y,W,H, not \"{text}\"")
    try:
        return tuple(float(p) for p in parts)
    except ValueError:
        raise argparse.ArgumentTypeError(f"a mask is four numbers X,Y,W,H, not \"{text}\"")


def main():
    parser = argparse.ArgumentParser(description="Compares two pictures of one panel outside masked boxes.")
    parser.add_argument("stand_in")
    parser.add_argument("real")
    parser.add_argument("--scale", type=float, required=True)
    parser.add_argument("--mask", type=parse_box, action="append", default=[])
    parser.add_argument("--tolerance", type=int, default=0)
    parser.add_argument("--max-fraction", type=float, default=1.0)
    parser.add_argument("--diff")
    args = parser.parse_args()
    try:
        w1, h1, a = read_png(args.stand_in)
        w2, h2, b = read_png(args.real)
    except BadPicture as e:
        print(f"panel-diff: {e}")
        return 2
    w, h = min(w1, w2), min(h1, h2)
    masked = [[False] * w for _ in range(h)]
    for x, y, bw, bh in args.mask:
        x0, y0 = max(0, int(x * args.scale)), max(0, int(y * args.scale))
        x1, y1 = min(w, int(-(-(x + bw) * args.scale // 1))), min(h, int(-(-(y + bh) * args.scale // 1)))
        for yy in range(y0, y1):
            masked[yy][x0:x1] = [True] * max(0, x1 - x0)
    compared = beyond = largest = 0
    diff = bytearray(w * h * 3)
    for y in range(h):
        ra, rb, mrow = a[y], b[y], masked[y]
        for x in range(w):
            if mrow[x]:
                continue
            pa, pb = ra[x], rb[x]
            d = max(abs(pa[0] - pb[0]), abs(pa[1] - pb[1]), abs(pa[2] - pb[2]))
            compared += 1
            largest = max(largest, d)
            if d > args.tolerance:
                beyond += 1
                diff[(y * w + x) * 3:(y * w + x) * 3 + 3] = b"\xff\xff\xff"
    if args.diff:
        with open(args.diff, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (w, h) + bytes(diff))
    fraction = beyond / compared if compared else 0.0
    print(f"compared {compared} px, {beyond} beyond {args.tolerance} ({100 * fraction:.2f} %), largest channel difference {largest}")
    return 0 if fraction <= args.max_fraction else 1


if __name__ == "__main__":
    sys.exit(main())
