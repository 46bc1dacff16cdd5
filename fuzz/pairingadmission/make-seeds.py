#!/usr/bin/env python3
"""Writes corpus/: step sequences for PairingAdmissionFuzz.cpp, each a step byte and its
arguments (an address is two bytes: its kind and group, then its host); a last byte of 0xF0 or
more gives the run the host's own places. A partner pairing
through a crowd, a table that mistyped and comes back, guessers in the partner's own /24, a crowd
filling every place, and connections that leave before their turn. Run from this folder."""

import os
import struct

ARRIVE, LEAVE, TAKE, PAIRED, ADVANCE, CROWD = range(6)


def address(kind, host):
    return bytes([kind, host])


def advance(microseconds, long=False):
    return bytes([ADVANCE]) + struct.pack("<H", microseconds) + bytes([0 if long else 1])


def crowd(shape, count):
    return bytes([CROWD, shape, count - 1])


rotating = b"".join(bytes([ARRIVE]) + address(3 + 4 * index, index) for index in range(40))
seeds = {
    "partner-through-crowd.bin": rotating + bytes([ARRIVE]) + address(0, 20)
    + bytes([TAKE]) * 25 + advance(60000) + bytes([TAKE]) * 30 + bytes([PAIRED]) + address(0, 20),
    "mistyped.bin": bytes([ARRIVE]) + address(1, 5) + bytes([TAKE]) + advance(300)
    + bytes([ARRIVE]) + address(1, 5) + bytes([TAKE]) + advance(60000, True) + bytes([TAKE])
    + bytes([PAIRED]) + address(1, 5) + bytes([ARRIVE]) + address(1, 5),
    "own-slash-24.bin": b"".join(crowd(1, 20) + advance(5000) for _ in range(3))
    + bytes([ARRIVE]) + address(0, 250) + crowd(1, 20) + bytes([TAKE]) * 40,
    "mapped-and-ipv6.bin": bytes([ARRIVE]) + address(2, 9) + bytes([ARRIVE]) + address(0, 9)
    + bytes([ARRIVE]) + address(1, 9) + bytes([TAKE, TAKE, TAKE]),
    "full-places.bin": b"".join(crowd(2 * index, 32) for index in range(9))
    + b"".join(bytes([ARRIVE]) + address(0, index) for index in range(20))
    + advance(60000, True) + bytes([TAKE]) * 60 + bytes([0xF5]),
    "leaving.bin": bytes([ARRIVE]) + address(0, 1) + bytes([ARRIVE]) + address(0, 1)
    + bytes([ARRIVE]) + address(4, 2) + bytes([LEAVE, 0, LEAVE, 1, TAKE, TAKE]),
}

os.makedirs("corpus", exist_ok=True)
for name in os.listdir("corpus"):
    os.remove(os.path.join("corpus", name))
for name, data in seeds.items():
    with open(os.path.join("corpus", name), "wb") as stream:
        stream.write(data)
