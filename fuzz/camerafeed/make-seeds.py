#!/usr/bin/python3
"""Writes corpus/: frame sequences in the layout CameraFeedFuzz.cpp reads, cut from real
pictures: the astronaut portrait and the coffee cup of the scikit-image data (Debian package
python3-skimage), shrunk to the target's largest frames or smaller, in BGR with and without row
padding. Needs Pillow (python3-pil). Run from this folder."""

import os
import struct

from PIL import Image

DATA = "/usr/lib/python3/dist-packages/skimage/data"

MODES = {"cutout": 0, "blur": 1, "full": 2}


def settings(mode, mirrored=True):
    return bytes([MODES[mode] + (0 if mirrored else 3)])


def mask(kind, width=1, height=1, pattern=(255,)):
    return bytes([kind, width - 1, height - 1, len(pattern) - 1]) + bytes(pattern)


def frame(picture, size, padding=0, layout=0):
    width, height = size
    rgb = picture.convert("RGB").resize(size, Image.LANCZOS).tobytes()
    rows = bytearray()
    for row in range(height):
        line = rgb[row * width * 3:(row + 1) * width * 3]
        for column in range(width):
            red, green, blue = line[column * 3:column * 3 + 3]
            rows += bytes([blue, green, red])
        if row + 1 < height:
            rows += bytes(padding)
    if len(rows) > 0xFFFF:
        raise SystemExit(f"a {width}x{height} frame does not fit one input")
    return (struct.pack("<HHBB", width - 1, height - 1, padding, layout)
            + struct.pack("<H", len(rows)) + bytes(rows))


def real_segmenter():
    return bytes([1])


def scripted_segmenter():
    return bytes([0])


portrait = Image.open(os.path.join(DATA, "astronaut.png"))
coffee = Image.open(os.path.join(DATA, "coffee.png"))

# The target takes frames of at most 512 pixels, too few for the face detector to find her
# face: the real segmenter's seeds reach its search and its refusal, in a close-up of her head
# and shoulders.
close_up = portrait.crop((126, 40, 326, 220))
head = portrait.crop((146, 60, 306, 210))

seeds = {
    # The real segmenter, then a frame of another size.
    "portrait-24x20-real-segmenter-then-smaller.bin":
        real_segmenter()
        + settings("cutout") + mask(0) + frame(close_up, (24, 20))
        + settings("blur") + mask(0) + frame(close_up, (16, 12)),
    "portrait-22x20-real-segmenter-unmirrored-full.bin":
        real_segmenter()
        + settings("cutout", mirrored=False) + mask(0) + frame(head, (22, 20))
        + settings("full", mirrored=False) + mask(0) + frame(head, (20, 18))
        + settings("blur") + mask(0) + frame(head, (20, 18), 8),
    # Rows padded to a multiple of 64 bytes, as drivers align them.
    "portrait-40x30-padded-rows-masks.bin":
        scripted_segmenter()
        + settings("cutout") + mask(1, 8, 6, (0, 255, 255, 0)) + frame(portrait, (40, 30), 16)
        + settings("blur") + mask(1, 1, 1, (128,)) + frame(portrait, (40, 30), 16)
        + settings("cutout", mirrored=False) + mask(2, 4, 4) + frame(portrait, (40, 30), 16),
    "coffee-uniform-mask-then-none-larger.bin":
        scripted_segmenter()
        + settings("cutout") + mask(1, 3, 2, (200,)) + frame(coffee, (24, 16))
        + settings("cutout") + mask(0) + frame(coffee, (48, 32)),
    "coffee-32x24-broken-mask-first.bin":
        scripted_segmenter()
        + settings("cutout") + mask(3) + frame(coffee, (32, 24))
        + settings("full") + mask(0) + frame(coffee, (32, 24), 5),
    # A format the capture did not convert, and a frame cut one byte short: both dropped.
    "coffee-unconverted-and-short-frames.bin":
        scripted_segmenter()
        + settings("blur") + mask(1) + frame(coffee, (32, 24), 0, 0x03)
        + settings("blur") + mask(1) + frame(coffee, (32, 24), 0, 0x0c)
        + settings("blur") + mask(1) + frame(coffee, (32, 24)),
}

os.makedirs("corpus", exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join("corpus", name), "wb") as stream:
        stream.write(data)
