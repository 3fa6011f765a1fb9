#!/usr/bin/env python3
"""Writes the seed corpus of the station client's fuzz target (corpus/client/).

Each seed is one option byte and records of [length byte][bytes]: what an engine sends during a
download, refresh cycles with forwarded operations, score sheets, unknown codes and closing.
Run from anywhere: python3 link/tests/fuzz/client_seeds.py
"""
import os
import random
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "client")


def msg(code, index=0, value=0.0, close=0):
    return struct.pack("<iiif", close, code, index, value)


def name(text):
    return text.encode("ascii").ljust(12, b"\0")


def reg(i):
    # name, auto, cascade, aux, pad, master, pad2, PV SV MV lo hi LL HI LO HH Kp Ti Td, unit,
    # text, control type, reverse, pad
    return (name("FIC%d" % i) + struct.pack("<BBBBh2x", i % 2, 0, 0, 0, 0) +
            struct.pack("<12f", 10 + i, 20 + i, 0.25, 0, 100, 5, 90, 10, 95, 1, 20, 0) +
            b"t/h\0\0\0" + b"feed".ljust(10, b"\0") + struct.pack("<hBB", 0, 0, 0))


def gauge(i):
    return (name("TI%d" % i) + struct.pack("<7f", 300 + i, 0, 500, 5, 450, 10, 480) + b"C\0\0\0\0\0" +
            b"temp".ljust(10, b"\0"))


def manual(i):
    return name("HV%d" % i) + struct.pack("<f", 0.1 * i)


def switch(i):
    return name("P%d" % i) + bytes([i % 2])


def download(nr, ng, nm, ns):
    out = msg(101)
    for k, n in enumerate((nr, ng, nm, ns)):
        out += msg(111 + k) + struct.pack("<i", n)
    for code, make, n, unit in ((115, reg, nr, 88), (116, gauge, ng, 56), (117, manual, nm, 16),
                                (118, switch, ns, 13)):
        if n == 0:
            continue
        out += msg(code)
        records = b"".join(make(i) for i in range(1, n + 1))
        out += records  # chunks follow each other; the client asks for each
    return out


def refresh(nr, ng, nm, ns, forwarded=b""):
    values = [1.5] * (2 * nr + ng + nm) + [1.0] * ns
    return msg(1000) + struct.pack("<%df" % len(values), *values) + forwarded


def sheet(text, code=2000):
    body = text
    if len(body) % 1024 == 0:
        body += b"\n"
    return msg(code) + body


def records(options, stream, rng):
    out = bytes([options])
    at = 0
    while at < len(stream):
        n = min(rng.randint(1, 255), len(stream) - at)
        out += bytes([n]) + stream[at:at + n]
        at += n
    return out


def main():
    os.makedirs(OUT, exist_ok=True)
    rng = random.Random(11)
    counts = (12, 2, 3, 2)
    seeds = {
        "download_refresh": download(*counts) + refresh(*counts),
        "all_counts_zero": download(0, 0, 0, 0) + refresh(0, 0, 0, 0),
        "refresh_two_chunks": download(100, 50, 6, 1) + refresh(100, 50, 6, 1),
        "forwarded_operations": download(*counts) +
        refresh(*counts, msg(211, 2, 55.0)) + refresh(*counts, msg(210, 1, 0.9)) +
        refresh(*counts, msg(400, 99)),
        "sheet_then_answer": download(1, 1, 1, 1) + sheet(b"score 90\n") + refresh(1, 1, 1, 1),
        "sheet_1024_quit_close": download(0, 0, 0, 1) + sheet(b"a" * 1024, 3000) + msg(3000, close=1),
        "unknown_code": download(1, 0, 0, 0) + msg(999) + b"junk" * 30 + refresh(1, 0, 0, 0),
        "count_too_big": msg(101) + msg(111) + struct.pack("<i", 801) + msg(112) +
        struct.pack("<i", -5),
    }
    for name_, stream in seeds.items():
        with open(os.path.join(OUT, name_), "wb") as f:
            f.write(records(2 if "forwarded" in name_ else 0, stream, rng))
    with open(os.path.join(OUT, "destroy_in_notification"), "wb") as f:
        f.write(records(1, download(*counts) + refresh(*counts), rng))


if __name__ == "__main__":
    main()
