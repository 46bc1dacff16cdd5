#!/usr/bin/env python3
"""Writes corpus/: rows of the records table in the target's input form, as the store writes
them and as another account's client or plain SQL might leave them."""

import pathlib
import struct

corpus = pathlib.Path(__file__).resolve().parent / "corpus"

NULL = None


def column(value):
    if value is None:
        return bytes([1]) + struct.pack("<H", 0)
    return bytes([0]) + struct.pack("<H", len(value)) + value


def row(name, fields, owner, version, modified):
    return b"".join(column(value) for value in (name, fields, owner, version, modified))


def main():
    corpus.mkdir(exist_ok=True)
    seeds = {
        "as-stored": row(b"match-1", b'{"moves":"13/7 8/7","seat":"1"}', b"ada", b"3",
                         b"1765843200123456"),
        "empty-fields": row(b"", b"{}", b"bo", b"1", b"0"),
        "unicode": row("partida-ü".encode(), '{"नाम":"टेबल 🎲"}'.encode(), b"ana", b"12",
                       b"-1"),
        "escaped-texts": row(b"a", b'{"k":"\\u0000\\ud83c\\udfb2\\"","k":"again"}', b"ada",
                             b"9223372036854775807", b"-9223372036854775808"),
        "null-owner": row(b"a", b"{}", NULL, b"1", b"1"),
        "number-field": row(b"a", b'{"k":1}', b"ada", b"1", b"1"),
        "array-fields": row(b"a", b'["k"]', b"ada", b"1", b"1"),
        "version-overflow": row(b"a", b"{}", b"ada", b"9223372036854775808", b"1"),
        "leading-zeros": row(b"a", b"{}", b"ada", b"007", b"-0"),
        "long-owner": row(b"a", b"{}", b"o" * 64, b"1", b"1"),
        "broken-utf8-name": row(b"caf\xe9", b"{}", b"ada", b"1", b"1"),
    }
    for name, seed in seeds.items():
        (corpus / f"{name}.bin").write_bytes(seed)


if __name__ == "__main__":
    main()
