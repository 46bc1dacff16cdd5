#!/usr/bin/env python3
"""Writes corpus/: step sequences for PairingAdmissionFuzz.cpp, each a step byte and its
arguments (an address is two bytes: its kind and group, then its host). A partner pairing
through a crowd, a table that mistyped, a crowd of wrong codes filling the throttle's table, a
crowd filling every slot, and connections that leave before their turn. Run from this folder."""

import os
import struct

ARRIVE, REMOVE, TAKE, WRONG, PAIRED, BACKOFF, ADVANCE, CROWD = range(8)


def address(kind, host):
    return bytes([kind, host])


def advance(microseconds, long=False):
    return bytes([ADVANCE]) + struct.pack("<H", microseconds) + bytes([0 if long else 1])


crowd = b"".join(bytes([ARRIVE]) + address(3 + 4 * index, index) for index in range(40))
seeds = {
    "partner-through-crowd.bin": crowd + bytes([ARRIVE]) + address(0, 20)
    + bytes([TAKE]) * 25 + advance(60000) + bytes([TAKE]) * 30 + bytes([PAIRED]) + address(0, 20),
    "mistyped.bin": bytes([ARRIVE]) + address(1, 5) + bytes([TAKE, WRONG]) + address(1, 5)
    + bytes([BACKOFF]) + address(1, 5) + advance(300) + bytes([ARRIVE]) + address(1, 5)
    + bytes([TAKE, WRONG]) + address(1, 5) + advance(60000, True) + bytes([BACKOFF])
    + address(1, 5) + bytes([PAIRED]) + address(1, 5),
    "mapped-and-ipv6.bin": bytes([ARRIVE]) + address(2, 9) + bytes([ARRIVE]) + address(0, 9)
    + bytes([ARRIVE]) + address(1, 9) + bytes([WRONG]) + address(2, 9) + bytes([BACKOFF])
    + address(0, 10) + bytes([TAKE, TAKE, TAKE]),
    "full-throttle.bin": bytes([CROWD]) + struct.pack("<H", 1100) + bytes(1100)
    + bytes([WRONG]) + address(0, 1) + bytes([PAIRED]) + address(0, 1) + advance(60000, True)
    + bytes([CROWD]) + struct.pack("<H", 10) + bytes(10),
    "full-slots.bin": b"".join(bytes([ARRIVE]) + address((3 + 4 * index) % 256, index % 256)
                               for index in range(300))
    + b"".join(bytes([ARRIVE]) + address(0, index) for index in range(20)) + bytes([TAKE]) * 30,
    "leaving.bin": bytes([ARRIVE]) + address(0, 1) + bytes([ARRIVE]) + address(0, 1)
    + bytes([ARRIVE]) + address(4, 2) + bytes([REMOVE, 0, REMOVE, 1, TAKE, TAKE]),
}

os.makedirs("corpus", exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join("corpus", name), "wb") as stream:
        stream.write(data)
