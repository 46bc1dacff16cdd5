#!/usr/bin/env python3
"""Writes corpus/: inputs for TableLinkHostFuzz.cpp, each a sequence of events, a byte naming the
event and then its arguments (see step() there):

  0 arrive      a group byte (bit 7: IPv6) and a host byte
  1 advance     the clock, by 16-bit little-endian milliseconds
  2 key share   the next key share turn, if the budget has one
  3 answer      a waiting connection picked by a byte, then what it answers by a byte: its hello
                with the code, with another code, for another key share, a text of any bytes
                (as the next argument), or a hang-up
  4 check       the next hello check turn
  5 sealed      the paired table seals a kind byte (bit 7 clear: a message; bit 6: for the
                session number that follows, else the current one), then a text
  6 raw         the paired table sends a text of any bytes
  7 announce    the host begins a new session
  8 replay      the paired table sends its last sealed frame again
  9 crowd       a group byte, a host byte and a count byte: up to 16 connections at once, from
                consecutive hosts, eight to a group

A text is a 16-bit little-endian length and its bytes. The seeds are sessions and crowds as a
host meets them, each near the fuzzer's length limit. Run from this folder."""

import json
import os
import struct

ARRIVE, ADVANCE, KEY_SHARE, ANSWER, CHECK, SEALED, RAW, ANNOUNCE, REPLAY, CROWD = range(10)
RIGHT, WRONG, OTHER_KEY_SHARE, BYTES, HANG_UP = range(5)
LIMIT = 16384
# The events the fuzzer reads of an input; bytes beyond them are never read.
EVENTS = 128


def text(data):
    return struct.pack("<H", len(data)) + data


def arrive(group, host):
    return bytes([ARRIVE, group, host])


def advance(milliseconds):
    return bytes([ADVANCE]) + struct.pack("<H", milliseconds)


def answer(choice, what, data=b""):
    return bytes([ANSWER, choice, what]) + (text(data) if what == BYTES else b"")


def message(data, session=None):
    if session is None:
        return bytes([SEALED, 0]) + text(data)
    return bytes([SEALED, 0x40]) + struct.pack("<I", session) + text(data)


def frame(kind, payload):
    return struct.pack("<I", len(payload) + 1) + bytes([kind]) + payload


def table_pairs(group=1):
    return arrive(group, 7) + bytes([KEY_SHARE]) + answer(0, RIGHT) + bytes([CHECK])


def moves(first, count):
    """A game's messages as the joining table sends them, one move a turn."""
    out = b""
    for turn in range(first, first + count):
        move = {"turn": turn, "move": f"{24 - turn % 24}/{(18 - turn) % 24}",
                "dice": [turn % 6 + 1, (turn * 5) % 6 + 1], "board": list(range(turn % 7, 26))}
        out += message(json.dumps(move).encode())
    return out


def fill(seed, make):
    """The seed with events from make(data), texts the fuzzer reads whole, to the length limit."""
    while len(seed) < LIMIT:
        room = LIMIT - len(seed) - len(make(b""))
        if room < 0:
            return seed + bytes(LIMIT - len(seed))
        seed += make(b"." * min(room, 4096))
    return seed


def session():
    seed = table_pairs() + moves(0, 60) + bytes([ANNOUNCE]) + moves(60, 40)
    seed += message(b'{"late":true}', session=1) + advance(20000)
    return fill(seed, message)


def crowd():
    seed = b"".join(bytes([CROWD, group, group, 15]) for group in range(0, 48, 2))
    for _ in range(12):
        seed += bytes([KEY_SHARE]) + answer(0, WRONG) + bytes([KEY_SHARE]) + answer(1, OTHER_KEY_SHARE)
    seed += bytes([CHECK]) * 16 + advance(250) + bytes([CHECK]) * 8 + advance(1500)
    seed += table_pairs(group=100) + moves(0, 30)
    return fill(seed, message)


def tampered():
    """A replayed frame ends the first table's connection, a frame of zeros the second's; the
    third's ends cut, then with an oversize frame whose body the rest of the stream is."""
    seed = table_pairs() + moves(0, 10) + bytes([REPLAY]) + moves(10, 5)
    seed += table_pairs(group=2) + moves(0, 10) + bytes([RAW]) + text(frame(6, bytes(40)))
    seed += table_pairs(group=3) + moves(0, 10)
    seed += bytes([RAW]) + text(struct.pack("<I", 100) + b"\x06" + b"{\"cut")
    seed += bytes([RAW]) + text(struct.pack("<I", 1 << 20) + b"\x04" + b"z" * 64)
    return fill(seed, lambda data: bytes([RAW]) + text(data))


def strangers():
    openings = [b"GET / HTTP/1.1\r\nHost: table\r\n\r\n", frame(4, struct.pack("<I", 1) + b"{}"),
                struct.pack("<I", 1 << 24) + b"\x01", struct.pack("<I", 0), frame(1, bytes(32)),
                frame(1, b"\xff" * 33), struct.pack("<I", 50) + b"\x01cut"]
    seed = b""
    for index, opening in enumerate(openings):
        seed += arrive(10 + index, 1) + bytes([KEY_SHARE]) + answer(0, BYTES, opening)
    seed += arrive(30, 1) + bytes([KEY_SHARE]) + answer(0, HANG_UP)
    seed += arrive(31, 1) + advance(2500) + arrive(32, 1) + bytes([KEY_SHARE]) + advance(3500)
    seed += bytes([CHECK]) + table_pairs(group=3) + moves(0, 20)
    return fill(seed, lambda data: bytes([RAW]) + text(data))


os.makedirs("corpus", exist_ok=True)
for name, make in {"session.bin": session, "crowd.bin": crowd, "tampered.bin": tampered,
                   "strangers.bin": strangers}.items():
    data = make()
    assert len(data) == LIMIT
    with open(os.path.join("corpus", name), "wb") as stream:
        stream.write(data)
