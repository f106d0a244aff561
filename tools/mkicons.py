#!/usr/bin/env python3
"""Draws the program's icons as small PNG files.

Every icon is a few plain shapes (circles, rings, strokes, polygons) on a
coloured rounded tile, rendered with 4 x 4 supersampling and written as
RGBA PNG without any imaging library.

usage: mkicons.py <output folder>
"""
import math
import os
import struct
import sys
import zlib

SIZE = 32
SAMPLES = 4

WHITE = (255, 255, 255, 255)
BLUE = (38, 110, 190, 255)
TEAL = (22, 140, 130, 255)
ORANGE = (222, 120, 32, 255)
PURPLE = (118, 78, 170, 255)
GREY = (96, 106, 118, 255)
GREEN = (46, 150, 70, 255)
YELLOW = (250, 210, 60, 255)


# ---- shapes: functions (x, y) -> inside?

def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r, w):
    inner = (r - w) ** 2
    outer = r * r
    return lambda x, y: inner <= (x - cx) ** 2 + (y - cy) ** 2 <= outer


def ellipse_ring(cx, cy, rx, ry, w):
    def inside(x, y):
        outer = ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1
        inner = ((x - cx) / (rx - w)) ** 2 + ((y - cy) / (ry - w)) ** 2 <= 1
        return outer and not inner
    return inside


def arc(cx, cy, r, w, start, end):
    """Ring part between two angles in degrees (0 = right, 90 = up)."""
    base = ring(cx, cy, r, w)

    def inside(x, y):
        if not base(x, y):
            return False
        a = math.degrees(math.atan2(cy - y, x - cx)) % 360
        return start <= a <= end
    return inside


def rect(x0, y0, x1, y1, radius=0.0):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        if radius <= 0:
            return True
        dx = max(x0 + radius - x, 0, x - (x1 - radius))
        dy = max(y0 + radius - y, 0, y - (y1 - radius))
        return dx * dx + dy * dy <= radius * radius
    return inside


def frame(x0, y0, x1, y1, w):
    outer = rect(x0, y0, x1, y1)
    inner = rect(x0 + w, y0 + w, x1 - w, y1 - w)
    return lambda x, y: outer(x, y) and not inner(x, y)


def stroke(x0, y0, x1, y1, w):
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy or 1e-9
    half2 = (w / 2.0) ** 2

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        px, py = x0 + t * dx - x, y0 + t * dy - y
        return px * px + py * py <= half2
    return inside


def polyline(points, w):
    parts = [stroke(*points[i], *points[i + 1], w) for i in range(len(points) - 1)]
    return lambda x, y: any(p(x, y) for p in parts)


def polygon(points):
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i, (xi, yi) in enumerate(points):
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


# ---- icons: lists of (shape, colour), painted in order

def tile(colour):
    return [(rect(1, 1, 31, 31, 6), colour)]


def gear(cx, cy):
    teeth = [stroke(cx + 8 * math.cos(math.radians(a)), cy + 8 * math.sin(math.radians(a)),
                    cx + 11 * math.cos(math.radians(a)), cy + 11 * math.sin(math.radians(a)), 4)
             for a in range(0, 360, 45)]
    return union(circle(cx, cy, 8.5), *teeth)


def down_arrow(cx, top, bottom):
    return union(stroke(cx, top, cx, bottom - 5, 3.2),
                 polygon([(cx - 6, bottom - 7), (cx + 6, bottom - 7), (cx, bottom)]))


def bolt():
    return polygon([(18, 4), (8, 18), (15, 18), (12, 28), (24, 13), (17, 13), (20, 4)])


