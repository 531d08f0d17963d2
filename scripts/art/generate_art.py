#!/usr/bin/env python3
"""Draws the pictures of the CorvoVPN interface.

Every picture is drawn at a multiple of its final size and scaled down, which gives smooth edges
without an anti-aliasing renderer. The names and pixel sizes are fixed by the QML layout; the look
uses the interface's palette (page #1D1C21, accent red #FF3363, connected green #72E3AD).

Run through scripts/art/generate.sh, which fetches the flag set and passes the paths.
"""

import argparse
import math
import os
import shutil
import subprocess
import sys
import tempfile
import warnings

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

RED = (255, 51, 99)
GREEN = (114, 227, 173)
TOGGLE_GREEN = (93, 223, 161)
PAGE = (29, 28, 33)
PANEL = (53, 51, 61)
WHITE = (255, 255, 255)
GREY = (178, 178, 178)
GOLD = (255, 194, 75)

FONT_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
FONT_REGULAR = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"

# ISO 3166-1 alpha-2 codes that get a flag: the country-name table of the program (every code but CG)
# without HT, KN and KP, plus CG.
FLAG_CODES = """
AD AE AF AG AI AL AM AO AQ AR AS AT AU AW AX AZ BA BB BD BE BF BG BH BI BJ BL BM BN BO BQ BR BS BT BV
BW BY BZ CA CC CD CF CG CH CI CK CL CM CN CO CR CU CV CW CX CY CZ DE DJ DK DM DO DZ EC EE EG EH ER ES
ET FI FJ FK FM FO FR GA GB GD GE GF GG GH GI GL GM GN GP GQ GR GS GT GU GW GY HK HM HN HR HU ID IE IL
IM IN IO IQ IR IS IT JE JM JO JP KE KG KH KI KM KR KW KY KZ LA LB LC LI LK LR LS LT LU LV LY MA MC MD
ME MF MG MH MK ML MM MN MO MP MQ MR MS MT MU MV MW MX MY MZ NA NC NE NF NG NI NL NO NP NR NU NZ OM PA
PE PF PG PH PK PL PM PN PR PS PT PW PY QA RE RO RS RU RW SA SB SC SD SE SG SH SI SJ SK SL SM SN SO SR
SS ST SV SX SY SZ TC TD TF TG TH TJ TK TL TM TN TO TR TT TV TW TZ UA UG UM US UY UZ VA VC VE VG VI VN
VU WF WS YE YT ZA ZM ZW
""".split()


# ---------------------------------------------------------------------------------------------------
# helpers

class Canvas:
    """An RGBA drawing surface `scale` times larger than the final picture."""

    def __init__(self, width, height, scale=4, background=(0, 0, 0, 0)):
        self.width, self.height, self.scale = width, height, scale
        self.image = Image.new("RGBA", (width * scale, height * scale), background)
        self.draw = ImageDraw.Draw(self.image)

    def s(self, v):
        return v * self.scale

    def box(self, x0, y0, x1, y1):
        return [self.s(x0), self.s(y0), self.s(x1), self.s(y1)]

    def line(self, points, fill, width, joint="curve"):
        self.draw.line([(self.s(x), self.s(y)) for x, y in points], fill=fill, width=max(1, round(self.s(width))),
                       joint=joint)
        for x, y in (points[0], points[-1]):   # round caps
            r = self.s(width) / 2
            self.draw.ellipse([self.s(x) - r, self.s(y) - r, self.s(x) + r, self.s(y) + r], fill=fill)

    def ellipse(self, x0, y0, x1, y1, fill=None, outline=None, width=1):
        self.draw.ellipse(self.box(x0, y0, x1, y1), fill=fill, outline=outline,
                          width=max(1, round(self.s(width))))

    def rounded(self, x0, y0, x1, y1, radius, fill=None, outline=None, width=1):
        self.draw.rounded_rectangle(self.box(x0, y0, x1, y1), radius=self.s(radius), fill=fill, outline=outline,
                                    width=max(1, round(self.s(width))))

    def arc(self, x0, y0, x1, y1, start, end, fill, width):
        self.draw.arc(self.box(x0, y0, x1, y1), start, end, fill=fill, width=max(1, round(self.s(width))))

    def polygon(self, points, fill):
        self.draw.polygon([(self.s(x), self.s(y)) for x, y in points], fill=fill)

    def text(self, x, y, text, size, fill, font=FONT_BOLD, anchor="la"):
        self.draw.text((self.s(x), self.s(y)), text, font=ImageFont.truetype(font, round(self.s(size))), fill=fill,
                       anchor=anchor)

    def result(self):
        return self.image.resize((self.width, self.height), Image.LANCZOS)


