#!/usr/bin/env python3
"""Writes the SVG sources of the program's tool-bar, list, window and cursor
images into resources/svg/ and renders each into resources/images/ with
rsvg-convert.  Run it after changing a picture and commit both trees:
the build embeds only the PNGs.

Every picture is drawn on a 16-unit grid (the tool-bar size) and scaled to
the size it is rendered at, so that the lines keep one weight and the
pictures share one palette: a dark outline, white paper, and a few clear
colours.  Cursors are drawn on a 32-unit grid with their hot spot at the
centre and a white halo, so that they show on dark and light maps alike.
"""

import math
import re
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SVG_DIR = os.path.join(HERE, "svg")
PNG_DIR = HERE

INK = "#2b2f36"
PAPER = "#ffffff"
PAPER_SHADE = "#dfe4ec"
YELLOW = "#f4c430"
YELLOW_DARK = "#b98a10"
GREEN = "#2e9e44"
RED = "#d63a2f"
BLUE = "#2f6fd6"
CYAN = "#22b8cf"
GREY = "#8a9099"
GREY_LIGHT = "#c9ced6"
ORANGE = "#f08a24"
PURPLE = "#8e55c8"
SKIN = "#f3d2a2"
# Depth colours, from near (blue) to far (red), as the maps colour them.
SPECTRUM = ["#3050d0", "#20a0e0", "#30c060", "#e0d020", "#f08a24", "#d63a2f"]


def f(x):
    """A coordinate written without needless digits."""
    text = ("%.3f" % x).rstrip("0").rstrip(".")
    return "0" if text == "-0" else text


def points(pts):
    return " ".join("%s,%s" % (f(x), f(y)) for x, y in pts)


def poly(pts, fill, stroke=INK, width=1, closed=True, extra=""):
    tag = "polygon" if closed else "polyline"
    return ('<%s points="%s" fill="%s" stroke="%s" stroke-width="%s" '
            'stroke-linejoin="round" stroke-linecap="round"%s/>'
            % (tag, points(pts), fill, stroke, f(width), extra))


def path(d, fill="none", stroke=INK, width=1, extra=""):
    return ('<path d="%s" fill="%s" stroke="%s" stroke-width="%s" '
            'stroke-linejoin="round" stroke-linecap="round"%s/>'
            % (d, fill, stroke, f(width), extra))


def rect(x, y, w, h, fill, stroke=INK, width=1, rx=0):
    r = ' rx="%s"' % f(rx) if rx else ""
    return ('<rect x="%s" y="%s" width="%s" height="%s"%s fill="%s" stroke="%s" '
            'stroke-width="%s"/>' % (f(x), f(y), f(w), f(h), r, fill, stroke, f(width)))


def circle(cx, cy, r, fill, stroke=INK, width=1):
    return ('<circle cx="%s" cy="%s" r="%s" fill="%s" stroke="%s" stroke-width="%s"/>'
            % (f(cx), f(cy), f(r), fill, stroke, f(width)))


def line(x1, y1, x2, y2, stroke=INK, width=1, cap="round"):
    return ('<line x1="%s" y1="%s" x2="%s" y2="%s" stroke="%s" stroke-width="%s" '
            'stroke-linecap="%s"/>' % (f(x1), f(y1), f(x2), f(y2), stroke, f(width), cap))


def group(parts, transform=""):
    t = ' transform="%s"' % transform if transform else ""
    return "<g%s>%s</g>" % (t, "".join(parts))


def arrow_head(x, y, angle, size=2.5, fill=INK):
    """A filled head whose tip is at (x, y), pointing along angle (radians)."""
    back = angle + math.pi
    left = (x + size * math.cos(back + 0.5), y + size * math.sin(back + 0.5))
    right = (x + size * math.cos(back - 0.5), y + size * math.sin(back - 0.5))
    return poly([(x, y), left, right], fill, stroke=fill, width=0.6)


def arrow(x1, y1, x2, y2, stroke=INK, width=1, size=2.5):
    angle = math.atan2(y2 - y1, x2 - x1)
    # Stop the shaft inside the head so that its round cap does not show.
    sx = x2 - size * 0.7 * math.cos(angle)
    sy = y2 - size * 0.7 * math.sin(angle)
    return line(x1, y1, sx, sy, stroke, width) + arrow_head(x2, y2, angle, size, stroke)


# ---------------------------------------------------------------- pieces

def page(x=2.5, y=1.5, w=10, h=13, fold=3, fill=PAPER):
    """A sheet of paper with a folded top-right corner."""
    body = poly([(x, y), (x + w - fold, y), (x + w, y + fold), (x + w, y + h), (x, y + h)], fill)
    corner = poly([(x + w - fold, y), (x + w - fold, y + fold), (x + w, y + fold)], PAPER_SHADE)
    return body + corner