ICONS = {
    "NewDevice.png": tile(GREEN) + [(stroke(16, 8, 16, 24, 4), WHITE), (stroke(8, 16, 24, 16, 4), WHITE)],
    "BaseInfo.png": tile(ORANGE) + [
        (rect(8, 6, 24, 26, 2), WHITE),
        (stroke(11, 11, 21, 11, 2), ORANGE), (stroke(11, 16, 21, 16, 2), ORANGE), (stroke(11, 21, 18, 21, 2), ORANGE)],
    "SystemSetting.png": tile(BLUE) + [(gear(16, 16), WHITE), (circle(16, 16, 3.5), BLUE)],
    "BatterySetting.png": tile(BLUE) + [
        (frame(6, 10, 24, 23, 2), WHITE), (rect(24, 14, 27, 19), WHITE),
        (rect(9, 13, 12, 20), WHITE), (rect(14, 13, 17, 20), WHITE)],
    "ContactSetting.png": tile(BLUE) + [
        (stroke(5, 20, 10, 20, 2.5), WHITE), (circle(11, 20, 2.5), WHITE),
        (stroke(11, 20, 21, 12, 2.5), WHITE), (circle(22, 20, 2.5), WHITE), (stroke(22, 20, 27, 20, 2.5), WHITE)],
    "RatedSetting.png": tile(BLUE) + [
        (arc(16, 20, 11, 3, 0, 180), WHITE), (stroke(16, 20, 22, 12, 2.5), WHITE), (circle(16, 20, 2.5), WHITE)],
    "RemoteControl.png": tile(PURPLE) + [
        (polyline([(8, 10), (14, 16), (8, 22)], 3), WHITE), (stroke(16, 23, 24, 23, 3), WHITE)],
    "About.png": tile(GREY) + [(circle(16, 9, 2.4), WHITE), (stroke(16, 14, 16, 25, 4), WHITE)],
    "Helper.png": tile(GREY) + [
        (polygon([(5, 8), (15, 10), (15, 26), (5, 24)]), WHITE),
        (polygon([(17, 10), (27, 8), (27, 24), (17, 26)]), WHITE)],
    "CommandRemoteControl.png": tile(PURPLE) + [(bolt(), WHITE)],
    "DownRecord.png": tile(TEAL) + [(down_arrow(16, 5, 21), WHITE), (stroke(8, 26, 24, 26, 3), WHITE)],
    "FileCheck.png": tile(PURPLE) + [(polyline([(7, 16), (13, 22), (25, 9)], 4), WHITE)],
    "CustomSetting.png": tile(GREY) + [
        (ring(16, 16, 11, 2.2), WHITE), (stroke(5, 16, 27, 16, 2), WHITE),
        (ellipse_ring(16, 16, 5.5, 11, 2), WHITE), (stroke(8, 10, 24, 10, 1.6), WHITE),
        (stroke(8, 22, 24, 22, 1.6), WHITE)],
    "UserSetting.png": tile(BLUE) + [(circle(16, 11, 5), WHITE), (arc(16, 28, 10, 10, 0, 180), WHITE)],
    "BaseSetting.png": tile(GREY) + [
        (stroke(7, 9, 25, 9, 2), WHITE), (circle(12, 9, 3), WHITE),
        (stroke(7, 16, 25, 16, 2), WHITE), (circle(21, 16, 3), WHITE),
        (stroke(7, 23, 25, 23, 2), WHITE), (circle(15, 23, 3), WHITE)],
    "Control.png": tile(PURPLE) + [(polygon([(10, 7), (25, 16), (10, 25)]), WHITE)],
    "CodeDown.png": tile(TEAL) + [
        (polyline([(10, 6), (6, 6), (6, 26), (10, 26)], 2.5), WHITE),
        (polyline([(22, 6), (26, 6), (26, 26), (22, 26)], 2.5), WHITE), (down_arrow(16, 8, 24), WHITE)],
    "SoftBurn.png": tile(PURPLE) + [
        (rect(9, 9, 23, 23, 2), WHITE)] + [
        (stroke(x, 4, x, 8, 2), WHITE) for x in (12, 16, 20)] + [
        (stroke(x, 24, x, 28, 2), WHITE) for x in (12, 16, 20)] + [
        (stroke(4, y, 8, y, 2), WHITE) for y in (12, 16, 20)] + [
        (stroke(24, y, 28, y, 2), WHITE) for y in (12, 16, 20)] + [(circle(16, 16, 3), PURPLE)],
    "parserN": tile(TEAL) + [(ring(13, 13, 7.5, 2.8), WHITE), (stroke(18.5, 18.5, 26, 26, 4), WHITE)],
    "MainC.png": tile(GREEN) + [(frame(5, 9, 25, 24, 2), WHITE), (rect(25, 13, 28, 20), WHITE),
                                (polygon([(17, 10), (10, 18), (15, 18), (13, 23), (20, 15), (15, 15)]), YELLOW)],
    "Close.png": [(stroke(9, 9, 23, 23, 3), GREY), (stroke(23, 9, 9, 23, 3), GREY)],
}

# Icons drawn at another size than SIZE (their shapes in that size's pixels).
ICON_SIZES = {}

CHECK_BLUE = (65, 138, 255, 255)
BORDER_GREY = (150, 158, 168, 255)

