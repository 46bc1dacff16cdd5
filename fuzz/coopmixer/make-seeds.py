#!/usr/bin/env python3
"""Writes corpus/: step sequences for CoopMixerFuzz.cpp, each a step byte and its arguments:
voice as a capture codes it at each accepted rate, from speakers ahead, aside and behind walls,
one placed by a partner's state packet, mixed in renders of a device buffer and more, with the
clock moving on and speakers let go. Run from this folder."""

import math
import os
import struct

INGEST, RENDER, RELEASE, ADVANCE, ALONE = range(5)
RATES = [8000, 11025, 12000, 14700, 16000, 22050]


def voice(rate_index, count, speaker, listener=(80, 84, 115), place=(90, 84, 70), walls=0):
    # A tone as a capture codes it; positions as bytes below 160 (metres x 2.5, offset by 80).
    samples = bytes(int(40 + 30 * math.sin(i / 3.0)) for i in range(count))
    return (bytes([INGEST, rate_index]) + struct.pack("<H", count) + bytes([0]) + samples
            + bytes([speaker]) + bytes(listener) + bytes([1]) + bytes([0]) + bytes(place)
            + bytes([walls]))


def state_packet_voice(count, speaker):
    # Placed where a partner's state packet says: the packet as the manager sends it.
    samples = bytes(int(40 + 30 * math.sin(i / 5.0)) for i in range(count))
    state = struct.pack("<II", 0x54574350, 7) + struct.pack("<fff", 3.0, 1.7, -12.0) + bytes(28)
    return (bytes([INGEST, 4]) + struct.pack("<H", count) + bytes([0]) + samples
            + bytes([speaker]) + bytes([80, 84, 115]) + bytes([1]) + bytes([1])
            + struct.pack("<H", len(state)) + state + bytes([1]))


def render(frames):
    return bytes([RENDER]) + struct.pack("<H", frames)


seeds = {
    "one-speaker.bin": voice(4, 1024, 0) + render(512) + render(512) + render(2048),
    "every-rate.bin": b"".join(voice(index, 400, index) for index in range(6)) + render(4095),
    "walls-and-release.bin": voice(3, 900, 1, walls=1) + voice(0, 600, 2) + render(1000)
    + bytes([RELEASE]) + struct.pack("<H", 0b10) + bytes([ADVANCE, 250]) + voice(4, 1024, 1)
    + render(3000),
    "state-packet.bin": state_packet_voice(800, 3) + render(2000),
    "alone.bin": bytes([ALONE, 4]) + struct.pack("<H", 300) + bytes([0]) + bytes(i % 256 for i in range(300))
    + bytes([80, 84, 115, 84, 80, 80, 0, 90, 84, 70, 2]) + struct.pack("<H", 48000),
}

os.makedirs("corpus", exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join("corpus", name), "wb") as stream:
        stream.write(data)