def small_page():
    return page(1.5, 1.5, 9, 12, 3)


def folder(x=1.5, y=3.5, w=13, h=10, fill=YELLOW, open_front=False):
    back = path("M%s %sh4l1.5 1.5h%sv%sh-%sz" % (f(x), f(y), f(w - 5.5), f(h), f(w)),
                fill=YELLOW_DARK if open_front else fill)
    if not open_front:
        flap = line(x, y + 3, x + w, y + 3, stroke=YELLOW_DARK)
        return back + flap
    front = poly([(x + 2.5, y + 3.5), (x + w + 1, y + 3.5), (x + w - 1.5, y + h), (x, y + h)], fill)
    return back + front


def magnifier(cx=6.5, cy=6.5, r=4.5, sign=None, lens=PAPER, ink=INK):
    """A lens centred at (cx, cy) with its handle towards the bottom right."""
    hx = cx + r * 0.72
    hy = cy + r * 0.72
    parts = [line(hx, hy, cx + r + 3.2, cy + r + 3.2, ink, 2.6),
             circle(cx, cy, r, lens, ink, 1.2)]
    if sign in ("+", "-"):
        parts.append(line(cx - 2.2, cy, cx + 2.2, cy, ink, 1.3, "butt"))
    if sign == "+":
        parts.append(line(cx, cy - 2.2, cx, cy + 2.2, ink, 1.3, "butt"))
    return "".join(parts)


def pencil(tip=(2, 14), length=13, body=YELLOW, ink=INK):
    """A pencil lying at 45 degrees with its point at tip."""
    tx, ty = tip
    u = (math.cos(-math.pi / 4), math.sin(-math.pi / 4))  # towards the top right
    n = (-u[1], u[0])
    half = 1.9

    def at(d, s):
        return (tx + u[0] * d + n[0] * s, ty + u[1] * d + n[1] * s)

    cone = 3.6
    shaft = poly([at(cone, half), at(length - 2, half), at(length - 2, -half), at(cone, -half)], body, ink)
    cap = poly([at(length - 2, half), at(length, half), at(length, -half), at(length - 2, -half)], "#e7a0a8", ink)
    wood = poly([at(0, 0), at(cone, half), at(cone, -half)], "#f1d9b5", ink)
    lead = poly([at(0, 0), at(1.4, 0.75), at(1.4, -0.75)], ink, ink, 0.5)
    return shaft + cap + wood + lead


def bucket(ox=0, oy=0, paint=BLUE):
    """A paint bucket tipped to the right, pouring at (ox + 13.5, oy + 14)."""
    def p(x, y):
        return (ox + x, oy + y)
    pail = poly([p(1.8, 7.2), p(7.2, 1.8), p(12.6, 7.2), p(7.2, 12.6)], PAPER, INK)
    rim = poly([p(7.2, 1.8), p(12.6, 7.2), p(11.3, 8.5), p(5.9, 3.1)], GREY_LIGHT, INK)
    handle = path("M%s %sC%s %s %s %s %s %s" % (f(ox + 4.5), f(oy + 4.5), f(ox + 2.5), f(oy + 1.2),
                                                  f(ox + 5.5), f(oy + 0), f(ox + 7.2), f(oy + 1.8)), width=0.9)
    spill = path("M%s %sQ%s %s %s %sQ%s %s %s %sQ%s %s %s %sz"
                 % (f(ox + 11.3), f(oy + 8.5), f(ox + 14.2), f(oy + 9.2), f(ox + 14.3), f(oy + 12.5),
                    f(ox + 14.4), f(oy + 14.6), f(ox + 13.2), f(oy + 14.4),
                    f(ox + 12.4), f(oy + 11.2), f(ox + 11.3), f(oy + 8.5)), fill=paint, stroke=INK, width=0.8)
    return handle + pail + rim + spill


