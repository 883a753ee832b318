#!/usr/bin/env python3
"""Track drawing kit for the level designs in levels.py, which writes the
level files assets/maps/level-N.xml and assets/maps/overlays.csv.

Each track is drawn with a turtle: straight runs, arcs and spirals joined
without kinks. Curved runs are cut into quadratic pieces of at most 45 degrees
of turn (the control point is where the two end tangents meet), so a ball
rolls smoothly along them. Level 23 keeps its hand-written path.

Run from anywhere:  python3 tools/leveldesign/levels.py [N...]
Then check:         marble-vortex-tool check-level build/bin/data/assets/maps/level-*.xml
"""

import math
import os
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
MAPS = os.path.join(ROOT, "assets", "maps")

COLORS = "3,3,3,3,1,1,1,4,4,4,3,3,3,2,2,2,1,1,1,2,2,2,3,3,3,4,4,4,1,1,1,1,1,1,1,1,1,1,1,3,3,3,3"

LEVEL23 = ("M115.75 732.75 115.75 119.7Q110.05 24.4 191 50.75L413.4 221.35Q483.9 276.45 547.7 221.35"
           "L766.75 53.4Q844.7 1.3 845.35 138L845.35 346.35Q855.3 423.7 773.85 416.15L665.55 416.15")


def fmt(v):
    s = "%.2f" % v
    s = s.rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


