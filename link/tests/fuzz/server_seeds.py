#!/usr/bin/env python3
"""Writes the seed corpus of the station server's fuzz target (corpus/server/).

Record: [selector][length][bytes]; selector bit 0 station B, bit 1 a tick after the piece,
bit 2 the station's output dropped. Messages: int32 close, int32 code, int32 index, float value.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "server")


def msg(code, index=0, value=0.0, close=0):
    return struct.pack("<iiif", close, code, index, value)


def rec(data, station=0, tick=False, drop=True):
    out = b""
    sel = station | (2 if tick else 0) | (4 if drop else 0)
    for i in range(0, max(len(data), 1), 240):
        piece = data[i:i + 240]
        out += bytes([sel, len(piece)]) + piece
    return out


DOWNLOAD = (msg(100) + msg(111) + msg(112) + msg(113) + msg(114) + msg(115) + msg(116) +
            msg(117) + msg(118) + msg(102))
NAN = float("nan")
INF = float("inf")

SEEDS = {
    "download_refresh": rec(DOWNLOAD) + rec(msg(1000) + msg(1000)),
    "operations_forwarded": rec(DOWNLOAD, 1) + rec(DOWNLOAD) +
    rec(msg(200, 1) + msg(201, 2) + msg(202, 1) + msg(210, 1, 0.3) + msg(211, 2, 150) +
        msg(300, 1, 0.7) + msg(400, 1) + msg(401, 2), 0, True) + rec(msg(1000), 1),
    "commands_and_sheet": rec(msg(600, 1, 3) + msg(600, 6, 2), 0, True) +
    rec(msg(2000)) + rec(msg(600, 6, 3), 0, True) + rec(msg(3000), 1, True),
    "hostile": rec(msg(999, 1, 5) + msg(210, -1, 1) + msg(211, 2**31 - 1, 1) +
                   msg(211, 1, NAN) + msg(300, 1, INF) + msg(600, 70000, 1) +
                   msg(600, 1, NAN) + msg(115) + msg(115) + msg(118)) +
    rec(msg(211, 1, 5, close=1), 1),
    "pieces": b"".join(rec(msg(211, 1, 42.0)[i:i + 1], 0, i % 5 == 0) for i in range(16)) +
    b"".join(rec(DOWNLOAD[i:i + 7], 1) for i in range(0, len(DOWNLOAD), 7)),
}

os.makedirs(OUT, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
