#!/usr/bin/env python3
"""Draws the demo plant's operator screens: the background bitmaps (24-bit BMP), their element
files (.zdt) and the screen list graph.lst, from one layout, so that pictures and elements
always agree. Python 3 standard library only; all artwork is our own.

    python3 tools/artwork/make_screens.py [OUTPUT_FOLDER]   (default demo/station/MAP)

Style: calm greys; colour only where the station recolours it (equipment drawn in RGB(91,91,91)
inside colour-change and switch areas turns red when off and green when on) and in the bars.

Rules the screens keep:
- no one-click action: a switch is reached through a faceplate area (or its picture element),
  never through a switch area, so OPEN and CLOSE of its faceplate act on it;
- every read-out's rectangle holds its longest text (the element at the top of its range, an
  output at 100 %) in the station's read-out font; readout() widens its box to it and digit()
  refuses a rectangle that is too narrow. Units and ranges come from the demo plant's unit
  parameter file;
- descriptions of the switches and manual operators, which their records do not carry, go to
  ElementText.def beside the screens."""

import os
import struct
import sys

from font5x7 import glyph

W, H = 1024, 768

BG = (200, 202, 204)
BAND = (176, 178, 182)
PANEL = (216, 218, 220)
BOX = (236, 237, 238)
FRAME = (120, 122, 126)
PIPE = (104, 106, 110)
OUTLINE = (58, 60, 64)
VESSEL = (180, 182, 186)
TEXT = (34, 36, 40)
DIM = (84, 86, 90)
GREY91 = (91, 91, 91)  # recoloured by the station
LAMP = (0, 255, 0)  # blinks while its switch is on
STEAM = (150, 152, 156)

# Palette numbers of the station (read-outs, texts) and bar colour indices (number - 1).
BLACK, NAVY, RED = 1, 13, 4
BAR_MARKER, BAR_LIQUID, BAR_BLANK = 0, 9, 15  # teal liquid on light grey


