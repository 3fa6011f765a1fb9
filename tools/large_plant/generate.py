#!/usr/bin/env python3
"""Writes a large plant model at the engine's file limits, for the step benchmarks.

    generate.py OUTDIR [--trains N]

OUTDIR/user receives a complete model (data index, component data, topology, streams, unit
parameters, measurement wiring). Each train is a two-stage flash: a feed header (PNODE) with two
feeds, a steam-jacketed flash drum (DTANK) in pressure, level, flow and temperature control, an
intermediate header (PNODE) and a second, adiabatic flash drum (DTANK) with a drain, and a vent
node (NODE) that joins the two vapours. 100 trains give 500 units, 1200 streams, 1100 valves and
800 regulators over 20 components; the plant starts with its pumps, steam and controllers on.
Python 3 standard library only; the output depends only on the arguments.
"""

import argparse
import os
import random

# name, Mw kg/kmol, Tc K, Pc kPa, omega, Tb K, dHvap(Tb) kJ/kmol, liquid density kg/m3,
# CpL and CpV kJ/(kmol K). Approximate values after Poling, Prausnitz and O'Connell, "The
# Properties of Gases and Liquids", 5th ed., and the NIST Chemistry WebBook.
COMPONENTS = [
    ("WATER", 18.015, 647.1, 22064, 0.345, 373.15, 40660, 998, 75.3, 33.6),
    ("METHANOL", 32.042, 512.6, 8097, 0.565, 337.85, 35210, 791, 81.1, 44.1),
    ("ETHANOL", 46.069, 513.9, 6148, 0.645, 351.4, 38560, 789, 112.4, 65.6),
    ("PROPANOL", 60.096, 536.8, 5170, 0.622, 370.3, 41440, 803, 143.9, 85.6),
    ("ACETONE", 58.080, 508.1, 4700, 0.307, 329.2, 29100, 784, 126.3, 75.0),
    ("BENZENE", 78.114, 562.0, 4890, 0.210, 353.2, 30720, 876, 136.0, 82.4),
    ("TOLUENE", 92.141, 591.8, 4106, 0.264, 383.8, 33180, 867, 157.0, 103.7),
    ("PENTANE", 72.150, 469.7, 3370, 0.251, 309.2, 25790, 626, 167.2, 120.1),
    ("HEXANE", 86.177, 507.6, 3025, 0.301, 341.9, 28850, 655, 195.6, 143.1),
    ("HEPTANE", 100.20, 540.2, 2740, 0.350, 371.6, 31770, 684, 224.7, 166.0),
    ("OCTANE", 114.23, 568.7, 2490, 0.399, 398.8, 34410, 703, 254.6, 188.9),
    ("CYCLOHEXANE", 84.160, 553.5, 4073, 0.211, 353.9, 29970, 779, 156.0, 106.3),
    ("NITROGEN", 28.014, 126.2, 3394, 0.037, 77.35, 5570, 806, 29.1, 29.1),
    ("METHANE", 16.043, 190.6, 4599, 0.012, 111.7, 8190, 423, 35.7, 35.7),
    ("ETHANE", 30.070, 305.3, 4872, 0.100, 184.6, 14690, 544, 52.5, 52.5),
    ("PROPANE", 44.097, 369.8, 4248, 0.152, 231.1, 19040, 582, 98.4, 73.6),
    ("BUTANE", 58.123, 425.1, 3796, 0.200, 272.7, 22440, 601, 140.9, 98.5),
    ("ISOBUTANE", 58.123, 407.8, 3640, 0.184, 261.4, 21300, 594, 137.0, 96.6),
    ("ETHYLBENZENE", 106.17, 617.2, 3606, 0.303, 409.3, 35570, 867, 183.2, 128.4),
    ("PXYLENE", 106.17, 616.2, 3511, 0.322, 411.5, 35670, 861, 181.7, 126.9),
]
NC = len(COMPONENTS)
WATER, METHANOL, NITROGEN = 0, 1, 12


def basic_file():
    lines = ["/ Component data of the large benchmark plant (see generate.py for the sources)",
             "/ name Mw - v Tc Pc - - a CpL - aL bL - CpV - aV bV -", str(NC)]
    for name, mw, tc, pc, omega, tb, dh, rho, cpl, cpv in COMPONENTS:
        a = 5.373 * (1 + omega)
        av = dh + (cpl - cpv) * tb
        lines.append(f"{name} {mw} 0 {mw / rho:.5f} {tc} {pc} 0 0 {a:.4f} {cpl} 0 0 {cpl} 0 "
                     f"{cpv} 0 {av:.1f} {cpv} 0")
    return "\n".join(lines) + "\n$END\n"