def hand(ox=0, oy=0, open_palm=True, scale=1.0):
    """An open hand (palm, four fingers and thumb) or a pointing hand."""
    parts = []
    if open_palm:
        for i, (x, top) in enumerate([(4.2, 3.0), (6.5, 1.6), (8.8, 2.0), (11.0, 3.6)]):
            parts.append(rect(x - 1.05, top, 2.1, 8.5 - top, SKIN, INK, 0.8, 1.05))
        parts.append(path("M2.2 8.6C1.5 7.6 2.3 6.6 3.3 7.2L5 9", fill=SKIN, width=0.8))
        parts.append(path("M3.2 8.2L3.2 10.5C3.2 13.2 5 14.8 7.8 14.8C10.8 14.8 12.1 13 12.1 10.3L12.1 6.8"
                          "L3.2 6.8Z", fill=SKIN, width=0.8))
        parts.append(path("M3.6 7.4L11.7 7.4", stroke=SKIN, width=1.2))
    else:
        # The index finger stands up on the left, beside the thumb; the
        # other three fingers are curled into the palm.
        parts.append(path("M1.6 10.4C0.9 9.2 2.0 8.2 3.2 9.0L4.4 10.2", fill=SKIN, width=0.8))
        parts.append(path("M3.6 9L3.6 11.2C3.6 13.6 5.4 15 7.9 15C10.9 15 13.2 13.6 13.2 11L13.2 8.8"
                          "L3.6 8.8Z", fill=SKIN, width=0.8))
        for x, top in [(7.6, 7.0), (9.6, 7.4), (11.6, 8.0)]:
            parts.append(rect(x - 1.0, top, 2.0, 3.6, SKIN, INK, 0.8, 1.0))
        parts.append(rect(3.8, 1.0, 2.2, 9.6, SKIN, INK, 0.8, 1.1))
    transform = "translate(%s %s)" % (f(ox), f(oy))
    if scale != 1.0:
        transform += " scale(%s)" % f(scale)
    return group(parts, transform)


def figure(ox=0, oy=0, fill=BLUE):
    """A walking figure: head, body, one arm and two legs in stride."""
    parts = [circle(ox + 6.2, oy + 2.8, 1.6, fill, INK, 0.8),
             path("M%s %sL%s %s" % (f(ox + 5.9), f(oy + 5), f(ox + 5.2), f(oy + 9.5)), stroke=fill, width=2.4),
             path("M%s %sL%s %sL%s %s" % (f(ox + 5.2), f(oy + 9.3), f(ox + 3.2), f(oy + 12), f(ox + 2.2),
                                            f(oy + 14.5)), stroke=fill, width=2.0),
             path("M%s %sL%s %sL%s %s" % (f(ox + 5.3), f(oy + 9.3), f(ox + 7), f(oy + 11.8), f(ox + 7.6),
                                            f(oy + 14.5)), stroke=fill, width=2.0),
             path("M%s %sL%s %sL%s %s" % (f(ox + 3.0), f(oy + 8.4), f(ox + 4.4), f(oy + 5.7), f(ox + 7.8),
                                            f(oy + 7.6)), stroke=fill, width=1.5)]
    return "".join(parts)


def eye(fill=BLUE, ink=INK):
    return (path("M1.5 8C4 4 12 4 14.5 8C12 12 4 12 1.5 8Z", fill=PAPER, stroke=ink, width=1)
            + circle(8, 8, 2.6, fill, ink, 0.8) + circle(8, 8, 1.0, ink, ink, 0))


def list_arrow(fill, ink=INK):
    return poly([(3.5, 3), (12.5, 8), (3.5, 13), (5.5, 8)], fill, ink)


def lock(x=9, y=8.5):
    return (path("M%s %sv-1.6a2 2 0 0 1 4 0v1.6" % (f(x + 1), f(y + 1)), width=1.1)
            + rect(x, y + 1, 6, 5, YELLOW, INK, 0.9, 0.6))


def coloured_cells(cells, x0=1.5, y0=1.5, size=13, n=4):
    """An n by n grid; cells maps (col, row) to a colour, others stay white."""
    step = size / n
    parts = [rect(x0, y0, size, size, PAPER, INK, 1)]
    for (c, r), colour in cells.items():
        parts.append(rect(x0 + c * step, y0 + r * step, step, step, colour, "none", 0))
    for i in range(1, n):
        parts.append(line(x0 + i * step, y0, x0 + i * step, y0 + size, GREY, 0.6, "butt"))
        parts.append(line(x0, y0 + i * step, x0 + size, y0 + i * step, GREY, 0.6, "butt"))
    parts.append(rect(x0, y0, size, size, "none", INK, 1))
    return "".join(parts)


