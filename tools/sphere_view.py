#!/usr/bin/env python3
"""Draws skies rendered by `nightdust render ... -o SKY.pfm` as globes: each texture wrapped around a
sphere (u once around, v from the north pole to the south pole) and seen from outside, side by side in
one PNG. For the docs' pictures only; nothing builds or tests with it. Plain Python, no packages.

    tools/sphere_view.py OUT.png LATITUDE LONGITUDE SKY.pfm [SKY.pfm ...]

LATITUDE and LONGITUDE (degrees) are the point of the sphere at the centre of each globe."""

import array
import math
import struct
import sys
import zlib

SIZE = 480  # each globe's diameter in pixels
SUPERSAMPLE = 3  # samples per pixel along each axis
GAP = 16


def read_pfm(path):
    with open(path, "rb") as f:
        kind = f.readline().strip()
        if kind != b"PF":
            raise SystemExit(f"{path}: not a colour PFM")
        width, height = map(int, f.readline().split())
        scale = float(f.readline())
        values = array.array("f")
        values.frombytes(f.read(width * height * 12))
    if (scale < 0) != (sys.byteorder == "little"):
        values.byteswap()
    return width, height, values  # rows from the bottom up


def globe(pfm, latitude, longitude):
    width, height, values = pfm
    lat0, lon0 = math.radians(latitude), math.radians(longitude)
    forward = (math.cos(lat0) * math.cos(lon0), math.cos(lat0) * math.sin(lon0), math.sin(lat0))
    east = (-math.sin(lon0), math.cos(lon0), 0.0)
    north = (-math.sin(lat0) * math.cos(lon0), -math.sin(lat0) * math.sin(lon0), math.cos(lat0))
    pixels = []
    for py in range(SIZE):
        row = []
        for px in range(SIZE):
            total = [0.0, 0.0, 0.0]
            for sy in range(SUPERSAMPLE):
                for sx in range(SUPERSAMPLE):
                    x = ((px + (sx + 0.5) / SUPERSAMPLE) / SIZE) * 2.0 - 1.0
                    y = 1.0 - ((py + (sy + 0.5) / SUPERSAMPLE) / SIZE) * 2.0
                    r2 = x * x + y * y
                    if r2 >= 1.0:
                        total = [t + 0.13 for t in total]  # a grey page around the globe
                        continue
                    z = math.sqrt(1.0 - r2)
                    d = [x * east[k] + y * north[k] + z * forward[k] for k in range(3)]
                    lat = math.asin(max(-1.0, min(1.0, d[2])))
                    lon = math.atan2(d[1], d[0])
                    u = (lon / (2.0 * math.pi)) % 1.0
                    v = 0.5 - lat / math.pi
                    tx = min(width - 1, int(u * width))
                    ty = min(height - 1, int(v * height))
                    base = ((height - 1 - ty) * width + tx) * 3
                    for k in range(3):
                        total[k] += values[base + k]
            n = SUPERSAMPLE * SUPERSAMPLE
            row.append(tuple(max(0, min(255, round(t / n * 255.0))) for t in total))
        pixels.append(row)
    return pixels


def write_png(path, rows):
    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\0" + bytes(c for pixel in row for c in pixel) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def main():
    if len(sys.argv) < 5:
        raise SystemExit(__doc__)
    out, latitude, longitude = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
    globes = [globe(read_pfm(path), latitude, longitude) for path in sys.argv[4:]]
    grey = (33, 33, 33)
    rows = []
    for y in range(SIZE):
        row = []
        for k, g in enumerate(globes):
            if k:
                row.extend([grey] * GAP)
            row.extend(g[y])
        rows.append(row)
    write_png(out, rows)


if __name__ == "__main__":
    main()