# Check-box cells (20 x 20) and the title icons of the dock cards (30 x 30).
ICONS.update({
    "SCheckBox.png": [(rect(1.5, 1.5, 18.5, 18.5, 3.5), WHITE), (rect(2.5, 2.5, 17.5, 17.5, 2.5), CHECK_BLUE),
                      (polyline([(5.5, 10.2), (8.6, 13.4), (14.6, 6.6)], 2.4), WHITE)],
    "NCheckBox.png": [(rect(2, 2, 18, 18, 3), BORDER_GREY), (rect(3.4, 3.4, 16.6, 16.6, 2), WHITE)],
    "Table.png": [(rect(1, 1, 29, 29, 5), TEAL), (frame(6.5, 7.5, 23.5, 22.5, 1.6), WHITE),
                  (rect(6.5, 7.5, 23.5, 12), WHITE), (stroke(6.5, 17.2, 23.5, 17.2, 1.4), WHITE),
                  (stroke(15, 12, 15, 22.5, 1.4), WHITE)],
    "LinePic.png": [(rect(1, 1, 29, 29, 5), BLUE), (polyline([(7, 6.5), (7, 23), (24, 23)], 2), WHITE),
                    (polyline([(9.5, 19), (13.5, 12.5), (17.5, 16), (23, 8.5)], 2.2), YELLOW)],
})
ICON_SIZES.update({"SCheckBox.png": 20, "NCheckBox.png": 20, "Table.png": 30, "LinePic.png": 30})


def render(layers, size=SIZE):
    rows = []
    step = 1.0 / SAMPLES
    for py in range(size):
        row = bytearray([0])  # filter type 0
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]  # premultiplied
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = px + (sx + 0.5) * step
                    y = py + (sy + 0.5) * step
                    r = g = b = a = 0.0
                    for shape, (cr, cg, cb, ca) in layers:
                        if shape(x, y):
                            alpha = ca / 255.0
                            r = cr * alpha + r * (1 - alpha)
                            g = cg * alpha + g * (1 - alpha)
                            b = cb * alpha + b * (1 - alpha)
                            a = alpha + a * (1 - alpha)
                    acc[0] += r
                    acc[1] += g
                    acc[2] += b
                    acc[3] += a
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            if alpha > 0:
                row += bytes(int(round(min(255, c / n / alpha))) for c in acc[:3])
            else:
                row += b"\0\0\0"
            row.append(int(round(alpha * 255)))
        rows.append(bytes(row))
    return b"".join(rows)


def png(pixels, size=SIZE):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(pixels, 9))
            + chunk(b"IEND", b""))


# ---- more icons of other sizes: name -> (size, layers)

RED = (214, 64, 52, 255)
BADGE = (255, 222, 110, 255)


def state_disc(colour):
    return [(circle(15, 15, 14), colour), (ring(15, 15, 14, 1.2), (255, 255, 255, 110))]


SIZED_ICONS = {
    # The device list's connection states, 30 x 30: connected (green, a
    # joined plug), disconnected (grey, the plug apart), created (blue, a
    # plus), timed out (orange, a clock).
    "Conn.png": (30, state_disc(GREEN) + [
        (rect(7, 12, 13, 18, 1.5), WHITE), (stroke(13, 15, 17, 15, 3), WHITE),
        (rect(17, 10, 22, 20, 1.5), WHITE), (stroke(22, 12.5, 25, 12.5, 1.6), WHITE),
        (stroke(22, 17.5, 25, 17.5, 1.6), WHITE), (stroke(4, 15, 7, 15, 2), WHITE)]),
    "UnConn.png": (30, state_disc(GREY) + [
        (rect(5, 12, 11, 18, 1.5), WHITE), (stroke(2.5, 15, 5, 15, 2), WHITE),
        (rect(19, 10, 24, 20, 1.5), WHITE), (stroke(24, 12.5, 27, 12.5, 1.6), WHITE),
        (stroke(24, 17.5, 27, 17.5, 1.6), WHITE), (stroke(13, 20, 17, 10, 2), RED)]),
    "CreateConn.png": (30, state_disc(BLUE) + [
        (stroke(15, 8, 15, 22, 3.5), WHITE), (stroke(8, 15, 22, 15, 3.5), WHITE)]),
    "TimeoutConn.png": (30, state_disc(ORANGE) + [
        (ring(15, 15, 10, 2.2), WHITE), (stroke(15, 15, 15, 8.5, 2.4), WHITE),
        (stroke(15, 15, 19.5, 18, 2.4), WHITE)]),
    # The device list dock's title, 30 x 30: three listed devices, each a
    # state dot and a name line.
    "SurveyList.png": (30, [(rect(1, 1, 29, 29, 5), BLUE)] + [
        layer for y in (9, 15, 21) for layer in (
            (circle(8.5, y, 2.4), GREEN), (stroke(13, y, 23, y, 2.4), WHITE))]),
    # The alarm badge, 20 x 20; the list writes the number of alarms over it.
    "SurveyWarnning.png": (20, [(circle(10, 10, 9.5), ORANGE), (circle(10, 10, 8), BADGE)]),
}
for _name, (_size, _layers) in SIZED_ICONS.items():
    ICONS[_name] = _layers
    ICON_SIZES[_name] = _size

