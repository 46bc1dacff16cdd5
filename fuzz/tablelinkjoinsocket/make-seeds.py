#!/usr/bin/env python3
"""Writes corpus/ in the layout TableLinkJoinSocketFuzz.cpp reads: honest hosts that announce
the game's session and send messages, replay or hang up; a host that announces another game,
one that seals a frame of another kind, one that refuses; and hosts that send no key share."""

import pathlib
import struct

corpus = pathlib.Path(__file__).resolve().parent / "corpus"


def text(data):
    return struct.pack("<H", len(data)) + data


def number(value):
    return struct.pack("<I", value)


def message(data, own=True):
    return bytes([0 if own else 1]) + text(data)


seeds = {
    "honest-session-messages.bin": bytes([0, 0]) + number(1) + message(b'{"turn":1}')
    + message(b'{"other":1}', False) + message(b'{"turn":2}'),
    "honest-session-replay.bin": bytes([0, 0]) + number(3) + message(b"{}") + bytes([2]),
    "honest-session-raw-bytes.bin": bytes([0, 0]) + number(1) + bytes([3]) + text(b"\x01\x00"),
    "another-game.bin": bytes([0, 1]) + number(1),
    "any-identifier.bin": bytes([0, 2]) + number(2) + text(b"com.example.table"),
    "sealed-other-kind.bin": bytes([0, 3, 4]) + text(number(1) + b"{}"),
    "refused-after-hello.bin": bytes([0, 4]),
    "key-share-of-any-bytes.bin": bytes([1]) + text(bytes(48)) + text(b"\x03\x00\x00\x00\x03"),
    "refused-first.bin": bytes([2]) + text(b"\x01\x00\x00\x00\x03"),
}

corpus.mkdir(exist_ok=True)
for name, data in seeds.items():
    (corpus / name).write_bytes(data)
