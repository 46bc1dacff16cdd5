#!/usr/bin/env python3
"""Writes corpus/: step sequences for PeerSessionFuzz.cpp, an options byte (1: hasty time-outs,
2: invitations accepted at once) then steps of a step byte, a remote byte and the step's
arguments. They carry handshakes through both ways, send data each way, replay and alter it,
fill the session and let everything lapse. Run from this folder."""

import os
import struct

BEACON, INVITE, INVITED, ACCEPT, REFUSE, SEAL, REPLAY, ALTER, RAW, DISCONNECT, SEND, WAIT, \
    ANSWER = range(13)
# Sealed kinds by their index in the target's table.
CONFIRMATION, KEEP_ALIVE, GOODBYE, DATA = 0, 1, 2, 3


def text(data):
    return struct.pack("<H", len(data)) + data


def beacon(remote):
    return bytes([BEACON, remote, 0, 0])


def invite(remote):
    return bytes([INVITE, remote])


def invited(remote, number_edge=3):
    # The number from the edge table (3 gives 1), the remote's own name.
    return bytes([INVITED, remote, number_edge, 0])


def accept(remote):
    return bytes([ACCEPT, remote, 2, 0])


def seal(remote, kind, payload=b""):
    return bytes([SEAL, remote, 0, kind]) + text(payload)


def send(payload):
    return bytes([SEND, 0]) + text(payload)


def replay(index, stranger=False):
    return bytes([REPLAY, 0, index, 255 if stranger else 0])


def alter(index, how, at, value=0x5A):
    return bytes([ALTER, 0, index, how]) + struct.pack("<H", at) + bytes([value, 0])


seeds = {
    "local-invites.bin": bytes([0]) + beacon(0) + beacon(0) + invite(0) + accept(0)
    + seal(0, DATA, b"roll 6 3") + send(b"move 13/7") + replay(3) + alter(3, 0, 60)
    + alter(3, 1, 40) + seal(0, KEEP_ALIVE) + seal(0, GOODBYE),
    "remote-invites.bin": bytes([2]) + invited(1) + seal(1, CONFIRMATION)
    + seal(1, DATA, b"double to 2") + send(b"take") + replay(0, stranger=True)
    + replay(2) + bytes([DISCONNECT, 0]),
    "answered-later.bin": bytes([0]) + invited(2) + bytes([ANSWER, 0, 0]) + seal(2, DATA, b"x")
    + invited(3, 4) + bytes([ANSWER, 0, 1]) + send(b"both"),
    "full-session.bin": bytes([2]) + beacon(0) + beacon(1) + beacon(2) + invite(0) + invite(1)
    + invite(2) + invited(1) + invited(3) + invited(4) + accept(0) + send(b"four players"),
    "lapsing.bin": bytes([3]) + beacon(0) + beacon(0) + invite(0) + accept(0) + invited(1)
    + seal(1, CONFIRMATION) + bytes([WAIT, 0]) + beacon(2) + invited(2) + bytes([WAIT, 0]),
    "refused.bin": bytes([0]) + beacon(4) + invite(4) + bytes([REFUSE, 4, 0]) + invite(4)
    + bytes([RAW, 4]) + text(b"TWNP\x02\x04\x00\x00" + bytes(40)),
}

os.makedirs("corpus", exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join("corpus", name), "wb") as stream:
        stream.write(data)
