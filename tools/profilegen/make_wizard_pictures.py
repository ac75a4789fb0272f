#!/usr/bin/env python3
"""Draws the wizard pictures of the sample profile (resources/profiles/pictures/*.png).

Plain Python, no imaging library: a tiny RGB canvas with rectangles, discs, rings and lines,
written out as an 8-bit RGB PNG. Run from the repository root; the output is committed.
"""
import math
import os
import struct
import sys
import zlib

W, H = 200, 150
BG = (244, 246, 248)
BODY = (52, 73, 94)
ACCENT = (39, 174, 96)
WARN = (230, 126, 34)
BLUE = (41, 128, 185)
GREY = (149, 165, 166)
WHITE = (255, 255, 255)
YELLOW = (241, 196, 15)


class Canvas:
    def __init__(self):
        self.px = [[BG] * W for _ in range(H)]

    def dot(self, x, y, c):
        if 0 <= x < W and 0 <= y < H:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.dot(x, y, c)

    def disc(self, cx, cy, r, c):
        for y in range(cy - r, cy + r + 1):
            for x in range(cx - r, cx + r + 1):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.dot(x, y, c)

    def ring(self, cx, cy, r, w, c):
        for y in range(cy - r, cy + r + 1):
            for x in range(cx - r, cx + r + 1):
                d = math.hypot(x - cx, y - cy)
                if r - w <= d <= r:
                    self.dot(x, y, c)

    def line(self, x0, y0, x1, y1, c, w=2, dash=0):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            if dash and (i // dash) % 2:
                continue
            x = round(x0 + (x1 - x0) * i / n)
            y = round(y0 + (y1 - y0) * i / n)
            self.rect(x - w // 2, y - w // 2, x - w // 2 + w, y - w // 2 + w, c)

    def png(self, path):
        raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in self.px)

        def chunk(tag, data):
            return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
            f.write(chunk(b"IEND", b""))


def tracker(c, x=20, y=55):
    """The VT-300 box: dark body, status LEDs, connector."""
    c.rect(x, y, x + 60, y + 40, BODY)
    c.rect(x + 4, y + 4, x + 56, y + 12, GREY)
    c.disc(x + 10, y + 28, 3, ACCENT)
    c.disc(x + 20, y + 28, 3, BLUE)
    c.disc(x + 30, y + 28, 3, WARN)
    c.rect(x + 60, y + 14, x + 68, y + 26, GREY)


def server(c, x=140, y=40):
    c.rect(x, y, x + 40, y + 70, BODY)
    for i in range(4):
        c.rect(x + 5, y + 6 + i * 16, x + 35, y + 16 + i * 16, GREY)
        c.disc(x + 30, y + 11 + i * 16, 2, ACCENT)


def clock(c, cx, cy, minutes, colour):
    c.disc(cx, cy, 30, WHITE)
    c.ring(cx, cy, 30, 4, BODY)
    a = math.radians(minutes * 6 - 90)
    c.line(cx, cy, cx + round(22 * math.cos(a)), cy + round(22 * math.sin(a)), colour, 3)
    c.line(cx, cy, cx, cy - 16, BODY, 3)
    c.disc(cx, cy, 3, BODY)


def main(out):
    os.makedirs(out, exist_ok=True)

    c = Canvas(); tracker(c); server(c); c.line(90, 75, 138, 75, ACCENT, 3)
    c.png(os.path.join(out, "wiz_server_tcp.png"))

    c = Canvas(); tracker(c); server(c); c.line(90, 75, 138, 75, BLUE, 3, dash=5)
    c.png(os.path.join(out, "wiz_server_udp.png"))

    c = Canvas(); tracker(c, 70, 55)
    c.png(os.path.join(out, "wiz_default.png"))

    c = Canvas(); tracker(c); clock(c, 150, 75, 5, ACCENT)
    c.png(os.path.join(out, "wiz_interval_short.png"))

    c = Canvas(); tracker(c); clock(c, 150, 75, 40, WARN)
    c.png(os.path.join(out, "wiz_interval_long.png"))

    c = Canvas(); tracker(c); c.disc(150, 60, 18, YELLOW)
    for k in range(8):
        a = math.radians(k * 45)
        c.line(150 + round(24 * math.cos(a)), 60 + round(24 * math.sin(a)),
               150 + round(32 * math.cos(a)), 60 + round(32 * math.sin(a)), YELLOW, 3)
    c.png(os.path.join(out, "wiz_sleep_off.png"))

    c = Canvas(); tracker(c); c.disc(150, 60, 22, BLUE); c.disc(160, 52, 20, BG)
    c.png(os.path.join(out, "wiz_sleep_on.png"))

    c = Canvas(); tracker(c)
    for i, colour in enumerate((WARN, ACCENT, BLUE)):
        c.line(88, 62 + i * 12, 150, 40 + i * 35, colour, 3)
        c.disc(156, 40 + i * 35, 7, colour)
    c.png(os.path.join(out, "wiz_inputs.png"))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "resources/profiles/pictures")
