#!/usr/bin/env python3
"""What the real-host tests read of a picture, through netpbm's pngtopnm.
  pixels.py share PNG R,G,B     the share of the pixels within 2 of the colour in each component
  pixels.py at PNG X Y          the colour of one pixel as R,G,B
  pixels.py size PNG            the picture's size as WxH"""
import subprocess, sys

def read(png):
    data = subprocess.run(["pngtopnm", png], check=True, capture_output=True).stdout
    fields, i = [], 0
    while len(fields) < 4:
        while data[i:i + 1].isspace():
            i += 1
        j = i
        while not data[j:j + 1].isspace():
            j += 1
        fields.append(data[i:j])
        i = j
    if fields[0] != b"P6" or fields[3] != b"255":
        sys.exit(f"{png}: not an 8-bit colour picture")
    return int(fields[1]), int(fields[2]), data[i + 1:]

def main():
    what, png = sys.argv[1], sys.argv[2]
    w, h, px = read(png)
    if what == "share":
        rgb = [int(c) for c in sys.argv[3].split(",")]
        near = sum(1 for o in range(0, w * h * 3, 3) if all(abs(px[o + k] - rgb[k]) <= 2 for k in range(3)))
        print(f"{near / (w * h):.4f}")
    elif what == "at":
        x, y = int(sys.argv[3]), int(sys.argv[4])
        if not (0 <= x < w and 0 <= y < h):
            sys.exit(f"{png}: ({x}, {y}) is outside its {w}x{h}")
        o = (y * w + x) * 3
        print(f"{px[o]},{px[o + 1]},{px[o + 2]}")
    elif what == "size":
        print(f"{w}x{h}")
    else:
        sys.exit(f"pixels.py: unknown question {what}")

main()
