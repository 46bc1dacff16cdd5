#!/usr/bin/env python3
"""Writes corpus/ and regressions/: event sequences for PeerSessionFuzz.cpp, each a whole session as players
play it, at the length the target takes (4096 bytes at most). An options byte (bits 0-1: the
local invitation's time-out, 0 ms, 1 ms, 10 s or 60 s; bit 2: browsing prefers ROOM-1; bit 3:
the players leave the local peer's probes unanswered), then
events of an event byte, a remote byte and the event's arguments (a refusal's remote byte
of 128 or more sends a probe instead). Run from this folder."""

import os
import struct

(BEACON, INVITE, INVITED, ACCEPT, REFUSE, SEAL, REPLAY, ALTER, RAW, DISCONNECT, SEND, WAIT,
 ANSWER, SILENCE, BROWSING) = range(15)
# Sealed kinds by their index in the target's table.
CONFIRMATION, KEEP_ALIVE, GOODBYE, DATA = 0, 1, 2, 3
CROWD = 5
MAXIMUM = 4096


def text(data):
    return struct.pack("<H", len(data)) + data


def small(number):
    """An integer the target reads as one byte: 64 + n for n below 64."""
    return bytes([64 + number])


def beacon(who, room=True, sender=0):
    # Variant 1: a "room" entry from the target's table (ROOM-1); the remote's own name.
    return bytes([BEACON, who, 1 if room else 0, 0, sender])


def found(who, sender=0):
    return beacon(who, sender=sender) + beacon(who, sender=sender)


def invite(who):
    return bytes([INVITE, who])


def invited(who, number, key=0):
    return bytes([INVITED, who, key]) + small(number) + bytes([0])


def accept(who, key=0):
    return bytes([ACCEPT, who, key]) + small(0) + bytes([0])


def refuse(who):
    return bytes([REFUSE, who, 0])


def seal(who, kind, payload=b"", counter=None):
    if counter is None:
        return bytes([SEAL, who, 0, kind]) + text(payload)
    return bytes([SEAL, who, 0x80, kind]) + text(payload) + small(counter)


def send(payload):
    return bytes([SEND, 0]) + text(payload)


def wait(quarters):
    """quarters * 25 ms."""
    return bytes([WAIT, quarters])


def answer(which, yes=True):
    return bytes([ANSWER, 0, which, 0 if yes else 1])


def replay(index, stranger=False):
    return bytes([REPLAY, 0, index, 0xA3 if stranger else 0])


def alter(index, how, at, value=0x5A):
    tail = bytes([value]) if how == 0 else (text(b"trailing") if how == 2 else b"")
    return bytes([ALTER, 0, index, how]) + struct.pack("<H", at) + tail + bytes([0])


def state_packet(sequence):
    """48 bytes as the co-op game sends them twenty times a second."""
    return struct.pack("<I11f", sequence, 3.4, 0.0, -28.0, 0.25, 0.35, 1, 0, 1, 0.18, 0.92,
                       1.0)[:48].ljust(48, b"\0")


def voice_packet(sequence):
    return struct.pack("<IHH", sequence, 960, 160) + bytes((sequence * 7 + i) % 256
                                                           for i in range(152))


def traffic(who, start, count):
    events = b""
    for sequence in range(start, start + count):
        events += seal(who, DATA, state_packet(sequence)) + send(state_packet(sequence + 100))
        if sequence % 3 == 0:
            events += seal(who, DATA, voice_packet(sequence)) + wait(2)
        if sequence % 5 == 0:
            events += seal(who, KEEP_ALIVE) + wait(40)
    return events


def fill(who, events, tail):
    """The session, then as much of a steady exchange with `who` as fits before `tail`."""
    sequence = 1000
    while True:
        more = seal(who, DATA, state_packet(sequence)) + send(state_packet(sequence)) + wait(2)
        if len(events) + len(more) + len(tail) > MAXIMUM:
            return events + tail
        events += more
        sequence += 1


