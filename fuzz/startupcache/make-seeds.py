#!/usr/bin/env python3
"""Writes corpus/: inputs for StartupCacheFuzz.cpp, an options byte (bit 0: read under another
key), the size limit, the contents, then the damage: a kind (0 none, 1 cut, 2 a byte flipped,
3 bytes put in, 4 other bytes in its place), an offset and a text. The contents begin as a
driver's pipeline cache does (its header: length, version, vendor and device, the cache UUID).
Run from this folder."""

import os
import struct

HEADER = struct.pack("<IIII", 32, 1, 0x10005, 0) + bytes(range(16))
CACHE = HEADER + bytes((index * 37) % 256 for index in range(600))


def text(data):
    return struct.pack("<H", len(data)) + data


def seed(contents, kind=0, offset=0, other=b"", options=0, limit=8192, flip=0x10):
    return (bytes([options]) + struct.pack("<H", limit) + text(contents) + bytes([kind])
            + struct.pack("<H", offset) + text(other) + bytes([flip]))


seeds = {
    "as-written.bin": seed(CACHE),
    "header-only.bin": seed(HEADER),
    "cut-in-contents.bin": seed(CACHE, 1, 200),
    "cut-in-header.bin": seed(CACHE, 1, 40),
    "flipped-length.bin": seed(CACHE, 2, 16 + 32),
    "flipped-contents.bin": seed(CACHE, 2, 300),
    "lengthened.bin": seed(CACHE, 3, 700, b"more"),
    "other-key.bin": seed(CACHE, options=3),
    "over-limit.bin": seed(CACHE, limit=100),
    "other-file.bin": seed(CACHE, 4, 0, b"Vollary cache 1\n" + bytes(100)),
}

os.makedirs("corpus", exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join("corpus", name), "wb") as stream:
        stream.write(data)
