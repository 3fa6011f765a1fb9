#!/usr/bin/env python3
"""Draws the operator screens of the fired heater exercise (demo/furnace): the overview of the
heater H201, the reactor R201 and the product cooler E201, with the same drawing kit as the
flash-drum screens (make_screens.py), its screen list graph.lst, from one layout.

    python3 tools/artwork/make_furnace_screens.py [OUTPUT_FOLDER]
        (default demo/furnace/station/MAP)"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from make_screens import (DIM, FRAME, OUTLINE, PIPE, VESSEL, GREY91, LAMP, Screen,  # noqa: E402
                          arrow_right, drum, exchanger, text_width, use_plant,
                          write_descriptions)

use_plant(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "demo", "furnace",
                       "user", "furnace.unt"))

FIRE = (190, 120, 90)   # refractory lining of the firebox
FLUE = (150, 152, 156)  # the convection section and the stack


def heater(s, x0, y0, x1, y1):
    """The firebox (radiant box) with its lining, the convection section and the stack above."""
    c = s.c
    c.fill(x0, y0, x1, y1, OUTLINE)
    c.fill(x0 + 4, y0 + 4, x1 - 4, y1 - 4, FIRE)
    c.fill(x0 + 14, y0 + 14, x1 - 14, y1 - 14, VESSEL)
    cx = (x0 + x1) // 2
    # Convection section and stack.
    c.fill(cx - 50, y0 - 110, cx + 50, y0, OUTLINE)
    c.fill(cx - 46, y0 - 106, cx + 46, y0, FLUE)
    c.fill(cx - 16, y0 - 190, cx + 16, y0 - 110, OUTLINE)
    c.fill(cx - 12, y0 - 186, cx + 12, y0 - 110, FLUE)
    return cx


def coil(c, x0, x1, y, rows, pitch):
    """A serpentine tube coil across a section."""
    for k in range(rows):
        yy = y + k * pitch
        c.hline(x0, x1, yy, PIPE)
        if k + 1 < rows:
            c.vline(x1 if k % 2 == 0 else x0, yy, yy + pitch, PIPE)


def burner(s, cx, cy, switch):
    """A burner at the floor: its flame tip in the recoloured grey (red off, green lit by its
    switch); a click opens the igniter's faceplate."""
    c = s.c
    c.fill(cx - 12, cy, cx + 13, cy + 12, OUTLINE)
    for d in range(0, 22):
        half = (22 - d) // 3
        c.fill(cx - half, cy - d, cx + half + 1, cy - d + 1, GREY91)
    s.colour_change((cx - 8, cy - 22, cx + 9, cy + 1), switch)
    s.jump((cx - 12, cy - 22, cx + 13, cy + 12), switch)
    c.text(cx - text_width(switch) // 2, cy + 18, switch, DIM)


def overview():
    s = Screen("furnace", "FIRED HEATER H201   HYDRODEALKYLATION REACTOR R201")
    c = s.c
    x = s.page_button(700, 7, "<< PREV", "BKPage")
    s.page_button(x + 10, 7, "NEXT >>", "FFPage")

    # The heater: firebox with the radiant coil, convection coil, stack with its damper.
    cx = heater(s, 300, 250, 520, 560)
    coil(c, 330, 490, 290, 8, 30)
    coil(c, cx - 40, cx + 40, 162, 3, 26)
    c.text(236, 530, "H201", DIM)
    s.valve(cx, 44 + 24, "HV204", vertical=True, colour_tag="HC204")
    s.readout(cx + 110, 60, "TI203", 0, 6, 1, "STACK", w=100)
    s.readout(cx + 150, 150, "AI205", 0, 6, 2, "O2", w=100)
    s.readout(cx + 150, 182, "AI206", 0, 6, 2, "FUEL", w=100)
    s.readout(610, 300, "TI202", 0, 6, 1, "BOX", w=100)
    s.readout(610, 332, "PI204", 0, 6, 1, "PA", w=100)
    s.readout(610, 364, "TI211", 0, 6, 1, "TUBE", w=100)
    s.readout(610, 396, "QI210", 0, 6, 0, "KW", w=100)
    s.readout(610, 428, "XI201", 0, 3, 0, "FLAME", w=100)

    # Burners at the floor, fuel through the block valve XS205 and FV201 (TIC201).
    burner(s, 370, 548, "BS201")
    burner(s, 450, 548, "BS202")
    c.text(20, 600, "FUEL GAS", DIM)
    c.hline(0, 410, 640, PIPE)
    c.vline(410, 580, 640, PIPE)
    s.valve(120, 640, "XS205")
    s.valve(220, 640, "FV201", colour_tag="TIC201")
    s.readout(290, 652, "FI201", 0, 6, 1, "FI", w=96)

    # Air: the forced-draft fan XS203 and the register FV202 (HC202) into the firebox floor.
    c.text(20, 700, "AIR", DIM)
    c.hline(0, 60, 720, PIPE)
    s.pump(90, 720, "XS203", "FAN")
    c.hline(114, 470, 704, PIPE)
    c.vline(470, 580, 704, PIPE)
    s.valve(200, 704, "FV202", colour_tag="HC202")
    s.readout(290, 712, "FI202", 0, 6, 1, "FI", w=96)
    s.readout(290, 740, "FQ202", 0, 8, 0, "FQ", w=120)

    # Process: feed through FV205 (FIC205) into the convection coil, down to the radiant coil,
    # out to the reactor R201 and the cooler E201.
    c.text(20, 140, "FEED", DIM)
    c.hline(0, cx - 40, 162, PIPE)
    s.valve(120, 162, "FV205", colour_tag="FIC205")
    c.vline(cx + 40, 214, 290, PIPE)
    c.hline(490, 650, 500, PIPE)
    s.readout(580, 460, "TIC201", 0, 6, 1, "OUT", w=100)
    arrow_right(c, 740, 500)
    drum(c, 770, 380, 850, 560)
    c.text(786, 570, "R201", DIM)
    c.hline(650, 770, 500, PIPE)
    s.readout(870, 380, "TI207", 0, 6, 1, None, w=100)
    c.vline(810, 560, 620, PIPE)
    c.hline(810, 860, 620, PIPE)
    exchanger(s, 880, 620, "E201")
    s.valve(880, 690, "HV208", vertical=True, colour_tag="HC208")
    c.hline(897, 1024, 620, PIPE)
    c.text(930, 600, "PRODUCT", DIM)
    s.readout(920, 640, "TI209", 0, 6, 1, None, w=100)
    s.readout(940, 556, "AI208", 0, 6, 2, "C6H6", w=84)

    # The operator's blocks.
    s.compact_controller(20, 60, "TIC201")
    s.compact_controller(150, 60, "FIC205", w=150)
    s.compact_manual(20, 230, "HC202")
    s.compact_manual(20, 300, "HC204")
    s.compact_manual(20, 370, "HC208")
    s.compact_switch(20, 440, "XS203", "停", "运行")
    s.compact_switch(150, 440, "XS205", "关", "开")
    s.compact_switch(150, 230, "stop", "未确认", "稳态", title="确认稳态")
    return s


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "demo", "furnace",
                                                              "station", "MAP")
    os.makedirs(out, exist_ok=True)
    overview().save(out)
    with open(os.path.join(out, "graph.lst"), "wb") as f:
        f.write("furnace    加热炉\n".encode("gbk"))
    write_descriptions(out, (("XS203", "送风机"), ("XS205", "燃料切断阀"), ("BS201", "燃烧器1点火"),
                             ("BS202", "燃烧器2点火"), ("FL201", "火焰检测联锁"),
                             ("stop", "确认稳态"), ("HC202", "风门FV202"), ("HC204", "烟道挡板HV204"),
                             ("HC208", "冷却水阀HV208"), ("HC209", "炉管泄漏HV209(事故)")))


if __name__ == "__main__":
    main()
