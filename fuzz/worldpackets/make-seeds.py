#!/usr/bin/env python3
"""Writes corpus/: operation scripts of whole turns as two shared tables play them, in the
byte layout WorldPacketsFuzz.cpp reads. Run from this folder."""

import os
import struct

(MATCH_RESET, GAME_ACTION, WIRE_TEXT, FRAME, TAP, MODE_CHANGE, CAMERA_PRESET,
 REFEREE_HOSTILE, REFEREE_SHARE, REFEREE_WIRE, REFEREE_LOCAL, REFEREE_COMPUTER,
 REFEREE_RESET) = range(13)
SIXTIETH, HUNDRED_FORTY_FOURTH, THIRTIETH, HALF_SECOND = 0, 1, 2, 3


def raw(value, signed=True):
    """An integer taken whole: the choice byte that skips the edges, then eight bytes."""
    return bytes([0xFF]) + struct.pack("<q" if signed else "<Q", value)


def match_reset(seed, mode, realm):
    return bytes([MATCH_RESET]) + raw(seed, False) + raw(mode) + raw(realm)


def partner_action(turn, action, rng_state):
    # Seat choice 0: the seat to move, as an honest partner sends it.
    return bytes([GAME_ACTION]) + raw(turn) + bytes([0, action]) + raw(rng_state, False)


def frames(count, kind=SIXTIETH):
    return bytes([FRAME, kind]) * count


def tap(action):
    return bytes([TAP, action])


def wire(text):
    data = text.encode()
    return bytes([WIRE_TEXT]) + struct.pack("<H", len(data)) + data


def referee_action(turn_offset, action, own_state=True):
    """A partner's action near the next turn number, from this table's state or another."""
    return (bytes([REFEREE_HOSTILE, 1, 1, 1, 0, turn_offset, action, 0 if own_state else 200])
            + (b"" if own_state else raw(963, False)))


def referee_share(seat, throw, fill):
    return bytes([REFEREE_SHARE, seat, throw, fill])


def referee_local(action):
    return bytes([REFEREE_LOCAL, action])


def referee_wire(text):
    data = text.encode()
    return bytes([REFEREE_WIRE]) + struct.pack("<H", len(data)) + data


def start(mode, seed):
    return raw(mode) + raw(seed, False)


seeds = {
    "backgammon-turns.bin": start(0, 0x5EED0001)
    + tap(0) + frames(8, HALF_SECOND) + tap(1) + tap(2)
    + partner_action(1, 0, 0x9E3779B97F4A7C15) + frames(8, HALF_SECOND)
    + partner_action(1, 1, 0x2545F4914F6CDD1D) + partner_action(1, 3, 0x1234567890ABCDEF)
    + tap(4) + tap(0) + frames(120, HUNDRED_FORTY_FOURTH) + tap(1),
    "royal-ur-turns.bin": start(1, 0xABCDEF)
    + tap(0) + frames(30, THIRTIETH) + tap(1)
    + partner_action(1, 0, 0xC0FFEE1234) + frames(30, THIRTIETH)
    + partner_action(1, 2, 0xDEADBEEF5678) + tap(0) + frames(16, HALF_SECOND) + tap(3),
    "kalah-turns.bin": start(2, 0x4B414C4148)
    + tap(3) + partner_action(1, 2, 0x7777) + tap(0) + partner_action(2, 6, 0x8888)
    + tap(1) + frames(4),
    "match-reset-then-actions.bin": start(0, 1)
    + match_reset(11400714819323198485, 2, 1) + tap(0)
    + wire('{"matchReset":{"seed":15111065706836454659,"modeIndex":1,"realmIndex":1}}')
    + tap(0) + frames(20, HALF_SECOND)
    + wire('{"gameAction":{"turnNumber":1,"seatIndex":1,"actionID":1,'
           '"rngStateBefore":18446744073709551615}}')
    + bytes([CAMERA_PRESET]) + bytes([MODE_CHANGE]) + raw(3) + raw(20903, False)
    + tap(0) + frames(10, HALF_SECOND),
    # An even seed: the referee stands for the hosting table; an odd one for the joining table.
    "referee-hostile-partner.bin": start(1, 0xABCDEE)
    + referee_share(0, 0, 7) + referee_share(1, 0, 9) + referee_local(0) + frames(30, THIRTIETH)
    + referee_local(1) + referee_action(1, 0, False) + referee_action(1, 0)
    + referee_wire('{"gameAction":{"turnNumber":1,"seatIndex":0,"actionID":0,'
                   '"rngStateBefore":963}}')
    + bytes([REFEREE_HOSTILE, 1, 1, 1, 3, 1, 0]) + bytes([REFEREE_RESET]) + raw(77, False)
    + raw(3) + raw(0) + bytes([0]) + bytes([REFEREE_COMPUTER]) * 4 + frames(8, HALF_SECOND),
    "referee-joining-table.bin": start(3, 0x5EED0003)
    + referee_share(0, 0, 1) + referee_share(1, 0, 2) + referee_action(1, 0)
    + frames(30, HALF_SECOND) + bytes([REFEREE_COMPUTER]) * 6 + referee_local(0)
    + bytes([REFEREE_HOSTILE, 1, 1, 1, 3, 1, 64]),
}

os.makedirs("corpus", exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join("corpus", name), "wb") as stream:
        stream.write(data)