def composition(rng):
    """A feed: mostly methanol and water, the rest spread over the other liquids."""
    x = [0.0] * NC
    x[METHANOL] = 0.25 + 0.1 * rng.random()
    x[WATER] = 0.6
    others = [c for c in range(NC) if c not in (WATER, METHANOL, NITROGEN)]
    rest = 1 - x[METHANOL] - x[WATER]
    weights = [rng.random() for _ in others]
    for c, w in zip(others, weights):
        x[c] = rest * w / sum(weights)
    return x


def fmt(x):
    return " ".join(f"{v:.6f}" for v in x)


class Plant:
    def __init__(self, trains, seed):
        self.rng = random.Random(seed)
        self.trains = trains
        self.topology = []
        self.streams = []
        self.valves = []
        self.regulators = []
        self.gauges = []
        self.manuals = []
        self.switches = []
        self.pnodes = []
        self.nodes = []
        self.dtanks = []
        self.wiring = []

    def stream(self, name, T, Pfr, Pto, V, x):
        self.streams.append(f"{name} 0 {T} {Pfr} {Pto} {V} 0 {fmt(x)} 0")

    def reg(self, name, pv, sv, lo, hi, kp, ti, rev, unit):
        self.regulators.append(
            f"R {name} 1 0 0 - {pv} {sv} 0 {lo} {hi} {lo} {hi} {lo} {hi} {kp} {ti} 0 {unit} "
            f"{name} 0 {rev}")

    def valve(self, name, phase, inlet, outlet, source, f0, dp0):
        self.valves.append(f"V {name} 24 {phase} {inlet} {outlet} {source} - - - 1 0 0 {f0} "
                           f"{dp0} 0 0 0 0 0 1")

    def train(self, k):
        t = f"{k:03d}"
        x = composition(self.rng)
        blanket = [0.0] * NC
        blanket[NITROGEN], blanket[WATER], blanket[METHANOL] = 0.975, 0.02, 0.005
        steam = [0.0] * NC
        steam[WATER] = 1
        pna, d1, pnb, d2, node = f"PNA{t}", f"D1_{t}", f"PNB{t}", f"D2_{t}", f"N{t}"
        fa, fb, f1, v1, l1 = f"FEEDA{t}", f"FEEDB{t}", f"F1_{t}", f"V1_{t}", f"L1_{t}"
        f2, v2, l2, dr = f"F2_{t}", f"V2_{t}", f"L2_{t}", f"DR{t}"
        stm, cond, vent = f"STM{t}", f"COND{t}", f"VENT{t}"
        self.topology += [
            f"PNODE {pna} +{fa} +{fb} -{f1}",
            f"DTANK {d1} +{f1} -{v1} -{l1} +{stm} -{cond}",
            f"PNODE {pnb} +{l1} -{f2}",
            f"DTANK {d2} +{f2} -{v2} -{l2} -{dr}",
            f"NODE {node} +{v1} -{vent} +{v2}",
        ]
        self.stream(fa, 40, 600, 101.325, 0, x)
        self.stream(fb, 40, 600, 101.325, 0, x)
        self.stream(f1, 40, 101.325, 101.325, 0, x)
        self.stream(v1, 25, 101.325, 101.325, 1, blanket)
        self.stream(l1, 25, 101.325, 101.325, 0, x)
        self.stream(f2, 25, 101.325, 101.325, 0, x)
        self.stream(v2, 25, 101.325, 101.325, 1, blanket)
        self.stream(l2, 25, 101.325, 101.325, 0, x)
        self.stream(dr, 25, 101.325, 101.325, 0, x)
        self.stream(stm, 160, 600, 600, 1, steam)
        self.stream(cond, 25, 400, 400, 0, steam)
        self.stream(vent, 25, 105, 101.325, 1, blanket)

        self.valve(f"HVA{t}", 0, fa, "-", f"HCA{t}", 30, 100)
        self.valve(f"FVB{t}", 0, fb, "-", f"FICB{t}", 40, 100)
        self.valve(f"FV1{t}", 0, f1, "-", f"FIC1{t}", 80, 300)
        self.valve(f"PV1{t}", 1, v1, "-", f"PIC1{t}", 25, 50)
        self.valve(f"LV1{t}", 0, l1, "-", f"LIC1{t}", 80, 30)
        self.valve(f"TV1{t}", 1, stm, cond, f"TIC1{t}", 40, 200)
        self.valve(f"FV2{t}", 0, f2, "-", f"FIC2{t}", 80, 30)
        self.valve(f"PV2{t}", 1, v2, "-", f"PIC2{t}", 25, 10)
        self.valve(f"LV2{t}", 0, l2, "-", f"LIC2{t}", 80, 15)
        self.valve(f"HVV{t}", 1, vent, "-", f"HCV{t}", 40, 4)
        self.valve(f"HVD{t}", 0, dr, "-", f"HCD{t}", 10, 15)

        self.reg(f"FICB{t}", 0, 20, 0, 100, 0.5, 10, 1, "kmolh")
        self.reg(f"FIC1{t}", 0, 50, 0, 100, 0.5, 10, 1, "kmolh")
        self.reg(f"PIC1{t}", 101, 150, 0, 300, 1.0, 60, 0, "kPa")
        self.reg(f"LIC1{t}", 0, 50, 0, 100, 2.0, 900, 0, "%")
        self.reg(f"TIC1{t}", 25, 95, 0, 150, 2.0, 300, 1, "C")
        self.reg(f"FIC2{t}", 0, 40, 0, 100, 0.5, 10, 1, "kmolh")
        self.reg(f"PIC2{t}", 101, 115, 0, 300, 1.0, 60, 0, "kPa")
        self.reg(f"LIC2{t}", 0, 50, 0, 100, 2.0, 900, 0, "%")
        for tag, source, scale in ((f"FICB{t}", f"F {fb}", ""), (f"FIC1{t}", f"F {f1}", ""),
                                   (f"PIC1{t}", f"UNIT {d1} P", ""),
                                   (f"LIC1{t}", f"UNIT {d1} LEVEL", " 62.5 0 0 100"),
                                   (f"TIC1{t}", f"UNIT {d1} T", " 1 -273.15"),
                                   (f"FIC2{t}", f"F {f2}", ""), (f"PIC2{t}", f"UNIT {d2} P", ""),
                                   (f"LIC2{t}", f"UNIT {d2} LEVEL", " 62.5 0 0 100")):
            self.wiring.append(f"REGULATOR {tag} {source}{scale}")

        for tag, source in ((f"TI{t}", f"T {fa}"), (f"PI{t}", f"UNIT {pna} P"),
                            (f"FI{t}", f"F {v1}"), (f"LI{t}", f"UNIT {d2} LEVEL")):
            self.gauges.append(f"G {tag} 0 0 1000 0 1000 0 1000 - {tag}")
            self.wiring.append(f"GAUGE {tag} {source}")
        self.manuals += [f"M HCA{t} 1", f"M HCV{t} 1", f"M HCD{t} 0"]
        self.switches += [f"S XSA{t} HVA{t} 0 1", f"S XSS{t} TV1{t} 1 1"]
        self.pnodes += [f"P {pna} 0 101.325 1 0.05", f"P {pnb} 0 101.325 1 0.05"]
        self.nodes.append(f"N {node} 2")
        ones = " ".join(["1"] * NC)
        self.dtanks += [f"T {d1} 1.0 2.0 1.6 0.3 1 1 6000 {ones}",
                        f"T {d2} 1.0 2.0 1.6 0.3 0 0 0 {ones}"]

    def write(self, folder):
        for k in range(1, self.trains + 1):
            self.train(k)
        os.makedirs(folder, exist_ok=True)

        def put(name, text):
            with open(os.path.join(folder, name), "w", encoding="ascii") as f:
                f.write(text)

        put("pmdata01.idx", "/ Large benchmark plant: data index of station 1\n"
            "Basic = large.bas\nProcess = large.prc\nStream = large.str\nUnit = large.unt\n"
            "Table = large.tab\nUpDown1 = updn1_\nUpDown2 = updn2_\nDownUp1 = dnup1_\n"
            "DownUp2 = dnup2_\nCommand = cmd\nMark = mark.txt\nState = st\nBoard = board.dat\n"
            "$END\n")
        put("large.bas", basic_file())
        put("large.prc", f"/ Large benchmark plant, {self.trains} two-stage flash trains\n"
            f"Large plant: {self.trains} flash trains\n" + "\n".join(self.topology) + "\n$END\n")
        put("large.str", "/ name F T Pfr Pto V At x... flag\n" + "\n".join(self.streams) +
            "\n$END\n")
        sections = [("VALVE", self.valves), ("REGULATOR", self.regulators),
                    ("GAUGE", self.gauges), ("MANUAL", self.manuals),
                    ("TSWITCH", self.switches), ("PNODE", self.pnodes), ("NODE", self.nodes),
                    ("DTANK", self.dtanks)]
        put("large.unt", "/ Large benchmark plant: control elements and unit parameters\n" +
            "".join(f"${name}\n" + "\n".join(lines) + "\n$END\n" for name, lines in sections))
        put("wiring.dat", "/ Measurement wiring of the large benchmark plant\n" +
            "\n".join(self.wiring) + "\n$END\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("outdir", help="folder that receives the model folder 'user'")
    parser.add_argument("--trains", type=int, default=100, help="flash trains (default 100)")
    parser.add_argument("--seed", type=int, default=1, help="seed of the feed compositions")
    args = parser.parse_args()
    if not 1 <= args.trains <= 100:
        parser.error("--trains must be 1 to 100 (100 trains reach the file limits)")
    Plant(args.trains, args.seed).write(os.path.join(args.outdir, "user"))


if __name__ == "__main__":
    main()
