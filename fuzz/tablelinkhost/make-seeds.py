#!/usr/bin/env python3
"""Writes corpus/: inputs for TableLinkHostFuzz.cpp, an options byte (bit 0: say hello with the
host's code), then pieces: a kind byte (below 128 on a connection that said hello: a sealed
frame of kind byte % 8; else raw bytes) and a text. A joining table's messages, frames the host
drops and goes on, tampered and cut frames, and strangers' openings. Run from this folder."""

import os
import struct


def text(data):
    return struct.pack("<H", len(data)) + data


def raw_frame(kind, payload):
    return struct.pack("<I", len(payload) + 1) + bytes([kind]) + payload


def message(session, payload):
    return struct.pack("<I", session) + payload


SEALED_MESSAGE, SEALED_SESSION, RAW = 4, 2, 200

seeds = {
    "joiner-messages.bin": bytes([1]) + bytes([SEALED_MESSAGE]) + text(message(1, b'{"move":"13/7"}'))
    + bytes([SEALED_MESSAGE]) + text(message(1, b'{"double":2}')),
    "dropped-frames.bin": bytes([1]) + bytes([9 % 8]) + text(b"unknown kind, sealed")
    + bytes([SEALED_SESSION]) + text(b'{"not":"from a joiner"}') + bytes([SEALED_MESSAGE])
    + text(b"ab") + bytes([RAW]) + text(struct.pack("<I", 0))
    + bytes([RAW]) + text(raw_frame(9, b"unknown kind")) + bytes([SEALED_MESSAGE])
    + text(message(1, b'{"kept":1}')),
    "cut-frame.bin": bytes([1]) + bytes([RAW]) + text(struct.pack("<I", 100) + b"\x06"
                                                      + struct.pack("<I", 1) + b'{"cut'),
    "tampered.bin": bytes([1]) + bytes([RAW]) + text(raw_frame(6, bytes(40))),
    "stranger-http.bin": bytes([0]) + bytes([RAW]) + text(b"GET / HTTP/1.1\r\nHost: x\r\n\r\n"),
    "stranger-clear-message.bin": bytes([0]) + bytes([RAW]) + text(raw_frame(4, message(1, b"{}"))),
    "stranger-oversize.bin": bytes([0]) + bytes([RAW]) + text(struct.pack("<I", 1 << 24) + b"\x01"),
}

os.makedirs("corpus", exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join("corpus", name), "wb") as stream:
        stream.write(data)
