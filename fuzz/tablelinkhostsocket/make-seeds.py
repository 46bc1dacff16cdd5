#!/usr/bin/env python3
"""Writes corpus/ in the layout TableLinkHostSocketFuzz.cpp reads: a pairing with messages for
the session and for another, a replay and a hang-up; a wrong code; and a table that sends a
frame that is no hello."""

import pathlib
import struct

corpus = pathlib.Path(__file__).resolve().parent / "corpus"


def text(data):
    return struct.pack("<H", len(data)) + data


def message(data, own=True):
    return bytes([0 if own else 1]) + text(data)


seeds = {
    "paired-messages.bin": bytes([0]) + message(b'{"turn":1}') + message(b'{"other":2}', False)
    + message(b'{"turn":2}'),
    "paired-replay.bin": bytes([0]) + message(b'{"turn":1}') + bytes([2]),
    "paired-raw-bytes.bin": bytes([0]) + message(b"{}") + bytes([3]) + text(b"\x05\x00\x00\x00\x06abcd"),
    "paired-other-kind.bin": bytes([0]) + bytes([4, 2]) + text(b'{"session":9}'),
    "wrong-code.bin": bytes([1]),
    "no-hello.bin": bytes([2]) + text(b"\x09\x00\x00\x00\x01" + bytes(8)),
}

corpus.mkdir(exist_ok=True)
for name, data in seeds.items():
    (corpus / name).write_bytes(data)