def depth_dots(n=4, x0=2.5, y0=2.5, span=11, r=1.35):
    """A grid of dots coloured by their distance from the top-left dot."""
    parts = []
    step = span / (n - 1)
    for row in range(n):
        for col in range(n):
            colour = SPECTRUM[min(len(SPECTRUM) - 1, (row + col) * (len(SPECTRUM) - 1) // (2 * (n - 1)))]
            parts.append(circle(x0 + col * step, y0 + row * step, r, colour, INK, 0.5))
    return "".join(parts)


def stacked_sheets(fill):
    return "".join(poly([(x, y), (x + 9, y), (x + 11, y + 4), (x + 2, y + 4)], fill)
                   for x, y in [(2.5, 9.5), (2.5, 6.5), (2.5, 3.5)])


def colour_columns(x0=1.5, y0=4.5, h=10, count=5, w=2.6):
    return "".join(rect(x0 + i * w, y0, w, h, SPECTRUM[i], "none", 0) for i in range(count)) \
        + rect(x0, y0, count * w, h, "none", INK, 1)


def circular_arrows(cx, cy, r, colour, width=1.3):
    """Two arcs chasing each other round a circle."""
    parts = []
    for start in (200, 20):
        a0 = math.radians(start)
        a1 = math.radians(start + 130)
        x0, y0 = cx + r * math.cos(a0), cy + r * math.sin(a0)
        x1, y1 = cx + r * math.cos(a1), cy + r * math.sin(a1)
        parts.append(path("M%s %sA%s %s 0 0 1 %s %s" % (f(x0), f(y0), f(r), f(r), f(x1), f(y1)),
                          stroke=colour, width=width))
        parts.append(arrow_head(x1 + 0.6 * math.cos(a1 + math.pi / 2), y1 + 0.6 * math.sin(a1 + math.pi / 2),
                                a1 + math.pi / 2, 2.6, colour))
    return "".join(parts)


def link_squares(target):
    """Two cells joined by a curved arrow to the second, coloured target."""
    return (rect(1.5, 9.5, 5, 5, GREY_LIGHT, INK, 1) + rect(9.5, 9.5, 5, 5, target, INK, 1)
            + path("M4 8.5C4 2.5 12 2.5 12 6.3", stroke=INK, width=1.2)
            + arrow_head(12, 8.6, math.pi / 2, 2.8))


def glyph_R(x, y, s=1.0, colour=INK, width=1.4):
    return path("M%s %sV%sM%s %sH%sA%s %s 0 0 1 %s %sH%sM%s %sL%s %s"
                % (f(x), f(y + 9 * s), f(y), f(x), f(y), f(x + 3 * s), f(2.5 * s), f(2.5 * s),
                   f(x + 3 * s), f(y + 5 * s), f(x), f(x + 2.6 * s), f(y + 5 * s), f(x + 5.4 * s),
                   f(y + 9 * s)), stroke=colour, width=width)


# ---------------------------------------------------------------- pictures

ICONS = {}


def icon(name, size=16, grid=16):
    def register(draw):
        ICONS[name] = (size, grid, draw)
        return draw
    return register


# Files of the File tool bar.

@icon("images/new", 32)
def _():
    return page(3.5, 1.5, 9, 13, 3.5)


@icon("images/open", 32)
def _():
    return folder(1.5, 3, 12, 10.5, YELLOW, open_front=True)


@icon("images/save", 32)
def _():
    return (path("M1.5 1.5H12.5L14.5 3.5V14.5H1.5Z", fill=BLUE, width=1)
            + rect(4, 1.5, 7, 4.5, GREY_LIGHT, INK, 0.8) + rect(8.3, 2.3, 1.6, 2.9, INK, "none", 0)
            + rect(3.5, 8.5, 9, 6, PAPER, INK, 0.8)
            + line(5, 10.5, 11, 10.5, GREY, 0.7) + line(5, 12.5, 11, 12.5, GREY, 0.7))


@icon("images/down", 22, 22)
def _():
    return poly([(7, 2), (15, 2), (15, 10), (19.5, 10), (11, 20), (2.5, 10), (7, 10)], GREEN, INK, 1.2)


# Edit tool bar: mode buttons and view commands.

@icon("images/win/b-5-1")
def _():
    return poly([(4, 1.5), (4, 13), (6.7, 10.4), (8.6, 14.6), (10.5, 13.7), (8.6, 9.6), (12.2, 9.6)], PAPER)


@icon("images/win/b-5-2")
def _():
    return hand()


@icon("images/win/b-5-3")
def _():
    return magnifier(sign="+")


@icon("images/win/b-5-4")
def _():
    return magnifier(sign="-")


@icon("images/win/b-5-5")
def _():
    return (rect(1.5, 1.5, 9, 7, YELLOW, INK, 1)
            + magnifier(8, 8, 3.2))


@icon("images/win/b-5-6")
def _():
    parts = [rect(1.5, 1.5, 13, 13, PAPER, GREY, 1)]
    for dx, dy in [(-1, -1), (1, -1), (1, 1), (-1, 1)]:
        parts.append(arrow(8 + dx * 1.2, 8 + dy * 1.2, 8 + dx * 5.4, 8 + dy * 5.4, BLUE, 1.2, 3))
    return "".join(parts)


@icon("images/win/b-5-7")
def _():
    return coloured_cells({}, 1.5, 1.5, 13, 4)


@icon("images/win/b-5-8")
def _():
    return bucket(0, 0)


@icon("images/win/b-5-9")
def _():
    return pencil()


@icon("images/win/b-5-10")
def _():
    return (line(3, 13, 13, 3, INK, 1.4)
            + rect(1.5, 11.5, 3, 3, PAPER, INK, 0.8) + rect(11.5, 1.5, 3, 3, PAPER, INK, 0.8))


@icon("images/win/b-5-11")
def _():
    return poly([(2, 6), (7.5, 1.8), (14, 4.5), (12.5, 13.5), (4, 14)], GREY_LIGHT, INK, 1.1)


def star_isovist():
    pts = []
    radii = [6.5, 3.2, 5.6, 2.6, 6.8, 3.6, 5.0, 2.4, 6.2, 3.0]
    for i, r in enumerate(radii):
        a = -math.pi / 2 + i * 2 * math.pi / len(radii)
        pts.append((8 + r * math.cos(a), 8.2 + r * math.sin(a)))
    return poly(pts, YELLOW, YELLOW_DARK, 1) + circle(8, 8.2, 1.1, INK, INK, 0)


@icon("images/win/b-5-12")
def _():
    return star_isovist()


@icon("images/win/b-5-13")
def _():
    cx, cy = 3.5, 12.5
    pts = [(cx, cy)]
    for i, r in enumerate([9.5, 7.0, 10.5, 6.5, 9.0]):
        a = -math.pi / 2 + 0.05 + i * (math.pi / 2 - 0.1) / 4
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return (poly(pts, YELLOW, YELLOW_DARK, 1) + circle(cx, cy, 1.1, INK, INK, 0)
            + arrow(cx + 0.8, cy - 0.8, cx + 5.6, cy - 5.6, RED, 1.2, 2.8))


@icon("images/win/b-5-14")
def _():
    return (line(1.5, 4, 14.5, 6, RED, 1.4) + line(2, 13, 13, 1.5, BLUE, 1.4)
            + line(5, 1.5, 7.5, 14.5, GREEN, 1.4) + line(1.5, 11, 14.5, 12.5, ORANGE, 1.4))


@icon("images/win/b-5-15")
def _():
    return depth_dots()


@icon("images/win/b-5-16")
def _():
    return link_squares(GREEN)


@icon("images/win/b-5-17")
def _():
    return link_squares(RED)


@icon("images/win/b-5-18")
def _():
    return (colour_columns(1.5, 6.5, 8, 5, 2.6)
            + arrow(12, 2.2, 3, 2.2, INK, 1.1, 2.6)
            + arrow(4, 4.6, 13, 4.6, INK, 1.1, 2.6))


def page_with(mark):
    return small_page() + mark


@icon("images/win/b-5-19")
def _():
    return page_with(line(11.5, 8.5, 11.5, 14.5, GREEN, 2.2, "butt") + line(8.5, 11.5, 14.5, 11.5, GREEN, 2.2, "butt"))


@icon("images/win/b-5-20")
def _():
    return page_with(circular_arrows(11, 11, 3.2, BLUE, 1.3))


@icon("images/win/b-5-21")
def _():
    return page_with(line(8.8, 8.8, 14, 14, RED, 2.0) + line(14, 8.8, 8.8, 14, RED, 2.0))


@icon("images/win/b-5-22")
def _():
    return (page(1.5, 1.5, 7, 9, 2.5)
            + path("M9.5 10.5V14.5H14.5V10.5", fill=PAPER_SHADE, width=1)
            + path("M5 12C5 7 9 5 12 5", stroke=GREEN, width=1.3)
            + arrow(12, 5, 12, 11.6, GREEN, 1.3, 2.8))


# 3-D tool bar.

def figure_with(mark, fill=BLUE):
    return figure(0, 0, fill) + mark


@icon("images/win/b-4-1")
def _():
    return figure(-1, 0) + group([folder(8, 8.5, 7, 6, YELLOW, open_front=True)])


@icon("images/win/b-4-2")
def _():
    return figure_with(line(12, 8, 12, 14, GREEN, 2, "butt") + line(9, 11, 15, 11, GREEN, 2, "butt"))


@icon("images/win/b-4-3")
def _():
    return figure_with(poly([(9.5, 7.5), (15, 11), (9.5, 14.5)], GREEN, INK, 0.8))


@icon("images/win/b-4-4")
def _():
    return figure_with(rect(9.5, 8, 2, 6.5, ORANGE, INK, 0.7) + rect(12.8, 8, 2, 6.5, ORANGE, INK, 0.7))


@icon("images/win/b-4-5")
def _():
    return figure_with(rect(9.5, 8.5, 5.5, 5.5, RED, INK, 0.8))


@icon("images/win/b-4-6")
def _():
    trail = "".join(circle(x, y, 0.75, ORANGE, "none", 0)
                    for x, y in [(15, 14.5), (13.6, 12.7), (12.7, 10.6), (11.3, 8.8), (10.8, 6.6)])
    return figure(-1.5, 0) + trail


@icon("images/win/b-4-7")
def _():
    return (path("M12.6 5.2A5.5 5.5 0 1 0 13.5 9", stroke=GREY, width=1.8)
            + poly([(10.2, 5.6), (14.3, 2.2), (14.6, 6.8)], GREY, GREY, 0.6))


@icon("images/win/b-4-8")
def _():
    return "".join(arrow(8, 8, 8 + dx * 6.8, 8 + dy * 6.8, GREY, 1.6, 3.2)
                   for dx, dy in [(1, 0), (-1, 0), (0, 1), (0, -1)])


@icon("images/win/b-4-9")
def _():
    return magnifier(6.5, 6.5, 4.5, None, GREY_LIGHT, GREY)


@icon("images/win/b-4-10")
def _():
    return poly([(4, 2.5), (13.5, 8), (4, 13.5)], "none", INK, 1.4)


@icon("images/win/b-4-11")
def _():
    # The floor of a 3-D view: coloured cells seen in perspective.
    parts = []
    for row in range(3):
        for col in range(4):
            t0, t1 = row / 3.0, (row + 1) / 3.0

            def at(c, t):
                width = 6 + 8 * t
                return (8 + (c / 4.0 - 0.5) * 2 * width, 3 + 11 * t)
            cell = [at(col, t0), at(col + 1, t0), at(col + 1, t1), at(col, t1)]
            colour = SPECTRUM[min(5, row + col)]
            parts.append(poly(cell, colour, INK, 0.5))
    return "".join(parts)


# Plot tool bar.

@icon("images/win/b-7-1")
def _():
    bars = "".join(rect(1.5 + i * 3.2, 14.5 - h, 2.6, h, colour, INK, 0.7)
                   for i, (h, colour) in enumerate([(6, SPECTRUM[0]), (10, SPECTRUM[3]), (8, SPECTRUM[5])]))
    return bars + circular_arrows(12.2, 4.2, 2.6, INK, 1.1)


@icon("images/win/b-7-2")
def _():
    dots = "".join(circle(x, y, 0.9, BLUE, "none", 0) for x, y in [(10.5, 4), (12.5, 5.5), (4, 11)])
    return (arrow(8, 14.8, 8, 1.3, INK, 1, 2.4) + arrow(1.2, 8, 14.8, 8, INK, 1, 2.4)
            + circle(8, 8, 1.5, RED, INK, 0.6) + dots)


@icon("images/win/b-7-3")
def _():
    dots = "".join(circle(x, y, 0.9, BLUE, "none", 0)
                   for x, y in [(4.5, 10.5), (6.5, 11), (7.5, 8), (9.5, 7.8), (11, 5), (13, 4.6)])
    return (path("M2 1.5V14H14.5", width=1) + dots + line(3.5, 12.5, 14.5, 2.8, RED, 1.3))


@icon("images/win/b-7-4")
def _():
    y_ = path("M1 5L3.2 9.5M5.4 5L2.2 13", width=1.4)
    eq = line(6.5, 7.6, 9.5, 7.6, INK, 1.2, "butt") + line(6.5, 10.2, 9.5, 10.2, INK, 1.2, "butt")
    x_ = path("M10.8 5.5L15 11.5M15 5.5L10.8 11.5", width=1.4)
    return y_ + eq + x_


@icon("images/win/b-7-5")
def _():
    two = path("M10.5 3.3C10.8 1.6 14 1.5 14 3.3C14 4.6 12 5.5 10.5 7.5H14.3", width=1.1)
    return glyph_R(2.5, 4, 1.15, INK, 1.5) + two


# List icons of the map tree and the attribute list.

@icon("images/win/b-1-1")
def _():
    return coloured_cells({(c, r): SPECTRUM[min(5, c + r)] for c in range(4) for r in range(4)})


@icon("images/win/b-1-2")
def _():
    return (coloured_cells({}, 1.5, 1.5, 13, 4)
            + line(1.5, 10, 14.5, 3.5, RED, 1.4) + line(4, 1.5, 11, 14.5, BLUE, 1.4))


@icon("images/win/b-1-3")
def _():
    return coloured_cells({(0, 0): SPECTRUM[0], (1, 0): SPECTRUM[1], (0, 1): SPECTRUM[1],
                           (1, 1): SPECTRUM[2], (2, 2): SPECTRUM[4], (3, 2): SPECTRUM[5],
                           (2, 3): SPECTRUM[3]})


@icon("images/win/b-1-4")
def _():
    return rect(1.5, 1.5, 13, 13, PAPER, INK, 1)


@icon("images/win/b-1-5")
def _():
    return rect(1.5, 1.5, 13, 13, PAPER, INK, 1) + poly([(3.5, 12), (6, 5), (9.5, 9), (12.5, 3.5)], "none",
                                                         BLUE, 1.3, closed=False)


@icon("images/win/b-1-6")
def _():
    return stacked_sheets(YELLOW)


@icon("images/win/b-1-7")
def _():
    return stacked_sheets(GREY_LIGHT)


@icon("images/win/b-1-8")
def _():
    return stacked_sheets("#f4f1e4")


@icon("images/win/b-1-9")
def _():
    return folder(1.5, 3.5, 13, 10, YELLOW)


@icon("images/win/b-1-10")
def _():
    return list_arrow(CYAN)


@icon("images/win/b-1-11")
def _():
    return list_arrow(PAPER)


@icon("images/win/b-1-12")
def _():
    return list_arrow(GREY_LIGHT, GREY)


@icon("images/win/b-1-13")
def _():
    return eye()


@icon("images/win/b-1-14")
def _():
    return eye(GREY_LIGHT, GREY)


@icon("images/win/b-1-15")
def _():
    return pencil()


@icon("images/win/b-1-16")
def _():
    return pencil(body=GREY_LIGHT, ink=GREY)


@icon("images/win/b-1-17")
def _():
    return rect(1.5, 1.5, 13, 13, PAPER, INK, 1) + line(4.5, 4.5, 11.5, 11.5, RED, 2) + line(11.5, 4.5, 4.5, 11.5, RED, 2)


@icon("images/win/b-1-18")
def _():
    return group([list_arrow(CYAN)], "translate(-1.5 -1.5)") + lock()


@icon("images/win/b-1-19")
def _():
    return group([list_arrow(PAPER)], "translate(-1.5 -1.5)") + lock()


# Window icons of the four kinds of view.

@icon("images/cur/icon-1-2", 32)
def _():
    dots = "".join(circle(x, y, 1.0, BLUE, "none", 0)
                   for x, y in [(4.5, 11), (6, 9), (7.5, 10), (9, 6.5), (10.5, 7.5), (12, 4.5), (13, 3.5)])
    return rect(0.5, 0.5, 15, 15, PAPER, INK, 1) + path("M2.5 2V13.5H14", width=1) + dots


@icon("images/cur/icon-1-3", 32)
def _():
    return (poly([(8, 1.5), (14.5, 5), (8, 8.5), (1.5, 5)], YELLOW)
            + poly([(1.5, 5), (8, 8.5), (8, 15), (1.5, 11.5)], BLUE)
            + poly([(14.5, 5), (8, 8.5), (8, 15), (14.5, 11.5)], CYAN))


@icon("images/cur/icon-1-4", 32)
def _():
    # A map of coloured lines on the view's dark ground.
    return (rect(0.5, 0.5, 15, 15, "#101820", INK, 1)
            + line(2.5, 4, 13.5, 6, SPECTRUM[5], 1.3) + line(3, 13, 12.5, 2.5, SPECTRUM[0], 1.3)
            + line(5.5, 2.5, 7.5, 13.5, SPECTRUM[2], 1.3) + line(2.5, 10.5, 13.5, 12, SPECTRUM[4], 1.3))


@icon("images/cur/icon-1-5", 32)
def _():
    parts = [rect(0.5, 0.5, 15, 15, PAPER, INK, 1), rect(0.5, 0.5, 15, 3.5, GREY_LIGHT, INK, 1)]
    for y in (7.5, 11):
        parts.append(line(0.5, y, 15.5, y, GREY, 0.7, "butt"))
    parts.append(line(5.5, 0.5, 5.5, 15.5, GREY, 0.7, "butt"))
    return "".join(parts)


# Cursors: 32 units, hot spot at (16, 16).

def widen(svg):
    """The fragment in white with every stroke 2.5 units wider: a halo drawn
    beneath a cursor so that it shows on dark maps as on light ones."""

    def thicker(m):
        return 'stroke-width="%s"' % f(float(m.group(1)) + 2.5)
    svg = re.sub(r'stroke="[^"]*"', 'stroke="#ffffff"', svg)
    svg = re.sub(r'fill="(?!none)[^"]*"', 'fill="#ffffff"', svg)
    return re.sub(r'stroke-width="([0-9.]+)"', thicker, svg)


def cursor(name):
    def register(draw):
        def with_halo():
            content = draw()
            return widen(content) + content
        ICONS[name] = (32, 32, with_halo)
        return draw
    return register


@cursor("images/cur/cur00001")
def _():
    # The paint runs off the bucket's lip at the hot spot.
    return group([bucket(0, 0)], "translate(0.3 0.1) scale(1.1)")


@cursor("images/cur/cur00002")
def _():
    return pencil(tip=(16, 16), length=14)


@cursor("images/cur/cur00003")
def _():
    # A pen nib, its point on the hot spot, tilted as a hand holds it.
    nib = (path("M16 16L12 9L13.5 3.5H18.5L20 9Z", fill=GREY_LIGHT, width=1)
           + line(16, 16, 16, 9.8, INK, 0.8) + circle(16, 9, 1.1, PAPER, INK, 0.8)
           + rect(12.8, 0.5, 6.4, 3, INK, INK, 0.5))
    return group([nib], "rotate(30 16 16)")


def link_hand(chain_colour, cut):
    # The index fingertip of the pointing hand is the hot spot.
    pointing = hand(11.1, 15, open_palm=False)
    chain = "".join(path("M%s 3.5h3.5a2.2 2.2 0 0 1 0 4.4H%sa2.2 2.2 0 0 1 0-4.4z" % (f(x), f(x)),
                         stroke=chain_colour, width=1.2) for x in (18, 23.5))
    if cut:
        chain += line(22.9, 1, 22.1, 10.5, INK, 1.0)
    return pointing + chain


@cursor("images/cur/cur00004")
def _():
    return link_hand(GREEN, False)


@cursor("images/cur/cur00005")
def _():
    return ("".join(arrow(16 + dx * 2.5, 16 + dy * 2.5, 16 + dx * 12.5, 16 + dy * 12.5, INK, 1.6, 4.5)
                    for dx, dy in [(1, 1), (-1, 1), (1, -1), (-1, -1)])
            + circle(16, 16, 1.2, INK, INK, 0))


@cursor("images/cur/cur00006")
def _():
    # An eraser whose rubbing corner is the hot spot.
    block = rect(16, 12, 6, 8, PAPER, INK, 1, 1) + rect(21, 12, 8, 8, "#e7a0a8", INK, 1, 1)
    return group([block], "rotate(-45 16 16)")


@cursor("images/cur/cur00007")
def _():
    return link_hand(RED, True)


@cursor("images/cur/cur00008")
def _():
    return magnifier(16, 16, 7, "+")


@cursor("images/cur/cur00009")
def _():
    return magnifier(16, 16, 7, "-")


def svg_document(size, grid, content):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n'
            '%s\n</svg>\n' % (size, size, grid, grid, content))


def contact_sheet(target, prefixes=()):
    """A picture of every rendered PNG at its own size and enlarged five
    times on a light and on a dark ground, for looking them over."""
    import base64
    cell_w, cell_h, columns = 200, 200, 8
    names = [n for n in sorted(ICONS) if not prefixes or any(n.startswith(p) for p in prefixes)]
    rows = (len(names) + columns - 1) // columns
    parts = []
    for i, name in enumerate(names):
        size = ICONS[name][0]
        with open(os.path.join(PNG_DIR, name + ".png"), "rb") as png:
            data = "data:image/png;base64," + base64.b64encode(png.read()).decode("ascii")
        x, y = (i % columns) * cell_w, (i // columns) * cell_h
        big = 80 if size <= 16 else (110 if size == 22 else 96)
        parts.append(rect(x + 2, y + 2, cell_w - 4, cell_h - 4, "#f4f4f4", "#bbbbbb", 1))
        parts.append(rect(x + 100, y + 2, 98, cell_h - 4, "#202428", "none", 0))
        for gx in (x + 8, x + 104):
            parts.append('<image x="%d" y="%d" width="%d" height="%d" href="%s"/>' % (gx, y + 10, big, big, data))
            parts.append('<image x="%d" y="%d" width="%d" height="%d" href="%s"/>'
                         % (gx + 4, y + 130, size, size, data))
        parts.append('<text x="%d" y="%d" font-family="DejaVu Sans" font-size="12">%s</text>'
                     % (x + 8, y + 190, name.replace("images/", "")))
    sheet = os.path.splitext(target)[0] + ".svg"
    with open(sheet, "w", encoding="utf-8") as out:
        out.write('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d">%s</svg>'
                  % (columns * cell_w, rows * cell_h, "".join(parts)))
    subprocess.run(["rsvg-convert", "-o", target, sheet], check=True)


def main():
    args = sys.argv[1:]
    if len(args) >= 2 and args[0] == "--sheet":
        contact_sheet(args[1], args[2:])
        return
    only = set(args)
    for name, (size, grid, draw) in sorted(ICONS.items()):
        if only and name not in only:
            continue
        svg_path = os.path.join(SVG_DIR, name + ".svg")
        png_path = os.path.join(PNG_DIR, name + ".png")
        os.makedirs(os.path.dirname(svg_path), exist_ok=True)
        os.makedirs(os.path.dirname(png_path), exist_ok=True)
        with open(svg_path, "w", encoding="utf-8") as out:
            out.write(svg_document(size, grid, draw()))
        subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), "-o", png_path, svg_path], check=True)
    print("%d pictures" % len(ICONS))


if __name__ == "__main__":
    main()
