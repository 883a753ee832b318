#!/usr/bin/env python3
"""Checks a window capture (xwd format): its size, and where the game's
picture lies. Usage: xwd_check.py FILE WIDTH HEIGHT BAR
BAR "top": dark bars above and below the picture (a window taller than 16:9),
"none": the picture fills the window from top to bottom."""
import struct
import sys


def read_xwd(path):
    data = open(path, "rb").read()
    h = struct.unpack(">25I", data[:100])
    header_size, width, height = h[0], h[4], h[5]
    byte_order, bpp, bytes_per_line, ncolors = h[7], h[11], h[12], h[19]
    masks = h[14], h[15], h[16]
    pixels = data[header_size + ncolors * 12:]
    if bpp != 32:
        sys.exit(f"unexpected {bpp} bits per pixel")
    fmt = "<I" if byte_order == 0 else ">I"

    def pixel(x, y):
        (v,) = struct.unpack_from(fmt, pixels, y * bytes_per_line + x * 4)
        out = []
        for m in masks:
            shift = (m & -m).bit_length() - 1
            out.append((v & m) >> shift)
        return out

    return width, height, pixel


def brightness(pixel, y, width):
    # The mean brightness of a row, sampled.
    xs = range(0, width, max(1, width // 64))
    return sum(sum(pixel(x, y)) / 3 for x in xs) / len(xs)


def main():
    path, w, h, bar = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    width, height, pixel = read_xwd(path)
    if (width, height) != (w, h):
        sys.exit(f"{path}: {width}x{height}, expected {w}x{h}")
    picture_h = round(w * 640 / 1136)
    top = (h - picture_h) // 2
    middle = brightness(pixel, h // 2, width)
    if middle < 12:
        sys.exit(f"{path}: the middle of the window is dark ({middle:.1f})")
    if bar == "top":
        for y in (2, top - 3, h - top + 3, h - 3):
            b = brightness(pixel, y, width)
            if b > 8:
                sys.exit(f"{path}: row {y} should be a dark bar, brightness {b:.1f}")
        for y in (top + 3, h - top - 4):
            if brightness(pixel, y, width) < 5:
                sys.exit(f"{path}: row {y} should show the picture")
    else:
        for y in (2, h - 3):
            if brightness(pixel, y, width) < 5:
                sys.exit(f"{path}: row {y} should show the picture")
    print(f"{path}: {width}x{height} ok")


main()
