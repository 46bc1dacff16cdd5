#!/usr/bin/env python3
"""Writes corpus/: rows of the scores table in the target's input form, as the game stores them
and as another program or a damaged file might leave them."""

import pathlib
import struct

corpus = pathlib.Path(__file__).resolve().parent / "corpus"

INTEGER, REAL, TEXT, BLOB, NULL = range(5)


def integer(value):
    # A choice byte of 128 or more takes the next eight bytes as they stand.
    return bytes([INTEGER, 255]) + struct.pack("<q", value)


def text(value, kind=TEXT):
    return bytes([kind]) + struct.pack("<H", len(value)) + value


def row(row_id, *columns):
    return bytes([255]) + struct.pack("<q", row_id) + b"".join(columns)


def main():
    corpus.mkdir(exist_ok=True)
    seeds = {
        "as-stored": row(1, text(b"daily"), text(b"ada"), text(b"Ada Example"), integer(1200),
                         integer(77), integer(1_765_843_200_123)),
        "unicode-alias": row(2, text(b"weekly"), text(b"bo"), text("Bö 🎲".encode()),
                             integer(-5), integer(0), integer(-1)),
        "time-beyond-clock": row(3, text(b"daily"), text(b"ada"), text(b"ada"), integer(7),
                                 integer(0), integer(2**63 - 1)),
        "real-time": row(4, text(b"daily"), text(b"ada"), text(b"ada"), integer(7), integer(0),
                         bytes([REAL])),
        "blob-alias": row(5, text(b"daily"), text(b"ada"), text(b"ada", BLOB), integer(7),
                          integer(0), integer(0)),
        "broken-utf8-alias": row(6, text(b"daily"), text(b"ada"), text(b"caf\xe9"), integer(7),
                                 integer(0), integer(0)),
    }
    for name, seed in seeds.items():
        (corpus / f"{name}.bin").write_bytes(seed)


if __name__ == "__main__":
    main()
