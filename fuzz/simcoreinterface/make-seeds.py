#!/usr/bin/env python3
"""Writes corpus/: call scripts of a host playing the arena through its C interface, in the
layout SimCoreInterfaceFuzz.cpp reads (an operation byte with the handle in its high nibble,
then the operation's values; a float is one of the usual values by its index, or 0xFF and its
four bytes). Run from this folder."""

import os
import struct

CREATE, DESTROY, STEP, STEP_REPEATEDLY, INTERACT, FIRE, NULL_HANDLE = range(7)
# Indices into the usual floats.
SIXTIETH, TWENTIETH, ZERO, ONE, MINUS_ONE, HALF = range(6)


def value(number):
    return bytes([0xFF]) + struct.pack("<f", number)


def usual(index):
    return bytes([index])


def step(dt, forward, strafe, yaw, times=1, handle=0):
    floats = b"".join(f if isinstance(f, bytes) else value(f) for f in (dt, forward, strafe, yaw))
    if times == 1:
        return bytes([handle << 4 | STEP]) + floats
    return bytes([handle << 4 | STEP_REPEATEDLY, times - 1]) + floats


def call(operation, handle=0):
    return bytes([handle << 4 | operation])


def fire(shotgun, handle=0):
    return call(FIRE, handle) + struct.pack("<i", 1 if shotgun else 0)


# Walk to the core (20 steps of 0.05 s forward), pick it up, turn towards the substation and
# carry it there, deliver, then shoot at the horde.
deliver = (step(usual(TWENTIETH), usual(ONE), usual(ZERO), usual(ZERO), 20) + call(INTERACT)
           + step(usual(TWENTIETH), usual(ZERO), usual(ZERO), value(-0.35))
           + step(usual(TWENTIETH), usual(ONE), usual(ZERO), usual(ZERO), 64)
           + step(usual(TWENTIETH), usual(ONE), usual(ZERO), usual(ZERO), 64)
           + step(usual(TWENTIETH), usual(ONE), usual(ZERO), usual(ZERO), 40) + call(INTERACT)
           + fire(True) + fire(False) + fire(True))

seeds = {
    "deliver-the-core.bin": deliver,
    "cab-alarm-and-lobby.bin": (
        step(usual(TWENTIETH), usual(ONE), value(-0.3), usual(ZERO), 64) + fire(True)
        + step(usual(SIXTIETH), usual(ONE), value(-0.5), usual(ZERO), 64)
        + step(usual(TWENTIETH), usual(ONE), value(-0.6), usual(ZERO), 64)
        + step(usual(TWENTIETH), value(0.4), value(0.9), usual(ZERO), 64)),
    "two-hosts-and-a-null-handle.bin": (
        call(CREATE, 1) + step(usual(SIXTIETH), usual(HALF), usual(ZERO), value(0.01), 30, 1)
        + call(NULL_HANDLE) + usual(SIXTIETH) + fire(False, 1) + call(DESTROY, 1)
        + call(CREATE, 1) + call(INTERACT, 1)
        + step(usual(SIXTIETH), usual(MINUS_ONE), usual(ONE), usual(ZERO), 10)),
}

os.makedirs("corpus", exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join("corpus", name), "wb") as stream:
        stream.write(data)