seeds = {
    # The local peer finds and invites three players, talks with all, and a fourth is refused.
    "local-invites-a-full-session.bin": fill(0,
        bytes([2]) + found(0) + invite(0) + accept(0) + traffic(0, 1, 6)
        + found(1) + invite(1) + accept(1, key=1) + found(2) + invite(2) + accept(2, key=2)
        + traffic(1, 10, 4) + traffic(2, 20, 4) + found(3) + invite(3) + replay(5)
        + alter(5, 0, 60) + alter(5, 1, 40) + replay(7, stranger=True),
        seal(1, GOODBYE) + seal(2, GOODBYE) + seal(0, GOODBYE) + bytes([SILENCE, 0])),
    # Players invite the local peer, which answers some at once and some later.
    "remote-invites-answered.bin": fill(1,
        bytes([2]) + found(1) + invited(1, 1) + answer(0) + seal(1, CONFIRMATION)
        + traffic(1, 1, 5) + found(2) + invited(2, 7, key=1) + invited(3, 2) + answer(1, False)
        + answer(0) + seal(2, CONFIRMATION) + traffic(2, 30, 4) + replay(0, stranger=True)
        + invited(1, 9) + seal(1, DATA, b"after a replayed invitation"),
        bytes([DISCONNECT, 0]) + bytes([SILENCE, 0])),
    # A crowd of made-up peers beacons from two players' addresses until the browse table is
    # full; a player at another address is still found, invited and linked, and linked again
    # after its link lapsed.
    "crowd-and-a-player.bin": fill(4,
        bytes([6]) + b"".join(beacon(CROWD + n, sender=0) + beacon(CROWD + n, sender=0)
                              for n in range(20))
        + b"".join(beacon(CROWD + 20 + n, room=False, sender=0) for n in range(20))
        + found(4) + invite(4) + accept(4) + traffic(4, 1, 6) + wait(200) + wait(200)
        + found(4) + invite(4) + accept(4, key=1) + seal(4, KEEP_ALIVE),
        bytes([SILENCE, 0])),
    # Links and handshakes lapse: unanswered invitations, a link gone quiet, browsed peers
    # whose beacons stop, with time passing in steps.
    "lapsing.bin": fill(0,
        bytes([1]) + found(0) + invite(0) + wait(1) + found(1) + invite(1) + accept(1)
        + traffic(1, 1, 3) + wait(255) + invited(2, 3) + wait(255) + answer(0)
        + found(3) + invite(3) + refuse(3) + invite(3) + bytes([RAW, 3, 0])
        + text(b"TWNP\x02\x04\x00\x00" + bytes(40)) + bytes([0]) + wait(120)
        + bytes([SILENCE, 0]) + found(0) + invite(0) + accept(0) + send(b"again"),
        bytes([SILENCE, 0])),
    # Both sides invite at once and the lower id's invitation goes on: player 0's id is below
    # the local peer's, player 1's above it. Then browsing changes.
    "crossing-invitations.bin": fill(0,
        bytes([2]) + found(0) + found(1) + invite(0) + invited(0, 1) + answer(0)
        + seal(0, CONFIRMATION) + invite(1) + invited(1, 4) + accept(1) + seal(1, CONFIRMATION)
        + traffic(0, 40, 3) + traffic(1, 50, 3) + bytes([BROWSING, 0, 0]) + bytes([BROWSING, 0, 1])
        + seal(0, DATA, b"out of order", counter=60) + seal(0, DATA, b"replayed", counter=1),
        bytes([BROWSING, 0, 2]) + bytes([DISCONNECT, 0]) + bytes([SILENCE, 0])),
}

# Sessions that once went wrong, kept in regressions/ as the events that led there.
regressions = {
    # Three invitations of ours unanswered fill the session when a player's authentic
    # invitation comes: it takes the place the oldest frees, and no link is written past.
    "invited-while-full-of-unanswered-invitations.bin": bytes([3]) + beacon(0) + beacon(2)
    + beacon(3) + invite(0) + invite(2) + invite(3) + invited(1, 1) + answer(0)
    + seal(1, CONFIRMATION) + send(b"in the freed place"),
    # Empty datagrams, to both sockets, as sent and as a replay cut to nothing.
    "resent-empty-datagram.bin": bytes([0]) + found(0) + invite(0) + accept(0)
    + bytes([RAW, 0, 0]) + text(b"") + bytes([0]) + bytes([RAW, 0, 1]) + text(b"")
    + bytes([0]) + alter(0, 1, 0) + alter(2, 1, 0) + seal(0, DATA, b"still linked"),
}

os.makedirs("corpus", exist_ok=True)
for name in os.listdir("corpus"):
    os.remove(os.path.join("corpus", name))
for name, data in seeds.items():
    assert len(data) <= MAXIMUM, name
    with open(os.path.join("corpus", name), "wb") as stream:
        stream.write(data)
for name, data in regressions.items():
    with open(os.path.join("regressions", name), "wb") as stream:
        stream.write(data)