class Turtle:
    """Heading in degrees: 0 runs toward +x, 90 toward +y (down the screen).
    A positive turn is clockwise on screen."""

    def __init__(self, x, y, heading):
        self.x, self.y, self.h = float(x), float(y), float(heading)
        self.start = (self.x, self.y)
        self.groups = []  # ('L', [(x, y)...]) or ('Q', [(cx, cy, ex, ey)...])

    def _add(self, kind, item):
        if self.groups and self.groups[-1][0] == kind:
            self.groups[-1][1].append(item)
        else:
            self.groups.append((kind, [item]))

    def line(self, d):
        r = math.radians(self.h)
        self.x += math.cos(r) * d
        self.y += math.sin(r) * d
        self._add("L", (self.x, self.y))
        return self

    def line_to(self, x, y):
        self.h = math.degrees(math.atan2(y - self.y, x - self.x))
        self.x, self.y = float(x), float(y)
        self._add("L", (self.x, self.y))
        return self

    def face(self, heading):
        """Sets the heading outright: a kink, for the off-screen lead-in only."""
        self.h = float(heading)
        return self

    def line_x(self, x):
        """Straight on until x is reached."""
        c = math.cos(math.radians(self.h))
        return self.line((x - self.x) / c)

    def line_y(self, y):
        s = math.sin(math.radians(self.h))
        return self.line((y - self.y) / s)

    def spiral(self, r0, r1, deg, max_piece=45.0):
        """Turns by deg (clockwise when positive) while the radius goes from r0 to r1."""
        n_pieces = max(1, int(math.ceil(abs(deg) / max_piece)))
        sub = 40
        sign = 1 if deg > 0 else -1
        total = abs(deg)
        for p in range(n_pieces):
            a0 = total * p / n_pieces
            a1 = total * (p + 1) / n_pieces
            x0, y0, h0 = self.x, self.y, self.h
            # Integrate the run of this piece finely.
            x, y, h = x0, y0, h0
            for k in range(sub):
                am = a0 + (a1 - a0) * (k + 0.5) / sub
                r = r0 + (r1 - r0) * am / total
                da = (a1 - a0) / sub
                hm = h + sign * da / 2
                ds = r * math.radians(da)
                x += math.cos(math.radians(hm)) * ds
                y += math.sin(math.radians(hm)) * ds
                h += sign * da
            # Control point: where the tangents at both ends meet.
            t0 = (math.cos(math.radians(h0)), math.sin(math.radians(h0)))
            t1 = (math.cos(math.radians(h)), math.sin(math.radians(h)))
            den = t0[0] * t1[1] - t0[1] * t1[0]
            if abs(den) < 1e-9:
                cx, cy = (x0 + x) / 2, (y0 + y) / 2
            else:
                s = ((x - x0) * t1[1] - (y - y0) * t1[0]) / den
                cx, cy = x0 + t0[0] * s, y0 + t0[1] * s
            self._add("Q", (cx, cy, x, y))
            self.x, self.y, self.h = x, y, h
        return self

    def orbit(self, cx, cy, deg, r_end=None, sx=1.0, sy=1.0, wobble=0.0, lobes=0, max_piece=30.0):
        """Goes around the centre (cx, cy) by deg (clockwise on screen when
        positive) on an ellipse stretched by sx, sy, its radius moving from
        the current one to r_end; wobble adds lobes bulges of that size."""
        dx, dy = (self.x - cx) / sx, (self.y - cy) / sy
        r0 = math.hypot(dx, dy)
        th0 = math.atan2(dy, dx)
        r1 = r0 if r_end is None else r_end
        total = math.radians(deg)
        n_pieces = max(1, int(math.ceil(abs(deg) / max_piece)))

        def at(f):
            th = th0 + total * f
            r = r0 + (r1 - r0) * f + wobble * math.sin(lobes * total * f)
            return cx + sx * r * math.cos(th), cy + sy * r * math.sin(th)

        def tangent(f):
            e = 1e-5
            a, b = at(f - e), at(f + e)
            tx, ty = b[0] - a[0], b[1] - a[1]
            n = math.hypot(tx, ty)
            return tx / n, ty / n

        for p in range(n_pieces):
            f0, f1 = p / n_pieces, (p + 1) / n_pieces
            x1, y1 = at(f1)
            t0, t1 = tangent(f0), tangent(f1)
            if p == 0:
                # Leave along the heading we arrive with, so the join has no kink.
                t0 = (math.cos(math.radians(self.h)), math.sin(math.radians(self.h)))
            self._curve(self.x, self.y, t0, x1, y1, t1)
            self.h = math.degrees(math.atan2(t1[1], t1[0]))
        return self

    @staticmethod
    def orbit_point(cx, cy, theta, r, sx=1.0, sy=1.0, clockwise=True):
        """(x, y, heading) of the point at angle theta (degrees) on an orbit."""
        th = math.radians(theta)
        x, y = cx + sx * r * math.cos(th), cy + sy * r * math.sin(th)
        sgn = 1 if clockwise else -1
        tx, ty = -sx * math.sin(th) * sgn, sy * math.cos(th) * sgn
        return x, y, math.degrees(math.atan2(ty, tx))

    @classmethod
    def on_orbit(cls, cx, cy, theta, r, sx=1.0, sy=1.0, clockwise=True):
        return cls(*cls.orbit_point(cx, cy, theta, r, sx, sy, clockwise))

    def _curve(self, x0, y0, t0, x, y, t1, depth=0):
        den = t0[0] * t1[1] - t0[1] * t1[0]
        ok = False
        if abs(den) > 1e-9:
            s = ((x - x0) * t1[1] - (y - y0) * t1[0]) / den
            cx, cy = x0 + t0[0] * s, y0 + t0[1] * s
            # The control point must lie ahead of the start and behind the end.
            ok = s > 0 and (x - cx) * t1[0] + (y - cy) * t1[1] > 0
        elif (x - x0) * t0[0] + (y - y0) * t0[1] > 0 and abs((x - x0) * t0[1] - (y - y0) * t0[0]) < 1e-6:
            cx, cy = (x0 + x) / 2, (y0 + y) / 2
            ok = True
        if not ok and depth < 4:
            # Split at the middle, heading along the chord there.
            mx, my = (x0 + x) / 2, (y0 + y) / 2
            ch = math.hypot(x - x0, y - y0)
            tm = ((x - x0) / ch, (y - y0) / ch)
            tm = ((tm[0] * 2 + t0[0] + t1[0]), (tm[1] * 2 + t0[1] + t1[1]))
            n = math.hypot(*tm)
            tm = (tm[0] / n, tm[1] / n)
            self._curve(x0, y0, t0, mx, my, tm, depth + 1)
            self._curve(mx, my, tm, x, y, t1, depth + 1)
            return
        if not ok:
            cx, cy = (x0 + x) / 2, (y0 + y) / 2
        self._emit(x0, y0, cx, cy, x, y)

    def _emit(self, x0, y0, cx, cy, x, y):
        # A curve whose second differences both cut to 0 samples to nothing
        # and the chain would jump across it: bow it just enough to count.
        if int(x0 - 2 * cx + x) == 0 and int(y0 - 2 * cy + y) == 0:
            ch = math.hypot(x - x0, y - y0)
            nx, ny = -(y - y0) / ch, (x - x0) / ch
            cx, cy = (x0 + x) / 2 + nx * 1.3, (y0 + y) / 2 + ny * 1.3
        self._add("Q", (cx, cy, x, y))
        self.x, self.y = x, y

    def curve_to(self, x, y, heading):
        """One curve from here, leaving along the current heading, to (x, y)
        arriving along heading."""
        t0 = (math.cos(math.radians(self.h)), math.sin(math.radians(self.h)))
        t1 = (math.cos(math.radians(heading)), math.sin(math.radians(heading)))
        self._curve(self.x, self.y, t0, x, y, t1)
        self.h = heading
        return self

    def arc(self, r, deg):
        return self.spiral(r, r, deg)

    def hop(self, length, side=0.3):
        """A short, nearly straight curve whose second differences stay under
        one unit: it samples to no points, so the chain hops across it."""
        r = math.radians(self.h)
        ex, ey = self.x + math.cos(r) * length, self.y + math.sin(r) * length
        cx = (self.x + ex) / 2 - math.sin(r) * side
        cy = (self.y + ey) / 2 + math.cos(r) * side
        self._add("Q", (cx, cy, ex, ey))
        self.x, self.y = ex, ey
        return self

    def data(self, breaks=(), lf_before_q=None):
        """The path text. breaks: numbers after which a line feed stands
        (before the following space); lf_before_q: the Q group (counted from
        1) before whose letter a line feed stands."""
        out = []
        nums = 0

        def number(v):
            nonlocal nums
            out.append(fmt(v))
            nums += 1
            if nums in breaks:
                out.append("\n")

        out.append("M")
        number(self.start[0])
        out.append(" ")
        number(self.start[1])
        groups = list(self.groups)
        # Straight runs right after the start stand as further pairs of M.
        if groups and groups[0][0] == "L":
            for (x, y) in groups[0][1]:
                out.append(" ")
                number(x)
                out.append(" ")
                number(y)
            groups = groups[1:]
        q_seen = 0
        for kind, items in groups:
            if kind == "Q":
                q_seen += 1
                if q_seen == lf_before_q and out[-1] != "\n":
                    out.append("\n")
            out.append(kind)
            first = True
            for item in items:
                for v in item:
                    if not first:
                        out.append(" ")
                    first = False
                    number(v)
        text = "".join(out)
        # A line feed may only stand between a number and a space or a letter.
        text = text.replace("\n ", "\n ").rstrip("\n")
        return text