def drawn_size(image, factor=3):
    """A picture drawn at `factor` times the size the window shows it at, reduced to that size, so that the
    program decodes and keeps only the pixels it draws. The window used to draw the large picture at
    whole-pixel positions and a third of its size, which shows the middle pixel of every 3x3 block: those
    are kept, so the window looks exactly as before."""
    return image.resize((image.width // factor, image.height // factor), Image.NEAREST)


def radial_gradient(width, height, cx, cy, rx, ry, color, alpha_max, power=1.6):
    """Colour `color` with alpha falling from alpha_max at (cx, cy) to 0 at the ellipse (rx, ry)."""
    small_w, small_h = max(1, width // 4), max(1, height // 4)
    mask = Image.new("L", (small_w, small_h), 0)
    pixels = mask.load()
    for y in range(small_h):
        dy = ((y + 0.5) * 4 - cy) / ry
        for x in range(small_w):
            dx = ((x + 0.5) * 4 - cx) / rx
            d = math.sqrt(dx * dx + dy * dy)
            if d < 1:
                pixels[x, y] = round(255 * alpha_max * (1 - d) ** power)
    mask = mask.resize((width, height), Image.BICUBIC)
    layer = Image.new("RGBA", (width, height), color + (0,))
    layer.putalpha(mask)
    return layer


def save_png(image, path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    image.save(path, "PNG", optimize=True)


def save_webp(image, path, lossless=False, quality=88):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if lossless:
        image.save(path, "WEBP", lossless=True, quality=100, method=6)
    else:
        image.save(path, "WEBP", quality=quality, method=6, alpha_quality=90)


def check_size(path, size):
    with Image.open(path) as image:
        if image.size != size:
            sys.exit("%s: %s, expected %s" % (path, image.size, size))


# ---------------------------------------------------------------------------------------------------
# brand: logo mark, logos, crowns, application icon

def draw_mark(c, cx, cy, r, ring=RED):
    """The CorvoVPN mark: a red ring open at the right (a C) around a white crow's-eye dot."""
    w = r * 0.34
    c.arc(cx - r + w / 2, cy - r + w / 2, cx + r - w / 2, cy + r - w / 2, 40, 320, ring + (255,), w)
    c.ellipse(cx - r * 0.2, cy - r * 0.2, cx + r * 0.2, cy + r * 0.2, fill=WHITE + (255,))
    # beak: a small wedge pointing into the opening
    c.polygon([(cx + r * 0.25, cy - r * 0.16), (cx + r * 0.95, cy), (cx + r * 0.25, cy + r * 0.16)], WHITE + (255,))


def logo(width, height, text_size):
    c = Canvas(width, height)
    r = height * 0.42
    draw_mark(c, r + 1, height / 2, r)
    x = 2 * r + height * 0.22
    font = ImageFont.truetype(FONT_BOLD, round(c.s(text_size)))
    c.draw.text((c.s(x), c.s(height / 2)), "Corvo", font=font, fill=WHITE + (255,), anchor="lm")
    corvo_w = c.draw.textlength("Corvo", font=font)
    c.draw.text((c.s(x) + corvo_w, c.s(height / 2)), "VPN", font=font, fill=RED + (255,), anchor="lm")
    return c.result()


def crown(width, height):
    c = Canvas(width, height, scale=8)
    w, h = width, height
    base_top, base_bottom = h * 0.72, h * 0.9
    points = [(w * 0.08, h * 0.3), (w * 0.3, h * 0.55), (w * 0.5, h * 0.16), (w * 0.7, h * 0.55), (w * 0.92, h * 0.3),
              (w * 0.82, base_top), (w * 0.18, base_top)]
    c.polygon(points, GOLD + (255,))
    c.rounded(w * 0.16, base_top + h * 0.04, w * 0.84, base_bottom, h * 0.05, fill=GOLD + (255,))
    for px, py in [(w * 0.08, h * 0.3), (w * 0.5, h * 0.16), (w * 0.92, h * 0.3)]:
        c.ellipse(px - w * 0.07, py - w * 0.07, px + w * 0.07, py + w * 0.07, fill=GOLD + (255,))
    return c.result()


def app_icon(size=256):
    c = Canvas(size, size)
    c.rounded(8, 8, size - 8, size - 8, size * 0.22, fill=PAGE + (255,), outline=(117, 117, 117, 160), width=3)
    draw_mark(c, size / 2, size / 2, size * 0.33)
    return c.result()


def tray_icon(state, size=64):
    """The application icon with a badge for the connection: red cross (disconnected), gold dots
    (connecting or reconnecting), green tick (connected). Large enough to read at 16 px."""
    c = Canvas(size, size, scale=8)
    c.rounded(2, 2, size - 2, size - 2, size * 0.22, fill=PAGE + (255,), outline=(117, 117, 117, 160), width=1.5)
    draw_mark(c, size * 0.42, size * 0.42, size * 0.3)
    r = size * 0.24
    cx = cy = size - r - 1
    colour = {"disconnected": RED, "connecting": GOLD, "connected": GREEN}[state]
    c.ellipse(cx - r - 2, cy - r - 2, cx + r + 2, cy + r + 2, fill=PAGE + (255,))
    c.ellipse(cx - r, cy - r, cx + r, cy + r, fill=colour + (255,))
    stroke = size * 0.06
    if state == "connected":
        c.line([(cx - r * 0.5, cy + r * 0.02), (cx - r * 0.12, cy + r * 0.4), (cx + r * 0.52, cy - r * 0.38)],
               PAGE + (255,), stroke)
    elif state == "connecting":
        for dx in (-0.5, 0, 0.5):
            d = r * 0.16
            c.ellipse(cx + dx * r - d, cy - d, cx + dx * r + d, cy + d, fill=PAGE + (255,))
    else:
        a = r * 0.4
        c.line([(cx - a, cy - a), (cx + a, cy + a)], WHITE + (255,), stroke)
        c.line([(cx + a, cy - a), (cx - a, cy + a)], WHITE + (255,), stroke)
    return c.result()


# ---------------------------------------------------------------------------------------------------
# connect button, spinner, backdrops, glows

def power_symbol(c, cx, cy, r, color, width):
    c.arc(cx - r, cy - r, cx + r, cy + r, -50, 230, color, width)
    c.line([(cx, cy - r * 1.25), (cx, cy - r * 0.15)], color, width)


def button(on):
    size = 312
    c = Canvas(size, size)
    cx = cy = size / 2
    halo = radial_gradient(size * 4, size * 4, cx * 4, cy * 4, size * 2, size * 2, GREEN if on else RED, 0.45)
    c.image.alpha_composite(halo)
    body = (96, 214, 160) if on else (58, 55, 68)
    rim = (166, 240, 205) if on else (92, 88, 106)
    c.ellipse(44, 44, size - 44, size - 44, fill=rim + (255,))
    c.ellipse(50, 50, size - 50, size - 50, fill=body + (255,))
    # soft top light
    light = radial_gradient(size * 4, size * 4, cx * 4, (cy - 40) * 4, 380, 300, WHITE, 0.22 if on else 0.12)
    mask = Image.new("L", light.size, 0)
    ImageDraw.Draw(mask).ellipse(c.box(50, 50, size - 50, size - 50), fill=255)
    light.putalpha(ImageChops.multiply(light.getchannel("A"), mask))
    c.image.alpha_composite(light)
    power_symbol(c, cx, cy + 4, 40, (PAGE if on else RED) + (255,), 11)
    return c.result()


def spinner():
    size = 492
    c = Canvas(size, size, scale=2)
    cx = cy = size / 2
    r = 226
    c.ellipse(cx - r, cy - r, cx + r, cy + r, outline=(255, 255, 255, 28), width=6)
    # a comet: an arc whose opacity grows towards its head
    steps = 90
    for i in range(steps):
        a0 = -90 + i * 3
        alpha = round(255 * (i / steps) ** 1.8)
        color = RED if i < steps * 0.85 else (255, 140, 165)
        c.arc(cx - r, cy - r, cx + r, cy + r, a0, a0 + 3.5, color + (alpha,), 8)
    head = math.radians(-90 + steps * 3)
    hx, hy = cx + r * math.cos(head), cy + r * math.sin(head)
    c.ellipse(hx - 8, hy - 8, hx + 8, hy + 8, fill=WHITE + (255,))
    return c.result()


def backdrop(on, shown=690):
    # Drawn at three times the size the window shows it at and reduced here, so that the program decodes
    # and keeps only the pixels it draws. A box filter averages as the window's mipmaps used to.
    size = shown * 3
    center_y = size * 0.673
    img = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    color = GREEN if on else RED
    img.alpha_composite(radial_gradient(size, size, size / 2, center_y, 900, 900, color, 0.30 if on else 0.16, 1.4))
    img.alpha_composite(radial_gradient(size, size, size / 2, center_y, 420, 420, color, 0.35 if on else 0.18, 1.2))
    draw = ImageDraw.Draw(img)
    # concentric rings, fading outwards, as a radar-like field around the button
    for i, radius in enumerate([300, 430, 580, 750, 940]):
        alpha = max(10, 70 - i * 14) if on else max(8, 46 - i * 9)
        ring = color if on else (255, 255, 255)
        draw.ellipse([size / 2 - radius, center_y - radius, size / 2 + radius, center_y + radius],
                     outline=ring + (alpha,), width=5)
    # faint dots on the rings
    for i, radius in enumerate([430, 750]):
        for k in range(36 if i == 0 else 60):
            a = 2 * math.pi * k / (36 if i == 0 else 60)
            x, y = size / 2 + radius * math.cos(a), center_y + radius * math.sin(a)
            draw.ellipse([x - 7, y - 7, x + 7, y + 7], fill=(color if on else (255, 255, 255)) + (60 if on else 34,))
    return img.filter(ImageFilter.GaussianBlur(1.2)).resize((shown, shown), Image.BOX)


def glow(width, height, color, at_right):
    cx = width if at_right else 0
    return radial_gradient(width, height, cx, height / 2, width * 1.0, height * 0.55, color, 0.55, 1.8)


# ---------------------------------------------------------------------------------------------------
# region maps: dot-matrix continents on a faint globe

CONTINENTS = {
    "africa": [[(-17, 21), (-13, 28), (-6, 36), (10, 37), (20, 32), (32, 31), (34, 28), (43, 12), (51, 12),
                (45, 2), (40, -5), (40, -15), (35, -24), (32, -29), (27, -34), (20, -35), (18, -30), (12, -18),
                (13, -6), (9, 4), (4, 6), (-8, 4), (-13, 8), (-17, 14)],
               [(44, -12), (50, -15), (49, -25), (44, -25), (43, -18)]],
    "europe": [[(-10, 36), (-9, 43), (-2, 44), (-5, 48), (2, 51), (5, 53), (8, 57), (5, 62), (14, 69), (25, 71),
                (30, 70), (40, 67), (45, 62), (55, 56), (50, 47), (40, 45), (30, 45), (28, 41), (24, 38), (20, 40),
                (15, 38), (12, 44), (8, 44), (3, 42), (-2, 37)],
               [(-6, 50), (-5, 58), (-2, 59), (2, 52), (1, 51)],
               [(-10, 52), (-6, 55), (-6, 52)],
               [(-24, 64), (-14, 66), (-14, 64), (-22, 63)]],
    "asia": [[(28, 41), (36, 36), (35, 30), (44, 12), (52, 17), (57, 24), (62, 25), (67, 24), (72, 20), (77, 8),
              (80, 15), (88, 22), (92, 22), (98, 16), (100, 8), (104, 1), (106, 10), (110, 20), (122, 30),
              (122, 40), (130, 43), (141, 52), (142, 60), (160, 62), (180, 66), (180, 72), (140, 73), (105, 78),
              (70, 73), (60, 68), (55, 56), (50, 47), (40, 45)],
             [(130, 31), (136, 34), (141, 41), (142, 45), (139, 38), (133, 33)],
             [(95, 5), (106, -6), (100, -3)],
             [(110, -7), (115, -8), (109, -7)],
             [(117, 5), (119, 8), (110, 2)]],
    "americas": [[(-168, 66), (-156, 71), (-125, 70), (-95, 72), (-80, 73), (-62, 66), (-56, 52), (-67, 45),
                  (-70, 42), (-76, 35), (-81, 31), (-80, 25), (-82, 27), (-90, 30), (-97, 26), (-97, 21),
                  (-90, 20), (-87, 15), (-83, 10), (-77, 8), (-80, 7), (-86, 12), (-92, 15), (-105, 20),
                  (-110, 24), (-112, 31), (-117, 33), (-124, 40), (-124, 48), (-135, 58), (-150, 60), (-165, 60)],
                 [(-77, 8), (-72, 12), (-62, 11), (-52, 5), (-35, -6), (-39, -14), (-41, -22), (-48, -26),
                  (-58, -34), (-63, -39), (-65, -45), (-68, -52), (-72, -53), (-74, -46), (-73, -37), (-71, -30),
                  (-70, -18), (-76, -14), (-81, -5), (-80, 0), (-78, 3)],
                 [(-52, 60), (-43, 60), (-20, 70), (-18, 80), (-40, 83), (-65, 80), (-72, 76), (-56, 70)],
                 [(-85, 22), (-75, 20), (-80, 23)]],
    "oceania": [[(114, -22), (122, -18), (130, -12), (137, -12), (142, -11), (146, -19), (153, -25), (151, -33),
                 (146, -39), (140, -38), (135, -35), (130, -32), (115, -34), (114, -28)],
                [(172, -34), (178, -38), (174, -42), (167, -46), (170, -46), (174, -41)],
                [(131, -1), (141, -3), (150, -6), (147, -9), (141, -9), (135, -4)],
                [(145, -41), (148, -41), (147, -43.5)]],
}


def inside(point, polygon):
    x, y = point
    result = False
    j = len(polygon) - 1
    for i in range(len(polygon)):
        xi, yi = polygon[i]
        xj, yj = polygon[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            result = not result
        j = i
    return result


def region_map(name):
    size = 1350
    polygons = CONTINENTS[name]
    lons = [p[0] for poly in polygons for p in poly]
    lats = [p[1] for poly in polygons for p in poly]
    lon0, lon1, lat0, lat1 = min(lons), max(lons), min(lats), max(lats)
    span = max(lon1 - lon0, (lat1 - lat0) * 1.25) * 1.12
    clon, clat = (lon0 + lon1) / 2, (lat0 + lat1) / 2
    img = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    draw = ImageDraw.Draw(img)
    # a faint globe behind the dots
    draw.ellipse([40, 40, size - 40, size - 40], outline=GREEN + (40,), width=4)
    for k in range(1, 6):
        rx = (size / 2 - 40) * k / 6
        draw.ellipse([size / 2 - rx, 40, size / 2 + rx, size - 40], outline=GREEN + (18,), width=3)
        ry = (size / 2 - 40) * k / 6
        draw.line([(size / 2 - math.sqrt(max(0, (size / 2 - 40) ** 2 - ry ** 2)), size / 2 - ry),
                   (size / 2 + math.sqrt(max(0, (size / 2 - 40) ** 2 - ry ** 2)), size / 2 - ry)],
                  fill=GREEN + (18,), width=3)
        draw.line([(size / 2 - math.sqrt(max(0, (size / 2 - 40) ** 2 - ry ** 2)), size / 2 + ry),
                   (size / 2 + math.sqrt(max(0, (size / 2 - 40) ** 2 - ry ** 2)), size / 2 + ry)],
                  fill=GREEN + (18,), width=3)
    step = 17
    for py in range(step // 2, size, step):
        for px in range(step // 2, size, step):
            lon = clon + (px - size / 2) / size * span
            lat = clat - (py - size / 2) / size * span / 1.25
            if math.hypot(px - size / 2, py - size / 2) > size / 2 - 48:
                continue
            if any(inside((lon, lat), poly) for poly in polygons):
                d = math.hypot(px - size / 2, py - size / 2) / (size / 2)
                alpha = round(230 * max(0.0, min(1.0, 1.25 - d)))
                draw.ellipse([px - 5, py - 5, px + 5, py + 5], fill=GREEN + (alpha,))
    return img


# ---------------------------------------------------------------------------------------------------
# home screen pictures

def home_earth():
    w, h = 336, 188
    c = Canvas(w, h)
    cx, cy, r = w / 2, h + 60, 230
    c.image.alpha_composite(radial_gradient(w * 4, h * 4, cx * 4, (h - 20) * 4, w * 2.2, h * 3, (117, 237, 253), 0.35))
    c.ellipse(cx - r, cy - r, cx + r, cy + r, fill=(30, 60, 80, 255), outline=(117, 237, 253, 200), width=3)
    for k in range(1, 5):
        rx = r * k / 5
        c.ellipse(cx - rx, cy - r, cx + rx, cy + r, outline=(117, 237, 253, 70), width=1.5)
    for lat in (0.25, 0.5, 0.75):
        y = cy - r * lat
        half = math.sqrt(r * r - (r * lat) ** 2)
        c.line([(cx - half, y), (cx + half, y)], (117, 237, 253, 70), 1.5)
    # land masses as dotted blobs
    # land masses: dots on a grid inside a few overlapping blobs
    blobs = [(115, 118, 46, 26), (150, 100, 30, 18), (218, 108, 36, 22), (190, 150, 26, 30), (80, 168, 22, 14)]
    for y in range(60, h, 7):
        for x in range(10, w, 7):
            if (x - cx) ** 2 + (y - cy) ** 2 >= (r - 6) ** 2:
                continue
            if any(((x - bx) / bw) ** 2 + ((y - by) / bh) ** 2 < 1 for bx, by, bw, bh in blobs):
                c.ellipse(x - 2, y - 2, x + 2, y + 2, fill=GREEN + (210,))
    return c.result()


def home_robot():
    w, h = 142, 174
    c = Canvas(w, h)
    body, shade, accent = (236, 236, 244, 255), (196, 196, 210, 255), RED + (255,)
    c.line([(71, 30), (71, 12)], shade, 3)
    c.ellipse(65, 5, 77, 17, fill=accent)
    c.rounded(30, 28, 112, 84, 22, fill=body)
    c.rounded(40, 40, 102, 74, 15, fill=PAGE + (255,))
    c.ellipse(52, 49, 64, 63, fill=GREEN + (255,))
    c.ellipse(78, 49, 90, 63, fill=GREEN + (255,))
    c.ellipse(22, 48, 32, 66, fill=shade)
    c.ellipse(110, 48, 120, 66, fill=shade)
    c.rounded(40, 90, 102, 150, 16, fill=body)
    power_symbol(c, 71, 122, 11, accent, 4)
    c.line([(38, 100), (18, 128)], body, 11)
    c.line([(104, 100), (124, 128)], body, 11)
    c.rounded(48, 150, 64, 170, 5, fill=shade)
    c.rounded(78, 150, 94, 170, 5, fill=shade)
    return c.result()


# ---------------------------------------------------------------------------------------------------
# small line icons

def icon(size, painter, scale=8):
    c = Canvas(size[0], size[1], scale=scale)
    painter(c, size[0], size[1])
    return c.result()


def paint_close(c, w, h):
    m = 18
    c.line([(m, m), (w - m, h - m)], WHITE + (230,), 1.6)
    c.line([(w - m, m), (m, h - m)], WHITE + (230,), 1.6)


def paint_minimize(c, w, h):
    c.line([(17, h / 2), (w - 17, h / 2)], WHITE + (230,), 1.6)


def paint_next_arrow(c, w, h):
    c.line([(2, 2), (w - 2.5, h / 2), (2, h - 2)], WHITE + (220,), 1.8)


def paint_left(c, w, h):
    col = (255, 255, 255, 178)
    c.line([(3, h / 2), (w - 2, h / 2)], col, 1.5)
    c.line([(8, 3), (3, h / 2), (8, h - 3)], col, 1.5)


def paint_up(c, w, h):
    c.line([(1, h - 1), (w / 2, 1), (w - 1, h - 1)], WHITE + (230,), 1.5)


def paint_down(c, w, h):
    c.line([(1, 1), (w / 2, h - 1), (w - 1, 1)], WHITE + (230,), 1.5)


def paint_down_small(c, w, h):
    c.line([(0.8, 0.8), (w / 2, h - 0.8), (w - 0.8, 0.8)], WHITE + (230,), 1.2)


def paint_search(c, w, h):
    c.ellipse(2, 2, 15, 15, outline=WHITE + (220,), width=1.8)
    c.line([(13.5, 13.5), (w - 2, h - 2)], WHITE + (220,), 2)


def paint_erase(c, w, h):
    c.ellipse(0.5, 0.5, w - 0.5, h - 0.5, fill=(255, 255, 255, 150))
    c.line([(5.5, 5.5), (w - 5.5, h - 5.5)], PAGE + (255,), 1.6)
    c.line([(w - 5.5, 5.5), (5.5, h - 5.5)], PAGE + (255,), 1.6)


def paint_where(c, w, h):
    col = (255, 255, 255, 200)
    c.ellipse(7, 2, 25, 20, outline=col, width=2)
    c.polygon([(9, 16), (16, 30), (23, 16)], col)
    c.ellipse(9, 4, 23, 18, fill=(0, 0, 0, 0))
    c.draw.ellipse(c.box(9, 4, 23, 18), fill=(29, 28, 33, 255))
    c.text(16, 11.5, "?", 10, col, anchor="mm")


def paint_connected(c, w, h):
    c.ellipse(1, 1, w - 1, h - 1, fill=GREEN + (255,))
    c.line([(5.5, 10.5), (8.7, 13.5), (14.5, 7)], PAGE + (255,), 2)


def paint_globe(c, w, h):
    col = (255, 255, 255, 220)
    c.ellipse(2, 2, w - 2, h - 2, outline=col, width=1.5)
    c.ellipse(w / 2 - 3.5, 2, w / 2 + 3.5, h - 2, outline=col, width=1.3)
    c.line([(2.5, h / 2), (w - 2.5, h / 2)], col, 1.2)
    c.line([(4, 6.5), (w - 4, 6.5)], col, 1)
    c.line([(4, h - 6.5), (w - 4, h - 6.5)], col, 1)


def paint_email(c, w, h):
    col = (255, 255, 255, 220)
    c.rounded(1, 1, w - 1, h - 1, 1.5, outline=col, width=1.3)
    c.line([(1.8, 2.2), (w / 2, 7.5), (w - 1.8, 2.2)], col, 1.3)


def paint_subscription(c, w, h):
    col = (255, 255, 255, 220)
    c.rounded(0.8, 0.8, w - 0.8, h - 0.8, 1.5, outline=col, width=1.2)
    c.line([(1, 3.5), (w - 1, 3.5)], col, 1.3)
    c.line([(3, 7), (7, 7)], col, 1)


def paint_key(c, w, h):
    col = (255, 255, 255, 220)
    c.ellipse(1, 1, 8, 8, outline=col, width=1.4)
    c.line([(7, 7), (w - 1.5, h - 1.5)], col, 1.4)
    c.line([(11, 11), (13, 9)], col, 1.3)
    c.line([(13.3, 13.3), (15, 11.6)], col, 1.3)


def paint_link(color):
    def painter(c, w, h):
        c.line([(6, 2), (2, 2), (2, h - 2), (w - 2, h - 2), (w - 2, 8)], color, 1.3, joint=None)
        c.line([(7, 7), (w - 2, 2)], color, 1.3)
        c.line([(8.5, 2), (w - 2, 2), (w - 2, 5.5)], color, 1.3)
    return painter


def paint_logout(c, w, h):
    col = (255, 255, 255, 220)
    c.line([(7, 1.5), (1.5, 1.5), (1.5, h - 1.5), (7, h - 1.5)], col, 1.3, joint=None)
    c.line([(5.5, h / 2), (w - 1.5, h / 2)], col, 1.3)
    c.line([(w - 5, h / 2 - 3.5), (w - 1.5, h / 2), (w - 5, h / 2 + 3.5)], col, 1.3)


# ---------------------------------------------------------------------------------------------------
# flags and QR code

def circle_mask(size, scale=4):
    mask = Image.new("L", (size * scale, size * scale), 0)
    ImageDraw.Draw(mask).ellipse([0, 0, size * scale - 1, size * scale - 1], fill=255)
    return mask.resize((size, size), Image.LANCZOS)


def flags(out_dir, flag_package, work):
    size = 56
    mask = circle_mask(size)
    flag_dir = os.path.join(out_dir, "flags")
    if os.path.isdir(flag_dir):
        shutil.rmtree(flag_dir)
    os.makedirs(flag_dir)
    names = []
    for code in FLAG_CODES:
        svg = os.path.join(flag_package, "flags", "1x1", code.lower() + ".svg")
        if not os.path.exists(svg):
            sys.exit("flag-icons has no flag for " + code)
        png = os.path.join(work, code + ".png")
        subprocess.run(["rsvg-convert", "-w", str(size * 2), "-h", str(size * 2), "-o", png, svg], check=True)
        flag = Image.open(png).convert("RGBA").resize((size, size), Image.LANCZOS)
        flag.putalpha(ImageChops.multiply(flag.getchannel("A"), mask))
        name = "ic_flag_%s.webp" % code.lower()
        save_webp(flag, os.path.join(flag_dir, name), lossless=True)
        names.append(name)

    c = Canvas(size, size)
    c.ellipse(0, 0, size, size, fill=(67, 65, 78, 255))
    c.text(size / 2, size / 2 + 1, "?", 30, (255, 255, 255, 200), anchor="mm")
    save_webp(c.result(), os.path.join(flag_dir, "ic_flag_unknown.webp"), lossless=True)
    names.append("ic_flag_unknown.webp")
    shutil.copy(os.path.join(flag_package, "LICENSE"), os.path.join(flag_dir, "LICENSE.flag-icons"))
    return ["flags/" + n for n in names]


def qr_code(path, url, work, size=160):
    # At the size the settings page shows it, whole pixels per module: a reduced code would have its
    # module edges fall between pixels.
    raw = os.path.join(work, "qr.png")
    subprocess.run(["qrencode", "-l", "M", "-s", "1", "-m", "0", "-o", raw, url], check=True)
    modules = Image.open(raw).convert("L")
    quiet = 2
    scale = size // (modules.width + 2 * quiet)
    scaled = modules.resize((modules.width * scale, modules.height * scale), Image.NEAREST)
    image = Image.new("RGBA", (size, size), WHITE + (255,))
    offset = (size - scaled.width) // 2
    image.paste(scaled.convert("RGBA"), (offset, offset))
    save_png(image, path)


# ---------------------------------------------------------------------------------------------------

def main():
    # qrencode writes a palette PNG; converting it is intended.
    warnings.filterwarnings("ignore", message="Palette images with Transparency")
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--out", required=True, help="qml/images")
    parser.add_argument("--flags", required=True, help="unpacked flag-icons package")
    parser.add_argument("--qr-url", required=True, help="page the QR code points to")
    args = parser.parse_args()
    out = args.out
    os.makedirs(out, exist_ok=True)

    pictures = {}   # resource name -> (file, expected size)

    def png(name, image):
        save_png(image, os.path.join(out, name))
        pictures[name] = image.size

    def webp(name, image):
        save_webp(image, os.path.join(out, name))
        pictures[name] = image.size

    png("Logo.png", logo(110, 32, 13))
    png("Logo244x54.png", logo(244, 45, 22))
    png("Crown33x30.png", crown(34, 30))
    png("Crown.png", crown(20, 20))
    png("GlowGreen.png", glow(432, 735, GREEN, at_right=False))
    png("GlowRed.png", glow(713, 900, RED, at_right=True))
    png("HomeScreenEarth.png", home_earth())
    png("HomeScreenRobot.png", home_robot())
    webp("Backdrop-OFF.webp", backdrop(False))
    webp("Backdrop-ON.webp", backdrop(True))
    # Still at three times the size shown: placed at fractions of a pixel, they are sampled between
    # pixels, which no smaller picture reproduces.
    webp("Button-OFF.webp", button(False))
    webp("Button-ON.webp", button(True))
    webp("Spinner.webp", spinner())
    for region in ("africa", "americas", "asia", "europe", "oceania"):
        png("regions/%s.png" % region, drawn_size(region_map(region)))

    for name, size, painter in [
        ("Connected.png", (20, 20), paint_connected),
        ("WebAddress.png", (20, 20), paint_globe),
        ("NextArrow.png", (9, 16), paint_next_arrow),
        ("StatusBarClose.png", (48, 48), paint_close),
        ("StatusBarMinimize.png", (48, 48), paint_minimize),
        ("Search.png", (22, 22), paint_search),
        ("Erase.png", (17, 17), paint_erase),
        ("Where3.png", (32, 32), paint_where),
        ("Left1.png", (16, 16), paint_left),
        ("UpArrow.png", (12, 7), paint_up),
        ("DownArrow.png", (12, 7), paint_down),
        ("DownArrow_12x12.png", (8, 5), paint_down_small),
        ("Email.png", (16, 13), paint_email),
        ("Subscription.png", (16, 10), paint_subscription),
        ("Key.png", (16, 16), paint_key),
        ("Link.png", (14, 14), paint_link((255, 255, 255, 230))),
        ("LinkGray.png", (14, 14), paint_link((255, 255, 255, 140))),
        ("Logout.png", (15, 14), paint_logout),
    ]:
        png(name, icon(size, painter))

    app = app_icon()
    png("corvovpn-gui.png", app)
    app.save(os.path.join(out, "corvovpn-gui.ico"), sizes=[(16, 16), (24, 24), (32, 32), (48, 48), (64, 64),
                                                           (128, 128), (256, 256)])
    pictures["corvovpn-gui.ico"] = None
    for state in ("disconnected", "connecting", "connected"):
        png("Tray-%s.png" % state.capitalize(), tray_icon(state))

    with tempfile.TemporaryDirectory() as work:
        qr_code(os.path.join(out, "DownloadQR.png"), args.qr_url, work)
        pictures["DownloadQR.png"] = (160, 160)
        flag_names = flags(out, args.flags, work)
    for name in flag_names:
        pictures[name] = (56, 56)

    for name, size in pictures.items():
        if size:
            check_size(os.path.join(out, name), size)

    with open(os.path.join(out, "images.qrc"), "w") as qrc:
        qrc.write("<!-- Written by scripts/art/generate.sh. -->\n<RCC>\n    <qresource prefix=\"/\">\n")
        for name in sorted(pictures):
            qrc.write("        <file>%s</file>\n" % name)
        qrc.write("    </qresource>\n</RCC>\n")
    print("%d pictures in %s" % (len(pictures), out))


if __name__ == "__main__":
    main()
