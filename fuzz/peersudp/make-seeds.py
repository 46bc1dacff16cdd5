#!/usr/bin/env python3
"""Writes corpus/ in the layout PeersUdpFuzz.cpp reads: beacons of another peer to the group,
an invitation, a refusal and a sealed datagram to the peer's own socket, and datagrams just
above and at the size the peer reads."""

import pathlib
import struct

corpus = pathlib.Path(__file__).resolve().parent / "corpus"

PEER = bytes(range(1, 17))
KEY = bytes(range(32, 64))
SELF = bytes(16)


def datagram(to_group, data):
    return bytes([1 if to_group else 0]) + struct.pack("<H", len(data)) + data


def field(text):
    return bytes([len(text)]) + text


def beacon(name=b"Stranger", pairs=((b"room", b"fuzz"),)):
    body = b"TWNB" + bytes([2, 0, 0, 0]) + PEER + KEY + field(b"tw-sootmire-v9") + field(name)
    body += bytes([len(pairs)]) + b"".join(field(key) + field(value) for key, value in pairs)
    return body


def control(kind, rest):
    return b"TWNP" + bytes([2, kind, 0, 0]) + PEER + SELF + rest


invitation = control(1, struct.pack("<Q", 1) + bytes(32) + KEY + field(b"Stranger") + bytes(16))
refusal = control(3, struct.pack("<Q", 1) + bytes(16))
sealed = control(4, struct.pack("<Q", 1) + bytes(40))

seeds = {
    "beacons.bin": datagram(True, beacon()) + datagram(True, beacon(b"Other", ())),
    "handshakes.bin": datagram(False, invitation) + datagram(False, refusal),
    "sealed.bin": datagram(False, sealed),
    "sizes.bin": datagram(False, bytes(1400)) + datagram(False, bytes(1401))
    + datagram(True, bytes(1500)),
}

corpus.mkdir(exist_ok=True)
for name, data in seeds.items():
    (corpus / name).write_bytes(data)