def xml(data):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            "<info\n"
            '  level="1"\n'
            '  rollTo="2000"\n'
            '  shooterPos="480,280"\n'
            '  colorArr="%s"\n'
            '  data="%s"\n'
            "/>\n" % (COLORS, data))


LEVELS = {}
OVERLAYS = []  # (level, k, x, y, w, h, kind, note)


def level(n):
    def deco(fn):
        LEVELS[n] = fn
        return fn
    return deco


def overlay(lv, k, x, y, w, h, kind, note):
    OVERLAYS.append((lv, k, x, y, w, h, kind, note))


def write_all(argv):
    os.makedirs(MAPS, exist_ok=True)
    only = {int(a) for a in argv}
    for n in range(1, 26):
        if only and n not in only:
            continue
        if n == 23:
            data = LEVEL23
        else:
            data = LEVELS[n]()
        with open(os.path.join(MAPS, "level-%d.xml" % n), "w", newline="\n") as f:
            f.write(xml(data))
    with open(os.path.join(MAPS, "overlays.csv"), "w", newline="\n") as f:
        f.write("level,k,x,y,width,height,kind,note\n")
        for row in sorted(OVERLAYS):
            lv, k, x, y, w, h, kind, note = row
            f.write("%d,%d,%s,%s,%d,%d,%s,%s\n" % (lv, k, fmt(x), fmt(y), w, h, kind, note))

