#!/usr/bin/env python3
"""Packs PNG images into one multi-size ICO file (PNG-compressed entries, as Windows Vista and
later read them).

Usage: make_ico.py <output.ico> <image.png>...
"""

import pathlib
import struct
import sys

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_size(data, name):
    if data[:8] != PNG_SIGNATURE or data[12:16] != b"IHDR":
        raise ValueError(f"{name} is not a PNG file")
    width, height = struct.unpack(">II", data[16:24])
    if not (1 <= width <= 256 and 1 <= height <= 256):
        raise ValueError(f"{name}: an ICO entry is at most 256 pixels wide and high")
    return width, height


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    output = pathlib.Path(argv[1])
    images = [(name, pathlib.Path(name).read_bytes()) for name in argv[2:]]
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    directory = b""
    for name, data in images:
        width, height = png_size(data, name)
        # 256 is written as 0; no palette, one plane, 32 bits per pixel.
        directory += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    partial = output.with_name(output.name + ".part")
    partial.write_bytes(header + directory + b"".join(data for _, data in images))
    partial.replace(output)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