# The refresh button of the card search, 30 x 30: a circular arrow.
ICONS["Refresh.png"] = [(rect(1, 1, 29, 29, 5), BLUE), (arc(15, 15, 9, 2.6, 62, 350), WHITE),
                        (polygon([(22.6, 10.6), (21.1, 4.6), (16.6, 12.0)]), WHITE)]
ICON_SIZES["Refresh.png"] = 30

# The flow chart panel's title, 30 x 30: two boxes joined by a line with an
# arrow head, a third below on a branch.
ICONS["FlowChart.png"] = [(rect(1, 1, 29, 29, 5), GREEN), (rect(4, 6, 11, 13, 1), WHITE),
                          (rect(19, 6, 26, 13, 1), WHITE), (stroke(11, 9.5, 17, 9.5, 1.8), WHITE),
                          (polygon([(19, 9.5), (16, 7), (16, 12)]), WHITE), (stroke(7.5, 13, 7.5, 21, 1.8), WHITE),
                          (stroke(7.5, 21, 12, 21, 1.8), WHITE), (rect(12, 18, 19, 25, 1), WHITE)]
ICON_SIZES["FlowChart.png"] = 30


# The fault data table, 30 x 30: its title while unfolded (a table with a
# chevron down) and folded (chevron right), and the export (arrow out of a
# tray) and import (arrow into a tray) buttons.
def _table_title(chevron):
    return [(rect(1, 1, 29, 29, 5), TEAL), (frame(5, 6, 19, 24, 1.6), WHITE), (rect(5, 6, 19, 10.5), WHITE),
            (stroke(5, 15.5, 19, 15.5, 1.3), WHITE), (stroke(12, 10.5, 12, 24, 1.3), WHITE),
            (polyline(chevron, 2.2), WHITE)]


def _tray_arrow(colour, up):
    tip, tail = (5, 18) if up else (18, 5)
    head = [(9.5, tip + 5), (20.5, tip + 5), (15, tip)] if up else [(9.5, tip - 5), (20.5, tip - 5), (15, tip)]
    return [(rect(1, 1, 29, 29, 5), colour), (polyline([(6, 17), (6, 24), (24, 24), (24, 17)], 2.4), WHITE),
            (stroke(15, tail, 15, tip + (4 if up else -4), 3), WHITE), (polygon(head), WHITE)]


ICONS.update({
    "UnfoldTable.png": _table_title([(20.5, 13), (23.5, 16.5), (26.5, 13)]),
    "FoldTable.png": _table_title([(21.5, 11.5), (25, 15), (21.5, 18.5)]),
    "ExportData.png": _tray_arrow(GREEN, True),
    "ImportData.png": _tray_arrow(BLUE, False),
})
ICON_SIZES.update({"UnfoldTable.png": 30, "FoldTable.png": 30, "ExportData.png": 30, "ImportData.png": 30})


# The firmware-burn page's buttons, 30 x 30: an open folder (choose an
# image) and a start arrow over a chip (burn).
ICONS["OpenFile.png"] = [(rect(1, 1, 29, 29, 5), ORANGE), (rect(5, 8, 13, 12, 1), WHITE),
                         (rect(5, 10.5, 25, 23, 1.5), WHITE), (rect(7, 13, 23, 21, 1), ORANGE),
                         (polygon([(7, 21), (10, 14.5), (26, 14.5), (23, 21)]), WHITE)]
ICON_SIZES["OpenFile.png"] = 30
ICONS["FlashSoft.png"] = [(rect(1, 1, 29, 29, 5), PURPLE), (frame(5, 5, 25, 25, 1.8), WHITE)] + [
    (stroke(x, 2.5, x, 5, 1.5), WHITE) for x in (10, 15, 20)] + [
    (stroke(x, 25, x, 27.5, 1.5), WHITE) for x in (10, 15, 20)] + [
    (polygon([(11, 9), (21.5, 15), (11, 21)]), WHITE)]
ICON_SIZES["FlashSoft.png"] = 30
# The SCode record page's typed-parse button: typed lines and a lens.
ICONS["InputParser.png"] = tile(TEAL) + [
    (stroke(6, 8, 20, 8, 2.4), WHITE), (stroke(6, 13.5, 16, 13.5, 2.4), WHITE),
    (stroke(6, 19, 12, 19, 2.4), WHITE), (ring(20, 19, 4.6, 2.2), WHITE), (stroke(23.5, 22.5, 27, 26, 3), WHITE)]

def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, layers in ICONS.items():
        size = ICON_SIZES.get(name, SIZE)
        data = png(render(layers, size), size)
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
