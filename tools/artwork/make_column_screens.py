#!/usr/bin/env python3
"""Draws the operator screens of the methanol-water column exercise (demo/column): the overview
of the column T101 with its preheater E101, condenser drum C101 and reboiler E102, and the
column screen with the tray temperature profile as bars, with the same drawing kit as the
flash-drum screens (make_screens.py), and its screen list graph.lst, from one layout.

    python3 tools/artwork/make_column_screens.py [OUTPUT_FOLDER]
        (default demo/column/station/MAP)"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from make_screens import (DIM, FRAME, OUTLINE, PIPE, VESSEL, BOX, PANEL, BAND, TEXT,  # noqa: E402
                          Screen, arrow_right, drum, exchanger, text_width, write_descriptions)

TRAYS = 20
TRAY_TOP = 120  # C: the upper end of the tray temperature bars


def column(s, x0, y0, x1, y1):
    """The column shell with its trays drawn across it (tray 1 at the top); returns the y of
    each tray line, top first."""
    c = s.c
    drum(c, x0, y0, x1, y1)
    top, bottom = y0 + 40, y1 - 60
    pitch = (bottom - top) / (TRAYS - 1)
    ys = [int(top + k * pitch) for k in range(TRAYS)]
    for k, y in enumerate(ys):
        # Sieve trays with their downcomers on alternate sides.
        if k % 2 == 0:
            c.hline(x0 + 4, x1 - 16, y, OUTLINE, 2)
            c.vline(x1 - 16, y, y + 12, OUTLINE, 2)
        else:
            c.hline(x0 + 16, x1 - 4, y, OUTLINE, 2)
            c.vline(x0 + 16, y, y + 12, OUTLINE, 2)
    return ys


def horizontal_drum(c, x0, y0, x1, y1):
    """A horizontal drum: rounded ends, outline and fill."""
    c.fill(x0 + 12, y0, x1 - 12, y1, OUTLINE)
    c.fill(x0 + 12, y0 + 3, x1 - 12, y1 - 3, VESSEL)
    cy, r = (y0 + y1) // 2, (y1 - y0) // 2
    for end, sign in ((x0 + 12, -1), (x1 - 12, 1)):
        for d in range(0, 13):
            half = int(r * (1 - (d / 13) ** 2) ** 0.5)
            c.fill(end + sign * d, cy - half, end + sign * d + 1, cy + half + 1, OUTLINE)
            if half > 3:
                c.fill(end + sign * d, cy - half + 3, end + sign * d + 1, cy + half - 2, VESSEL)


def overview():
    s = Screen("column", "METHANOL-WATER COLUMN T101   OVERVIEW")
    c = s.c
    x = s.page_button(700, 7, "<< PREV", "BKPage")
    s.page_button(x + 10, 7, "NEXT >>", "FFPage")

    # The column.
    x0, x1 = 430, 510
    ys = column(s, x0, 80, x1, 700)
    c.text(446, 708, "T101", DIM)
    s.jump((x0, 80, x1, 700), "profile")  # the column screen with its profile
    s.readout(330, 96, "TI201", 0, 6, 1, "TOP", w=90)
    s.readout(530, ys[9] - 12, "TI210", 0, 6, 1, None, w=90)
    s.readout(530, ys[19] - 12, "TI220", 0, 6, 1, None, w=90)
    s.readout(530, 660, "PI103", 0, 6, 1, None, w=90)
    s.level_bar(x1 - 28, 640, x1 - 12, 690, "LIC108", 100)

    # Feed: FV101 (FIC101) through the preheater E101 (TIC101) onto tray 10.
    yf = ys[9]
    c.text(290, yf - 44, "FEED", DIM)
    c.hline(290, x0, yf, PIPE)
    s.valve(318, yf, "FV101", colour_tag="FIC101")
    exchanger(s, 384, yf, "E101")
    s.readout(330, yf + 40, "TIC101", 0, 6, 1, None, w=90)
    arrow_right(c, x0, yf)

    # Overhead vapour HV103 to the condenser drum C101; its cooling water PV111 (PIC102, block
    # HC111) and its vent PV102.
    c.vline(470, 58, 80, PIPE)
    c.hline(470, 660, 58, PIPE)
    c.vline(660, 58, 110, PIPE)
    s.readout(560, 64, "FI113", 0, 6, 1, None, w=86)
    horizontal_drum(c, 620, 110, 860, 180)
    c.text(700, 186, "C101", DIM)
    s.level_bar(840, 120, 852, 170, "LIC105", 100)
    c.hline(700, 1024, 90, PIPE)
    c.vline(700, 90, 110, PIPE)
    s.valve(900, 90, "PV102", colour_tag="PIC102")
    c.text(950, 68, "VENT", DIM)
    c.text(880, 214, "CW", DIM)
    c.hline(760, 1024, 236, PIPE)
    c.vline(760, 180, 236, PIPE)
    s.valve(930, 236, "PV111", colour_tag="PIC102")
    s.readout(800, 258, "TI111", 0, 6, 1, "CWR", w=86)
    s.readout(630, 206, "QI110", 0, 6, 0, "KW", w=80)

    # Condensate: the reflux pump XS104, the reflux FV104 (FIC104) back onto tray 1, the
    # distillate FV105 (FIC105, block XS105).
    c.vline(660, 180, 330, PIPE)
    s.pump(660, 352, "XS104", "P104")
    c.vline(660, 374, 420, PIPE)
    c.hline(560, 1024, 420, PIPE)
    c.vline(560, ys[0], 420, PIPE)
    c.hline(x1, 560, ys[0], PIPE)
    s.valve(560, 300, "FV104", vertical=True, colour_tag="FIC104")
    s.valve(800, 420, "FV105", colour_tag="FIC105")
    c.text(900, 396, "DISTILLATE", DIM)
    s.readout(910, 440, "AI105", 0, 6, 2, "MEOH", w=90)

    # Bottom: the thermosiphon reboiler E102 on steam FV109 (FIC109, block XS109); the bottom
    # product LV108 (LIC108).
    c.hline(x1 - 40, 640, 730, PIPE)
    c.vline(x1 - 40, 700, 730, PIPE)
    exchanger(s, 660, 600, "E102")
    c.vline(640, 600, 730, PIPE)
    c.hline(x1, 660, ys[19] + 16, PIPE)
    c.vline(660, ys[19] + 16, 583, PIPE)
    s.readout(690, 560, "TI114", 0, 6, 1, None, w=90)
    c.text(820, 600, "STEAM", DIM)
    c.hline(677, 1024, 620, PIPE)
    s.valve(880, 620, "FV109", colour_tag="FIC109")
    c.hline(640, 1024, 730, PIPE)
    s.valve(800, 730, "LV108", colour_tag="LIC108")
    c.text(890, 740, "BOTTOMS", DIM)
    s.readout(910, 692, "AI108", 0, 6, 2, "MEOH", w=90)

    # The operator's blocks.
    blocks = (("FIC101", 60), ("TIC101", 126), ("PIC102", 192), ("FIC104", 258),
              ("LIC105", 324), ("FIC105", 390), ("LIC108", 456), ("FIC109", 522))
    for tag, y in blocks:
        s.compact_controller(20, y, tag)
    s.compact_manual(150, 60, "HC111")
    s.compact_switch(150, 126, "XS104", "停", "运行")
    s.compact_switch(150, 192, "XS105", "关", "开")
    s.compact_switch(150, 258, "XS109", "关", "开")
    s.compact_switch(150, 588, "stop", "未确认", "稳态")
    return s


def profile():
    s = Screen("profile", "COLUMN T101   TRAY TEMPERATURES")
    c = s.c
    x = s.page_button(600, 7, "OVERVIEW", "PageFirst")
    x = s.page_button(x + 10, 7, "<< PREV", "BKPage")
    s.page_button(x + 10, 7, "NEXT >>", "FFPage")

    # The profile: one bar a tray (0 .. 120 C), tray 1 (the top) on the left.
    c.fill(20, 60, 740, 700, PANEL)
    c.frame(20, 60, 740, 700, FRAME)
    c.text(36, 70, "TRAY TEMPERATURE  C", TEXT)
    x0, pitch, top, bottom = 60, 34, 110, 560
    for t in (0, 20, 40, 60, 80, 100, 120):  # the scale, with its grid
        y = bottom - (bottom - top) * t // TRAY_TOP
        c.hline(x0 - 8, x0 + pitch * TRAYS, y, BAND, 1)
        c.text(24, y - 6, "%3d" % t, DIM, 1)
    for k in range(TRAYS):
        bx = x0 + k * pitch
        tag = "TI2%02d" % (k + 1)
        s.level_bar(bx, top, bx + 20, bottom, tag, TRAY_TOP)
        label = "%d" % (k + 1)
        c.text(bx + 10 - text_width(label, 1) // 2, bottom + 8, label, DIM, 1)
    c.text(60, 590, "TOP", DIM)
    c.text(x0 + pitch * (TRAYS - 1) - 40, 590, "BOTTOM", DIM)
    c.text(300, 590, "FEED ON TRAY 10", DIM)

    # The values, tray by tray.
    c.fill(760, 60, 1010, 700, PANEL)
    c.frame(760, 60, 1010, 700, FRAME)
    for k in range(TRAYS):
        y = 72 + k * 31
        label = "TRAY %2d" % (k + 1)
        c.text(772, y + 5, label, DIM)
        c.fill(890, y, 990, y + 24, BOX)
        c.frame(890, y, 990, y + 24, FRAME)
        s.digit((892, y + 3, 988, y + 22), "TI2%02d" % (k + 1), 0, 6, 1)

    # The column's main values beneath the profile.
    s.readout(140, 620, "PIC102", 0, 6, 1, "PTOP", w=100)
    s.readout(140, 652, "PI103", 0, 6, 1, "PBOT", w=100)
    s.readout(360, 620, "AI105", 0, 6, 2, "MEOH TOP", w=100)
    s.readout(360, 652, "AI108", 0, 6, 2, "MEOH BOT", w=100)
    s.readout(600, 620, "FI113", 0, 6, 1, "VAPOUR", w=100)
    s.readout(600, 652, "FIC104", 0, 6, 1, "REFLUX", w=100)
    return s


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "demo", "column",
                                                              "station", "MAP")
    os.makedirs(out, exist_ok=True)
    for screen in (overview(), profile()):
        screen.save(out)
    with open(os.path.join(out, "graph.lst"), "wb") as f:
        f.write("column     精馏塔\n".encode("gbk"))
        f.write("profile    塔板温度\n".encode("gbk"))
    write_descriptions(out, (("XS104", "回流泵P104"), ("XS105", "馏出液截止阀"),
                             ("XS109", "再沸器蒸汽截止阀"), ("stop", "确认稳态"),
                             ("HC111", "冷却水截止阀")))


if __name__ == "__main__":
    main()