class Canvas:
    def __init__(self, w, h, colour):
        self.w, self.h = w, h
        self.px = bytearray(bytes(colour) * (w * h))

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            i = (y * self.w + x) * 3
            self.px[i:i + 3] = bytes(c)

    def fill(self, x0, y0, x1, y1, c):
        """Fills x0..x1-1, y0..y1-1."""
        x0, x1 = max(x0, 0), min(x1, self.w)
        row = bytes(c) * max(x1 - x0, 0)
        for y in range(max(y0, 0), min(y1, self.h)):
            i = (y * self.w + x0) * 3
            self.px[i:i + len(row)] = row

    def frame(self, x0, y0, x1, y1, c, t=1):
        self.fill(x0, y0, x1, y0 + t, c)
        self.fill(x0, y1 - t, x1, y1, c)
        self.fill(x0, y0, x0 + t, y1, c)
        self.fill(x1 - t, y0, x1, y1, c)

    def hline(self, x0, x1, y, c, t=3):
        if x1 < x0:
            x0, x1 = x1, x0
        self.fill(x0, y - t // 2, x1 + 1, y - t // 2 + t, c)

    def vline(self, x, y0, y1, c, t=3):
        if y1 < y0:
            y0, y1 = y1, y0
        self.fill(x - t // 2, y0, x - t // 2 + t, y1 + 1, c)

    def disc(self, cx, cy, r, c):
        for y in range(-r, r + 1):
            for x in range(-r, r + 1):
                if x * x + y * y <= r * r:
                    self.put(cx + x, cy + y, c)

    def ring(self, cx, cy, r, c, t=2):
        for y in range(-r, r + 1):
            for x in range(-r, r + 1):
                d = x * x + y * y
                if (r - t) * (r - t) < d <= r * r:
                    self.put(cx + x, cy + y, c)

    def text(self, x, y, s, c=TEXT, scale=2):
        for ch in s:
            for gy, row in enumerate(glyph(ch)):
                for gx, cell in enumerate(row):
                    if cell == "#":
                        self.fill(x + gx * scale, y + gy * scale, x + (gx + 1) * scale,
                                  y + (gy + 1) * scale, c)
            x += 6 * scale

    def save_bmp(self, path):
        """8-bit palette BMP, RLE8-compressed (runs only), rows bottom-up."""
        palette, index = [], {}
        rows = []
        for y in range(self.h - 1, -1, -1):
            line = self.px[y * self.w * 3:(y + 1) * self.w * 3]
            row = []
            for x in range(self.w):
                c = bytes(line[3 * x:3 * x + 3])
                if c not in index:
                    if len(palette) == 256:
                        raise SystemExit("more than 256 colours in " + path)
                    index[c] = len(palette)
                    palette.append(c)
                row.append(index[c])
            rows.append(row)
        data = bytearray()
        for row in rows:
            x = 0
            while x < len(row):
                n = 1
                while x + n < len(row) and n < 255 and row[x + n] == row[x]:
                    n += 1
                data += bytes((n, row[x]))
                x += n
            data += b"\0\0"  # end of line
        data += b"\0\1"  # end of bitmap
        table = b"".join(bytes((c[2], c[1], c[0], 0)) for c in palette)
        offset = 54 + len(table)
        header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
        info = struct.pack("<IiiHHIIiiII", 40, self.w, self.h, 1, 8, 1, len(data), 2835, 2835,
                           len(palette), 0)
        with open(path, "wb") as f:
            f.write(header + info + table + data)


def text_width(s, scale=2):
    return len(s) * 6 * scale - scale


# Advances of the station's read-out font (16 px) in pixels; a character not listed counts 11,
# a Chinese character 16.
ADVANCE = {" ": 5, ".": 5, "-": 5, "+": 10, "%": 11, "/": 8, "f": 5, "i": 4, "j": 4, "l": 4,
           "r": 5, "t": 5, "m": 13, "w": 11, "v": 7, "x": 7, "y": 7, "z": 7, "c": 8, "g": 8,
           "k": 8, "s": 8, "I": 4, "J": 6, "M": 13, "W": 13, "\u2103": 15}
ADVANCE.update({d: 10 for d in "0123456789"})
ADVANCE.update({ch: 9 for ch in "abdehnopquAEPVXYZ"})
ADVANCE.update({ch: 10 for ch in "BCKRSU"})
ADVANCE.update({"F": 8, "L": 8, "T": 8})


def shown_width(text):
    """Width in pixels of a text drawn by the station (read-out font)."""
    return sum(ADVANCE.get(ch, 16 if ord(ch) > 0x7F else 11) for ch in text)


# Units shown on screen for the units the 5-character field holds without a slash.
SHOWN_UNITS = {"kmolh": "kmol/h", "kgh": "kg/h", "m3h": "m3/h", "Nm3h": "Nm3/h"}


def read_plant(path):
    """Tag -> (unit as shown, top of range) of the regulators and gauges; the manual operators
    (shown in percent) with None as their unit."""
    tags, section = {}, None
    with open(path, "rb") as f:
        for raw in f:
            words = raw.decode("gbk").split()
            if not words or words[0].startswith("/"):
                continue
            if words[0].startswith("$"):
                section = words[0][1:]
                continue
            if section == "REGULATOR" and len(words) > 18:
                tags[words[1].upper()] = (SHOWN_UNITS.get(words[18], words[18]), float(words[10]))
            elif section == "GAUGE" and len(words) > 9:
                tags[words[1].upper()] = (SHOWN_UNITS.get(words[9], words[9]), float(words[4]))
            elif section == "MANUAL" and len(words) > 1:
                tags[words[1].upper()] = (None, 1.0)
    return tags


PLANT = read_plant(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "demo",
                                "plant", "user", "demo.unt"))


def use_plant(path):
    """The unit parameter file whose units and ranges the read-outs are sized for."""
    PLANT.clear()
    PLANT.update(read_plant(path))


def write_descriptions(folder, descriptions):
    """ElementText.def: what each switch and manual operator does, shown by its faceplate."""
    with open(os.path.join(folder, "ElementText.def"), "wb") as f:
        f.write("/ descriptions of the switches and manual operators, shown by their faceplates\n"
                .encode("gbk"))
        for tag, text in descriptions:
            f.write(("%-7s %s\n" % (tag, text)).encode("gbk"))


def longest_readout(tag, kind, width, decimals):
    """The longest text a read-out shows: its element at the top of its range, an output at
    100 %."""
    unit, top = PLANT.get(tag.upper(), ("", 0.0))
    if unit is None or kind == 2:  # a manual operator or a regulator's output
        return "%*.*f%%" % (width, decimals, 100.0)
    return "%*.*f" % (width, decimals, top) + unit


class Screen:
    """A picture and its element blocks, written in the order they were added."""

    def __init__(self, name, title):
        self.name = name
        self.c = Canvas(W, H, BG)
        self.blocks = []
        self.c.fill(0, 0, W, 44, BAND)
        self.c.text(16, 14, title, TEXT, 2)

    def block(self, kind, rect, *lines):
        self.blocks.append([f"{kind} " + "*" * 17, "%d %d %d %d" % rect] +
                           [l if isinstance(l, bytes) else str(l) for l in lines])

    # --- element kinds ---
    def digit(self, rect, tag, kind, width, decimals, colour=BLACK):
        text = longest_readout(tag, kind, width, decimals)
        if shown_width(text) > rect[2] - rect[0]:
            raise SystemExit("%s: the read-out of %s at %d,%d holds %d px, \"%s\" needs %d" %
                             (self.name, tag, rect[0], rect[1], rect[2] - rect[0], text,
                              shown_width(text)))
        self.block(1, rect, tag, f"{kind} {width} {decimals}", colour, 0)

    def bar(self, rect, tag, upper, show=1):
        self.block(2, rect, tag, f"0 {upper}", f"{BAR_MARKER} {BAR_LIQUID} {BAR_BLANK}", show)

    def jump(self, rect, target):
        """A faceplate area or a screen jump (never a switch area: no one-click action)."""
        self.block(3, rect, target, 0)

    def colour_change(self, rect, tag, blink=0):
        self.block(4, rect, tag, 3, 4, 5, blink)

    def changing_text(self, rect, tag, off, on, off_colour=BLACK, on_colour=NAVY):
        self.block(5, rect, tag, off, on, off_colour, on_colour)

    # --- drawing with elements ---
    def readout(self, x, y, tag, kind=0, width=8, decimals=1, label=None, w=150):
        """A read-out box, widened to its longest text; the label (if any) stands left of it."""
        w = max(w, shown_width(longest_readout(tag, kind, width, decimals)) + 6)
        x = min(x, W - 2 - w)  # a widened box stays on the screen
        if label:
            self.c.text(x - text_width(label) - 8, y + 5, label, DIM)
        self.c.fill(x, y, x + w, y + 24, BOX)
        self.c.frame(x, y, x + w, y + 24, FRAME)
        self.digit((x + 2, y + 3, x + w - 4, y + 22), tag, kind, width, decimals)

    def level_bar(self, x0, y0, x1, y1, tag, upper, show=1):
        self.c.frame(x0 - 1, y0 - 1, x1 + 1, y1 + 1, OUTLINE)
        self.bar((x0, y0, x1, y1), tag, upper, show)

    def valve(self, cx, cy, tag, vertical=False, colour_tag=None):
        """A bow-tie valve body in the recoloured grey, bound to the element that opens it."""
        for d in range(-11, 12):
            h = abs(d)
            for e in range(-h, h + 1):
                x, y = (cx + d, cy + e) if not vertical else (cx + e, cy + d)
                self.c.put(x, y, GREY91)
        self.c.vline(cx, cy - 20, cy, OUTLINE, 2) if not vertical else None
        self.c.fill(cx - 7, cy - 24, cx + 8, cy - 19, OUTLINE) if not vertical else None
        self.c.text(cx - text_width(tag) // 2, cy + 16, tag, DIM)
        self.colour_change((cx - 12, cy - 12, cx + 13, cy + 13), colour_tag or tag)

    def pump(self, cx, cy, switch, label):
        self.c.disc(cx, cy, 22, OUTLINE)
        self.c.disc(cx, cy, 19, GREY91)
        self.c.fill(cx - 2, cy - 22, cx + 26, cy - 16, OUTLINE)  # discharge nozzle
        self.c.text(cx - text_width(label) // 2, cy + 30, label, DIM)
        self.colour_change((cx - 22, cy - 22, cx + 23, cy + 23), switch)
        # Run lamp: blinks green while the pump runs.
        self.c.fill(cx + 30, cy + 8, cx + 40, cy + 18, LAMP)
        self.colour_change((cx + 29, cy + 7, cx + 41, cy + 19), switch, blink=1)
        self.jump((cx - 24, cy - 24, cx + 25, cy + 25), switch)

    def controller(self, x, y, tag, w=140):
        """Controller block: tag, mode, PV, SV and MV; the whole block opens the faceplate."""
        c = self.c
        c.fill(x, y, x + w, y + 118, PANEL)
        c.frame(x, y, x + w, y + 118, FRAME)
        c.fill(x, y, x + w, y + 22, BAND)
        c.text(x + 6, y + 4, tag, TEXT)
        c.fill(x + w - 34, y + 2, x + w - 4, y + 20, BOX)
        self.changing_text((x + w - 36, y + 2, x + w - 8, y + 20), tag, "M", "A C", BLACK, NAVY)
        for k, (label, kind) in enumerate((("PV", 0), ("SV", 1), ("MV", 2))):
            yy = y + 28 + 30 * k
            c.text(x + 6, yy + 5, label, DIM)
            c.fill(x + 34, yy, x + w - 6, yy + 24, BOX)
            c.frame(x + 34, yy, x + w - 6, yy + 24, FRAME)
            self.digit((x + 36, yy + 3, x + w - 8, yy + 22), tag, kind, 7, 1)
        self.jump((x, y, x + w, y + 22), tag)

    def manual_block(self, x, y, tag, w=140):
        c = self.c
        c.fill(x, y, x + w, y + 118, PANEL)
        c.frame(x, y, x + w, y + 118, FRAME)
        c.fill(x, y, x + w, y + 22, BAND)
        c.text(x + 6, y + 4, tag, TEXT)
        c.text(x + 6, y + 33, "OUT", DIM)
        c.fill(x + 44, y + 28, x + w - 6, y + 52, BOX)
        c.frame(x + 44, y + 28, x + w - 6, y + 52, FRAME)
        self.digit((x + 46, y + 31, x + w - 8, y + 50), tag, 0, 6, 1)
        self.level_bar(x + 60, y + 60, x + 80, y + 112, tag, 100)  # shown as the output
        self.jump((x, y, x + w, y + 22), tag)

    def switch_block(self, x, y, tag, label, w=140):
        c = self.c
        c.fill(x, y, x + w, y + 118, PANEL)
        c.frame(x, y, x + w, y + 118, FRAME)
        c.fill(x, y, x + w, y + 22, BAND)
        c.text(x + 6, y + 4, tag, TEXT)
        c.text(x + 6, y + 33, label, DIM)
        c.fill(x + 10, y + 56, x + w - 10, y + 80, BOX)
        c.frame(x + 10, y + 56, x + w - 10, y + 80, FRAME)
        self.changing_text((x + 12, y + 59, x + w - 14, y + 78), tag, "停止".encode("gbk"),
                           "运行".encode("gbk"))
        self.jump((x, y, x + w, y + 22), tag)

    def page_button(self, x, y, label, target, w=None):
        w = w or text_width(label) + 24
        self.c.fill(x, y, x + w, y + 30, PANEL)
        self.c.frame(x, y, x + w, y + 30, OUTLINE)
        self.c.text(x + 12, y + 8, label, TEXT)
        self.jump((x, y, x + w, y + 30), target)
        return x + w

    # Compact blocks of the overview's bottom rows (124 x 56): the band opens the faceplate.
    def _compact(self, x, y, tag, w, band=20):
        c = self.c
        c.fill(x, y, x + w, y + 56, PANEL)
        c.frame(x, y, x + w, y + 56, FRAME)
        c.fill(x, y, x + w, y + band, BAND)
        c.frame(x, y, x + w, y + band, FRAME)
        c.text(x + 5, y + (band - 14) // 2, tag, TEXT)
        self.jump((x, y, x + w, y + band), tag)

    def compact_controller(self, x, y, tag, w=124):
        """Tag and mode in the band; PV with its unit on the first row, MV (%) on the second,
        each box as wide as its longest text needs."""
        c = self.c
        self._compact(x, y, tag, w, band=18)
        c.fill(x + w - 22, y + 2, x + w - 3, y + 16, BOX)
        self.changing_text((x + w - 20, y + 1, x + w - 5, y + 17), tag, "M", "A C", BLACK, NAVY)
        c.fill(x + 3, y + 19, x + w - 3, y + 37, BOX)
        c.frame(x + 3, y + 19, x + w - 3, y + 37, FRAME)
        self.digit((x + 5, y + 19, x + w - 5, y + 36), tag, 0, 6, 1)
        c.text(x + 5, y + 40, "MV", DIM)
        c.fill(x + w - 52, y + 37, x + w - 3, y + 55, BOX)
        c.frame(x + w - 52, y + 37, x + w - 3, y + 55, FRAME)
        self.digit((x + w - 50, y + 37, x + w - 5, y + 54), tag, 2, 3, 0)

    def compact_manual(self, x, y, tag, w=124):
        """Tag; the output."""
        c = self.c
        self._compact(x, y, tag, w)
        c.text(x + 5, y + 31, "OUT", DIM)
        c.fill(x + 44, y + 26, x + w - 4, y + 50, BOX)
        c.frame(x + 44, y + 26, x + w - 4, y + 50, FRAME)
        self.digit((x + 46, y + 29, x + w - 6, y + 48), tag, 0, 5, 1)

    def compact_switch(self, x, y, tag, off, on, w=124, title=None):
        """Tag (and a Chinese title, drawn by the station, right of it); the state as text."""
        c = self.c
        self._compact(x, y, tag, w)
        if title:
            self.changing_text((x + text_width(tag) + 9, y + 1, x + w - 2, y + 19), tag,
                               title.encode("gbk"), title.encode("gbk"), NAVY, NAVY)
        c.fill(x + 4, y + 26, x + w - 4, y + 50, BOX)
        c.frame(x + 4, y + 26, x + w - 4, y + 50, FRAME)
        self.changing_text((x + 6, y + 29, x + w - 6, y + 48), tag, off.encode("gbk"),
                           on.encode("gbk"))

    def save(self, folder):
        self.c.save_bmp(os.path.join(folder, self.name + ".bmp"))
        with open(os.path.join(folder, self.name + ".zdt"), "wb") as f:
            for b in self.blocks:
                for line in b:
                    f.write(line if isinstance(line, bytes) else str(line).encode("gbk"))
                    f.write(b"\n")


def drum(c, x0, y0, x1, y1):
    """A vertical vessel with rounded heads, outline and fill."""
    r = (x1 - x0) // 2
    cx = (x0 + x1) // 2
    for y in range(y0, y1 + 1):
        if y < y0 + r // 2:
            dy = (y0 + r // 2 - y) / (r / 2)
            half = int(r * (1 - dy * dy) ** 0.5) if dy <= 1 else 0
        elif y > y1 - r // 2:
            dy = (y - (y1 - r // 2)) / (r / 2)
            half = int(r * (1 - dy * dy) ** 0.5) if dy <= 1 else 0
        else:
            half = r
        if half > 0:
            c.fill(cx - half, y, cx + half + 1, y + 1, OUTLINE)
            if half > 3:
                c.fill(cx - half + 3, y, cx + half - 2, y + 1, VESSEL)


def arrow_right(c, x, y, colour=PIPE):
    for k in range(8):
        c.fill(x - 8 + k, y - 8 + k, x - 7 + k, y + 9 - k, colour)


def exchanger(s, cx, cy, label, switch=None):
    """A shell-and-tube exchanger seen end-on: a ring with a tube pass across it. With a switch
    the shell is drawn in the recoloured grey (red while off, green while on)."""
    c = s.c
    c.disc(cx, cy, 17, OUTLINE)
    c.disc(cx, cy, 14, GREY91 if switch else VESSEL)
    c.hline(cx - 17, cx + 17, cy, OUTLINE, 2)
    for k in range(-8, 9):  # the tube pass, a zigzag across the shell
        c.fill(cx + k, cy - 6 + abs(k) % 6 * 2, cx + k + 1, cy - 4 + abs(k) % 6 * 2, OUTLINE)
    if switch:
        # A click opens the switch's faceplate (the station's rule for picture elements).
        s.colour_change((cx - 17, cy - 17, cx + 18, cy + 18), switch)
    if label:
        c.text(cx - text_width(label) // 2, cy - 36, label, DIM)


def overview():
    s = Screen("overview", "DEMO PLANT   METHANOL-WATER FLASH   OVERVIEW")
    c = s.c
    # Pages.
    x = s.page_button(600, 7, "DRUM", "drum")
    x = s.page_button(x + 10, 7, "<< PREV", "BKPage")
    s.page_button(x + 10, 7, "NEXT >>", "FFPage")

    # Supply through LV100 into the nitrogen-padded feed tank TK100, with its level.
    c.text(8, 212, "SUPPLY", DIM)
    c.hline(0, 85, 262, PIPE)
    c.vline(85, 262, 300, PIPE)
    s.valve(40, 262, "LV100", colour_tag="LIC100")
    c.fill(40, 300, 130, 460, OUTLINE)
    c.fill(43, 303, 127, 457, VESSEL)
    s.level_bar(75, 316, 95, 448, "LI100", 1)
    c.text(55, 470, "TK100", DIM)
    s.readout(36, 492, "LIC100", 0, 6, 1, w=98)

    # Feed pump P101 and its discharge valve HV101 into the header PN101.
    c.hline(130, 168, 440, PIPE)
    s.pump(190, 440, "XS101", "P101")
    c.hline(214, 300, 418, PIPE)
    c.vline(300, 418, 440, PIPE)
    c.hline(300, 600, 440, PIPE)
    s.valve(330, 440, "HV101", colour_tag="HC101")
    c.fill(380, 424, 410, 456, OUTLINE)
    c.fill(383, 427, 407, 453, VESSEL)
    c.text(366, 400, "PN101", DIM)
    # The header's drain HV103, kept shut.
    c.vline(395, 456, 478, PIPE)
    s.valve(395, 490, "HV103", vertical=True, colour_tag="HC103")
    s.readout(230, 356, "TI101", 0, 6, 1, "TI101", w=120)
    s.readout(420, 356, "PI101", 0, 7, 1, "PI", w=130)
    s.readout(420, 324, "FQ101", 0, 9, 0, "FQ", w=150)

    # FV101 and the feed preheater E101 (XS106 its on/off switch) into the drum.
    s.valve(466, 440, "FV101", colour_tag="FIC101")
    exchanger(s, 556, 440, None, "XS106")
    c.text(534, 462, "E101", DIM)
    arrow_right(c, 600, 440)
    s.readout(480, 480, "TIC106", 0, 6, 1, w=104)
    s.readout(480, 388, "QI106", 0, 6, 1, w=96)

    # Drum D101 with its level bar and jacket.
    c.fill(596, 300, 728, 560, STEAM)  # jacket around the lower part
    drum(c, 604, 170, 720, 580)
    s.jump((604, 170, 720, 580), "drum")  # the drum's body opens its detail screen
    c.text(632, 590, "D101", DIM)
    s.level_bar(652, 250, 672, 540, "LI103", 2)
    s.readout(744, 300, "LI103", 0, 6, 2, w=110)
    c.text(744, 282, "LEVEL", DIM)

    # Vapour through PV102 into the condenser drum R101: its tubes cooled by cooling water
    # (PV108A), the vent PV108B (with the purge HV109 beside it), the condensate pump LV109.
    c.vline(662, 120, 178, PIPE)
    c.hline(662, 860, 120, PIPE)
    s.valve(780, 120, "PV102", colour_tag="PIC102")
    c.text(690, 92, "VAPOUR", DIM)
    s.readout(756, 152, "FI102", 0, 6, 1, "FI", w=98)
    s.readout(756, 184, "AI102", 0, 6, 1, "AI", w=98)
    drum(c, 860, 84, 940, 250)
    s.level_bar(900, 150, 916, 232, "LIC109", 100)
    for k in range(4):  # the tube bundle
        c.hline(868, 932, 114 + 8 * k, OUTLINE, 2)
    c.text(850, 258, "R101", DIM)
    c.vline(900, 70, 86, PIPE)
    c.hline(900, 1010, 70, PIPE)
    s.valve(972, 70, "PV108B", colour_tag="PIC108")
    arrow_right(c, 1018, 70)
    # Cooling water into the tubes (from the right) and back.
    c.hline(938, 1010, 130, PIPE)
    s.valve(966, 130, "PV108A", colour_tag="PIC108")
    c.text(1000, 114, "CW", DIM)
    c.hline(938, 1010, 200, PIPE)
    arrow_right(c, 1018, 200)
    c.text(964, 208, "CWR", DIM)
    c.vline(920, 248, 280, PIPE)
    c.hline(920, 1010, 280, PIPE)
    s.valve(972, 280, "LV109", colour_tag="LIC109")
    arrow_right(c, 1018, 280)
    # The condenser drum's panel: duty, condensation, condensate, cooling water, purge.
    c.fill(250, 52, 590, 316, PANEL)
    c.frame(250, 52, 590, 316, FRAME)
    c.text(262, 60, "R101 CONDENSER", TEXT)
    for k, (tag, label, decimals) in enumerate((("QI108", "DUTY", 1),
                                                 ("FI109", "CONDENSED", 1),
                                                 ("TI109", "CONDENSATE", 1),
                                                 ("FI110", "CW FLOW", 0),
                                                 ("TI110", "CW RETURN", 1),
                                                 ("HC108", "CW BLOCK", 0),
                                                 ("HC109", "PURGE", 0))):
        s.readout(470, 84 + 32 * k, tag, 0, 6, decimals, label, w=100)
        if tag.startswith("HC"):  # the hand valves: a click opens the faceplate
            s.jump((470, 84 + 32 * k, 570, 108 + 32 * k), tag)

    # Bottoms through FV104 and the product cooler E102 against cooling water (HV107).
    c.vline(662, 572, 610, PIPE)
    c.hline(662, 1010, 610, PIPE)
    s.valve(750, 610, "FV104", colour_tag="FIC104")
    exchanger(s, 870, 610, None)
    c.text(822, 630, "E102", DIM)
    arrow_right(c, 1018, 610)
    c.text(994, 582, "CW", DIM)
    c.hline(870, 1010, 576, PIPE)
    c.vline(870, 576, 593, PIPE)
    s.valve(952, 576, "HV107", colour_tag="HC107")
    c.vline(892, 610, 636, PIPE)
    c.hline(892, 1010, 636, PIPE)
    c.text(962, 618, "CWR", DIM)
    s.readout(940, 470, "TI107", 0, 5, 1, "TI107", w=76)
    s.readout(940, 502, "TI108", 0, 5, 1, "TI108", w=76)
    s.readout(940, 534, "QI107", 0, 5, 1, "QI107", w=76)
    s.readout(776, 520, "AI104", 0, 6, 1, "AI", w=90)

    # Steam through XS105 and TV105 into the jacket; condensate out.
    c.text(340, 538, "STEAM", DIM)
    c.hline(420, 598, 530, PIPE)
    s.valve(450, 530, "XS105")
    s.valve(540, 530, "TV105", colour_tag="TIC105")
    c.hline(728, 1010, 400, PIPE)
    arrow_right(c, 1018, 400)
    c.text(890, 370, "COND", DIM)
    s.readout(776, 414, "TI105", 0, 6, 1, "TI", w=120)
    s.readout(776, 446, "QI105", 0, 7, 1, "QI", w=120)
    s.readout(330, 560, "FI105", 0, 6, 1, "FI", w=130)

    # Faceplate blocks along the bottom, two rows: the controllers in the order of the flow,
    # then the hand operators, the pump, the interlock and the steady-state confirmation.
    c.fill(0, 644, W, H, BAND)
    for k, tag in enumerate(("LIC100", "FIC101", "TIC106", "PIC102", "LIC103", "FIC104",
                             "TIC105", "PIC108")):
        s.compact_controller(2 + 128 * k, 648, tag)
    x = 2
    s.compact_controller(x, 710, "LIC109")
    for k, tag in enumerate(("HC101", "HC103", "HC107", "HC108")):
        s.compact_manual(x + 128 * (k + 1), 710, tag)
    s.compact_switch(x + 128 * 5, 710, "XS101", "停止", "运行")
    s.compact_switch(x + 128 * 6, 710, "ILK101", "联锁未投", "联锁投用")
    s.compact_switch(x + 128 * 7, 710, "stop", "未确认", "稳态确认", title="确认稳态")
    return s


def detail():
    s = Screen("drum", "FLASH DRUM D101   DETAIL")
    c = s.c
    x = s.page_button(600, 7, "OVERVIEW", "PageFirst")
    x = s.page_button(x + 10, 7, "<< PREV", "BKPage")
    s.page_button(x + 10, 7, "NEXT >>", "FFPage")

    # The drum, large, with its level, pressure and temperature.
    c.fill(64, 230, 276, 600, STEAM)
    drum(c, 80, 90, 260, 640)
    c.text(146, 650, "D101", DIM)
    s.level_bar(150, 180, 190, 600, "LIC103", 100)
    c.text(300, 180, "LEVEL", DIM)
    s.readout(300, 200, "LIC103", 0, 6, 1, w=120)
    s.readout(300, 232, "LI103", 0, 6, 2, w=120)
    c.text(300, 290, "PRESSURE", DIM)
    s.readout(300, 310, "PIC102", 0, 7, 1, w=130)
    c.text(300, 370, "TEMPERATURE", DIM)
    s.readout(300, 390, "TIC105", 0, 6, 1, w=120)
    c.text(300, 450, "JACKET DUTY", DIM)
    s.readout(300, 470, "QI105", 0, 7, 1, w=130)
    c.text(300, 530, "STEAM", DIM)
    s.readout(300, 550, "FI105", 0, 6, 1, w=130)
    c.text(300, 590, "VALVE", DIM)
    c.fill(370, 584, 430, 608, BOX)
    c.frame(370, 584, 430, 608, FRAME)
    s.changing_text((372, 587, 426, 606), "XS105", "关".encode("gbk"), "开".encode("gbk"))

    # Controller group: PV bar, MV bar and values per controller.
    c.fill(470, 64, 1010, 760, PANEL)
    c.frame(470, 64, 1010, 760, FRAME)
    c.text(486, 74, "CONTROLLERS", TEXT)
    tags = (("FIC101", 100), ("PIC102", 300), ("LIC103", 100), ("FIC104", 100), ("TIC105", 150))
    for k, (tag, upper) in enumerate(tags):
        x0 = 486 + k * 104
        c.fill(x0, 100, x0 + 100, 124, BAND)
        c.text(x0 + 6, 105, tag, TEXT)
        s.jump((x0, 100, x0 + 100, 124), tag)
        s.level_bar(x0 + 18, 140, x0 + 38, 500, tag, upper, 1)
        s.level_bar(x0 + 58, 140, x0 + 78, 500, tag, 100, 2)
        c.text(x0 + 20, 508, "PV", DIM)
        c.text(x0 + 60, 508, "MV", DIM)
        for j, kind in enumerate((0, 1, 2)):
            yy = 540 + 30 * j
            c.fill(x0, yy, x0 + 100, yy + 24, BOX)
            c.frame(x0, yy, x0 + 100, yy + 24, FRAME)
            s.digit((x0 + 2, yy + 3, x0 + 98, yy + 22), tag, kind, 5, 1)
        c.fill(x0 + 30, 636, x0 + 66, 656, BOX)
        s.changing_text((x0 + 30, 637, x0 + 62, 655), tag, "M", "A C", BLACK, NAVY)
    # Compositions.
    c.text(486, 680, "METHANOL VAPOUR", DIM)
    s.readout(700, 676, "AI102", 0, 6, 1, w=120)
    c.text(486, 716, "METHANOL BOTTOMS", DIM)
    s.readout(700, 712, "AI104", 0, 6, 1, w=120)
    return s


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "demo", "station",
                                                              "MAP")
    os.makedirs(out, exist_ok=True)
    screens = [overview(), detail()]
    for s in screens:
        s.save(out)
    with open(os.path.join(out, "graph.lst"), "wb") as f:
        f.write("overview   总貌\n".encode("gbk"))
        f.write("drum       闪蒸罐\n".encode("gbk"))
    write_descriptions(out, DESCRIPTIONS)


# What each switch and manual operator of the demo plant does (GBK in ElementText.def).
DESCRIPTIONS = (
    ("XS101", "进料泵P101"),
    ("XS105", "蒸汽切断阀"),
    ("XS106", "预热器E101"),
    ("stop", "确认稳态"),
    ("ILK101", "联锁投用"),
    ("XZ101", "联锁跳车"),
    ("HC101", "泵出口阀HV101"),
    ("HC103", "总管排液阀HV103"),
    ("HC107", "冷却水阀HV107"),
    ("HC108", "冷凝罐R101冷却水截止阀"),
    ("HC109", "冷凝罐R101排气阀HV109"),
)


if __name__ == "__main__":
    main()
