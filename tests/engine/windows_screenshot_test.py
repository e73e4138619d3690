#!/usr/bin/env python3
"""engine.exe in a window under Wine: a run of a few frames ends by itself with its report, and
its screenshot is a PNG of the window's size, decoded here with Python's own zlib, that shows
the grey background, the red pistons (red, not blue: the Windows Imaging Component's bytes are
blue first) and the white info line.

Usage: windows_screenshot_test.py OUTDIR TEXTURE COMMAND...  (COMMAND runs engine.exe)
"""
import os
import struct
import subprocess
import sys
import zlib


def Paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def DecodeRgb(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, chunks = 8, {}
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        chunks.setdefault(kind, []).append(data[pos + 8:pos + 8 + length])
        pos += 12 + length
    width, height, depth, colour = struct.unpack(">IIBB", chunks[b"IHDR"][0][:10])
    assert (depth, colour) == (8, 2), f"not 8-bit RGB: depth {depth}, colour type {colour}"
    raw = zlib.decompress(b"".join(chunks[b"IDAT"]))
    stride, rows, prev = width * 3, [], bytearray(width * 3)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 3] if i >= 3 else 0
            b, c = prev[i], prev[i - 3] if i >= 3 else 0
            line[i] = (line[i] + (0, a, b, (a + b) // 2, Paeth(a, b, c))[kind]) & 255
        rows.append(line)
        prev = line
    return width, height, rows


def main():
    outdir, texture, command = sys.argv[1], sys.argv[2], sys.argv[3:]
    os.makedirs(outdir, exist_ok=True)
    shot = os.path.join(outdir, "window.png")
    if os.path.exists(shot):
        os.remove(shot)
    run = subprocess.run(command + ["--frames", "3", "--texture", texture, "--screenshot", shot],
                         capture_output=True, text=True, timeout=240)
    failures = []
    if run.returncode != 0:
        failures.append(f"status {run.returncode}: {run.stderr}")
    if not run.stdout.startswith("3 frames in "):
        failures.append(f"no report line: {run.stdout!r}")
    if not failures:
        width, height, rows = DecodeRgb(shot)
        if (width, height) != (800, 500):
            failures.append(f"a {width}x{height} picture, not 800x500")
        pixels = [tuple(r[x:x + 3]) for r in rows for x in range(0, len(r), 3)]
        grey = sum(1 for p in pixels if max(p) - min(p) <= 2 and 70 <= p[0] <= 80)
        red = sum(1 for r, g, b in pixels if r > g + 40 and r > b + 40)
        blue = sum(1 for r, g, b in pixels if b > r + 40 and b > g + 40)
        # The info line: white at the lower left, rows 10 to 23 from the bottom.
        white = sum(1 for r in rows[height - 24:height - 8] for x in range(0, 240 * 3, 3)
                    if r[x:x + 3] == b"\xff\xff\xff")
        if grey < len(pixels) // 2:
            failures.append(f"{grey} background pixels of {len(pixels)}")
        if red < 1000 or red < blue:
            failures.append(f"{red} red pixels, {blue} blue ones")
        if white < 100:
            failures.append(f"{white} white pixels in the info line")
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
