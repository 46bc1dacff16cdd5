#!/usr/bin/env python3
"""Writes corpus/: skies as a user would set them, in the layout SkyScalingFuzz.cpp reads
(the target's and the picture's sides as little-endian 16-bit values less one, then the RGBA
pixels). Targets are as wide as the sky texture or as high. Run from this folder."""

import math
import os
import random
import struct


def header(target, picture):
    return struct.pack(
        "<HHHH", target[0] - 1, target[1] - 1, picture[0] - 1, picture[1] - 1)


def horizon(width, height, sun=(0.32, 0.28), alpha=lambda u, v: 255):
    pixels = bytearray()
    for row in range(height):
        v = row / max(height - 1, 1)
        for column in range(width):
            u = column / max(width - 1, 1)
            glow = 4.2 * math.exp(-(6 * math.hypot(u - sun[0], v - sun[1])) ** 2)
            colour = (0.45 * (1 - v) + 0.22 + 0.5 * glow, 0.48 * (1 - v) + 0.30 + 0.4 * glow,
                      0.42 * v + 0.32 + 0.2 * glow)
            pixels += bytes(min(255, int(channel * 200)) for channel in colour)
            pixels.append(alpha(u, v))
    return bytes(pixels)


def noise(width, height, seed):
    generator = random.Random(seed)
    return bytes(generator.randrange(256) if index % 4 != 3 else 255
                 for index in range(width * height * 4))


seeds = {
    "sky-gradient-64x32-to-sky-width.bin": header((1024, 16), (64, 32)) + horizon(64, 32),
    "sky-gradient-48x24-shrunk.bin": header((16, 8), (48, 24)) + horizon(48, 24),
    "sky-fading-edges-40x20-stretched.bin": header((97, 33), (40, 20)) + horizon(
        40, 20, (0.7, 0.2), lambda u, v: int(255 * min(1, 4 * min(u, 1 - u, v, 1 - v)))),
    "photo-noise-30x20-same-size.bin": header((30, 20), (30, 20)) + noise(30, 20, 7),
    "one-pixel-to-sky-width.bin": header((1024, 1), (1, 1)) + bytes([200, 120, 40, 255]),
    "tall-strip-1x512-to-sky-height.bin": header((16, 512), (1, 512)) + horizon(1, 512),
}

os.makedirs("corpus", exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join("corpus", name), "wb") as stream:
        stream.write(data)
