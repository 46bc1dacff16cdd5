#!/usr/bin/env python3
"""Writes corpus/: input as players type and configure it, in the order TableSettingsFuzz.cpp
reads it: the address field's edits, the code field's edits (a count, then edits: 0 and a text
typed, 1 and an input method's composition, 2 and an editing key), the command line's address
and code, the environment variable and tablelink.conf. Run from this folder."""

import os
import struct

TYPE, COMPOSE, KEY = 0, 1, 2
DELETE_BACKWARD, DELETE_FORWARD, MOVE_LEFT, MOVE_RIGHT, MOVE_TO_START, MOVE_TO_END = range(6)


def text(value):
    data = value.encode() if isinstance(value, str) else value
    return struct.pack("<H", len(data)) + data


def edits(*steps):
    out = bytes([len(steps)])
    for kind, value in steps:
        out += bytes([kind]) + (bytes([value]) if kind == KEY else text(value))
    return out


def seed(address_edits, code_edits, command_address, command_code, variable, conf):
    return (address_edits + code_edits + text(command_address) + text(command_code)
            + text(variable) + text(conf))


CONF = "# Where this table listens for a partner's table\nhost = network\n"

seeds = {
    "typed-ipv4.bin": seed(edits((TYPE, "192.168.1.20:47625")), edits((TYPE, "7kq3wxh9")),
                           "192.168.1.20:47625", "7KQ3WXH9", "", CONF),
    "corrected.bin": seed(edits((TYPE, "10.0.0.5:4762"), (TYPE, "6"), (KEY, DELETE_BACKWARD),
                                (TYPE, "5"), (KEY, MOVE_TO_START), (KEY, DELETE_FORWARD),
                                (TYPE, "1")),
                          edits((COMPOSE, "\uff57"), (TYPE, "w"), (TYPE, "7KQ3XH9"),
                                (KEY, MOVE_LEFT), (KEY, MOVE_LEFT), (TYPE, "W")),
                          "[fe80::1%eth0]:47625", "7KQ3-WXH9", "loopback:0",
                          "host = [::1]:9000\n"),
    "ipv6.bin": seed(edits((TYPE, "[2001:db8::7]:47625")), edits((TYPE, "23456789")),
                     "2001:db8::7:47625", "abcdefgh", "network:47625",
                     "\ufeffhost=0.0.0.0:65535\r\nhost = 127.0.0.1\n"),
    "wrong.bin": seed(edits((TYPE, "table.local:47625")), edits((TYPE, "7KQ3WXH\u0130")),
                      "127.0.0.1:0", "1O0IL", "[::1]", "host = 300.1.1.1\nhost\n= network\n"),
}

os.makedirs("corpus", exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join("corpus", name), "wb") as stream:
        stream.write(data)
