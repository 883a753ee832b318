#!/usr/bin/env python3
"""The 25 level designs. Writes assets/maps/level-N.xml and overlays.csv.

Usage: python3 tools/leveldesign/levels.py [N...]   (no N: every level)

Coordinates are ball-layer units on the 960 x 640 field; an overlay's x, y
are background pixels (track x + 88), as the level table has them. Once on
screen a track keeps a whole ball inside x 78 to 882, y 25 to 615 (except
under an overlay): that is all the 1024 x 768 screen shows of the field.
The lengths are tuned with `marble-vortex-tool balance` (docs/balance.md):
more colours and shapes that hide the chain from the shooter need more track.
"""

import sys

from trackkit import Turtle, level, overlay, write_all


# 1: a wide rectangular spiral, in from the bottom-left corner. Long and open.
@level(1)
def l1():
    t = Turtle(95, 660, 270)
    t.line_y(210).arc(140, 90).line_x(735).arc(140, 90).line_y(430).arc(140, 90)
    t.line_x(305).arc(140, 90).line_y(275).arc(140, 90).line_x(665).arc(140, 90)
    t.line_y(360).arc(140, 90).line_x(420)
    return t.data()


# 2: in through a tunnel on the left, then an oval spiral closing in on the shooter.
overlay(2, 1, 0, 127, 200, 120, "tunnel", "tunnel mouth where the track enters from the left edge")


@level(2)
def l2():
    t = Turtle(-80, 185, 0)
    x, y, h = Turtle.orbit_point(479, 330, -128, 288, sx=1.3)
    t.line_x(10).curve_to(x, y, h).orbit(479, 330, 760, 160, sx=1.3)
    return t.data()


# 3: down the right edge and a snake of columns across the left.
@level(3)
def l3():
    t = Turtle(860, -40, 90)
    t.line_y(540).arc(35, 180).line_y(150).arc(35, -180).line_y(555).arc(35, 90)
    t.line_x(385).arc(35, 90).line_y(120).arc(35, -180).line_y(490).arc(35, 180)
    t.line_y(120).arc(35, -180).line_y(560)
    return t.data(breaks=(9, 20, 33))


# 4: a three-lobed spiral falling in from the top edge.
@level(4)
def l4():
    t = Turtle.on_orbit(502, 322, -95, 338, sx=1.2, clockwise=False)
    t.orbit(502, 322, -700, 160, sx=1.2, wobble=16, lobes=3)
    return t.data()


# 5: out of a tunnel in the top-right corner, then rows sweeping under the shooter.
overlay(5, 1, 934.2, 0, 190, 150, "tunnel", "tunnel in the top-right corner the chain rolls out of")


@level(5)
def l5():
    t = Turtle(905, -40, 90)
    t.line_y(15).arc(40, 90).line_x(240).arc(155, -180).line_x(830).arc(35, 180)
    t.line_x(120).arc(35, -180).line_x(830).arc(35, 180).line_x(560)
    return t.data()


# 6: under the hanging leaves on the left into a kidney-shaped spiral that dips
# under the bridge at the bottom.
overlay(6, 1, -183.9, 31.95, 400, 210, "foliage", "leaves hanging over the entry at the left edge")
overlay(6, 2, 325.9, 589.8, 170, 51, "bridge", "stone slab the outer loop passes under at the bottom edge")
overlay(6, 3, 1079.6, 411.85, 56, 150, "rock", "boulder at the right edge (wide screens only)")


@level(6)
def l6():
    t = Turtle(-90, 120, 0)
    x, y, h = Turtle.orbit_point(443, 341, -150, 300, sx=1.45)
    t.line_x(20).curve_to(x, y, h).orbit(443, 341, 650, 165, sx=1.45, wobble=18, lobes=2)
    return t.data(breaks=(14, 40, 77, 101))


# 7: a square spiral wound the other way, in from the top edge.
@level(7)
def l7():
    t = Turtle(880, -5, 90)
    t.line_y(460).arc(110, 90).line_x(200).arc(110, 90).line_y(170).arc(110, 90)
    t.line_x(700).arc(90, 90).line_y(410).arc(90, 90).line_x(280).arc(70, 90).line_y(330)
    return t.data()


# 8: out of the tunnel in the top-left corner into a scalloped spiral.
overlay(8, 1, 0, -12, 190, 130, "tunnel", "tunnel in the top-left corner the chain comes out of")
overlay(8, 2, 907.65, -20, 150, 120, "foliage", "palm leaves over the top-right corner")


@level(8)
def l8():
    t = Turtle(-70, 20, 20)
    x, y, h = Turtle.orbit_point(505, 320, -140, 285, sx=1.3)
    t.line(60).curve_to(x, y, h).orbit(505, 320, 640, 165, sx=1.3, wobble=12, lobes=4)
    return t.data()


# 9: three long rows over the shooter, then round the right side to the bottom.
@level(9)
def l9():
    t = Turtle(-40, 45, 0)
    t.line_x(840).arc(35, 180).line_x(140).arc(35, -180).line_x(790).arc(90, 90)
    t.line_y(480).arc(90, 90).line_x(250).arc(60, 90).line_y(300)
    return t.data()


# 10: in through the tunnel low on the left, then a squarish spiral wound anticlockwise.
overlay(10, 1, 0, 349.85, 200, 130, "tunnel", "tunnel mouth low on the left where the chain enters")


@level(10)
def l10():
    t = Turtle(-80, 415, 0)
    x, y, h = Turtle.orbit_point(486, 322, 165, 282, sx=1.3, clockwise=False)
    t.line_x(30).curve_to(x, y, h).orbit(486, 322, -600, 160, sx=1.3, wobble=8, lobes=4)
    return t.data(breaks=(6, 55), lf_before_q=1)


# 11: columns down the left, across the top and down the right; the chain hops
# a short gap on the top run.
overlay(11, 1, 0, 0, 180, 140, "foliage", "ferns over the top-left corner where the chain drops in")
overlay(11, 2, 957.65, 527.8, 160, 112, "rock", "mossy rocks in the bottom-right corner")


@level(11)
def l11():
    t = Turtle(95, -40, 90)
    t.line_y(560).arc(35, -180).line_y(420).arc(35, 180).line_y(560).arc(35, -180)
    t.line_y(130).arc(85, 90).hop(18).line_x(675).arc(80, 90).line_y(560).arc(35, -180).line_y(400)
    return t.data()


# 12: a trombone: in from the left, back under itself, down, along the bottom
# and up the right side.
overlay(12, 1, -2, 75.95, 200, 120, "tunnel", "tunnel mouth on the left edge")
overlay(12, 2, 969.65, -4, 110, 170, "rock", "rock pillar at the top-right corner")


@level(12)
def l12():
    t = Turtle(-85, 135, 0)
    t.line_x(250).arc(37, 180).line_x(200).arc(100, -90).line_y(450).arc(100, -90)
    t.line_x(790).arc(90, -90).line_y(360).arc(80, -90).line_x(740)
    return t.data()


# 13: a hook round the bottom under the bridge and a spiral round the high shooter.
overlay(13, 1, 0, 0, 180, 150, "tunnel", "tunnel in the top-left corner")
overlay(13, 2, 299.9, 563, 170, 77, "bridge", "stone bridge over the bottom run")
overlay(13, 3, 991.6, 0, 120, 130, "foliage", "vines over the top-right corner")


@level(13)
def l13():
    t = Turtle(95, -40, 90)
    t.line_y(490).arc(100, -90).line_x(770).arc(100, -90).line_y(150).arc(100, -90)
    t.line_x(640).arc(70, -90).line_y(420).arc(70, 90).line_x(260).arc(70, 90).line_y(270)
    return t.data(breaks=(20, 31))


# 14: the shooter stands low: arches over it, in from the right edge.
overlay(14, 1, 0, 0, 170, 140, "foliage", "leaves over the top-left corner")
overlay(14, 2, 951.65, 0, 150, 150, "rock", "rocks in the top-right corner")


@level(14)
def l14():
    t = Turtle(1000, 575, 180)
    t.line_x(900).arc(40, 90).orbit(482, 590, -170, sx=1.0, sy=1.3).arc(35, -180)
    t.orbit(482, 590, 160, 310, sx=1.0, sy=1.3)
    return t.data(breaks=(8, 30, 61))


# 15: up from under the bridge at the bottom into an oval spiral.
overlay(15, 1, 0, 0, 160, 130, "foliage", "ferns over the top-left corner")
overlay(15, 2, 297.9, 567.75, 170, 73, "bridge", "stone bridge the chain rolls in under")
overlay(15, 3, 1057.6, 425.8, 80, 140, "rock", "boulder beyond the right edge (wide screens)")


@level(15)
def l15():
    t = Turtle(360, 680, 270)
    x, y, h = Turtle.orbit_point(420, 323, 110, 278, sx=1.22)
    t.line_y(640).curve_to(x, y, h).orbit(420, 323, 470, 172, sx=1.22)
    return t.data()


# 16: in under the bridge on the left, round the field and back in over the shooter
# (one of the four-colour breathers).
overlay(16, 1, 115.95, 189.95, 150, 140, "bridge", "bridge where the chain turns in from the left edge")
overlay(16, 2, 959.65, 411.85, 100, 150, "rock", "rocks beside the right-hand run")


@level(16)
def l16():
    t = Turtle(-40, 230, 0)
    t.line_x(30).arc(70, 90).line_y(490).arc(70, -90).line_x(680).arc(70, -90).line_y(140)
    t.arc(90, -90).line_x(480).arc(80, -90).line_y(230)
    return t.data(breaks=(12, 27))


# 17: in from the left under the arch, then a tight oval spiral.
overlay(17, 1, 109, 143, 150, 130, "tunnel", "stone arch the chain enters by")
overlay(17, 2, 167, 609, 180, 40, "foliage", "grass along the bottom edge")
overlay(17, 3, 977, 569, 140, 80, "rock", "stones in the bottom-right corner")


@level(17)
def l17():
    t = Turtle(-40, 205, 0)
    x, y, h = Turtle.orbit_point(486, 280, -165, 295, sx=1.25, sy=0.9)
    t.line_x(40).curve_to(x, y, h).orbit(486, 280, 560, 170, sx=1.25, sy=0.9)
    return t.data(breaks=(5, 19, 44))


# 18: down the left, along the bottom under the rock, and two bends round the
# shooter standing high on the right.
overlay(18, 1, -40, 114, 200, 140, "tunnel", "tunnel mouth on the left edge")
overlay(18, 2, 924, 464, 120, 110, "rock", "rock on the right, below the loop")
overlay(18, 3, 1023, -52, 110, 120, "foliage", "leaves over the top-right corner")


@level(18)
def l18():
    t = Turtle(-60, 185, 0)
    t.line_x(-20).hop(11).line_x(100).arc(40, 90).line_y(540).arc(40, -90).line_x(800).arc(65, -180)
    t.orbit(770, 240, 180, sx=1.5).arc(30, 180).orbit(770, 240, -140, sx=1.5)
    return t.data()


# 19: up from under the bridge and twice round the field anticlockwise, the
# second lap turning in right of the shooter.
overlay(19, 1, 331.85, 557.8, 170, 82, "bridge", "bridge over the entry at the bottom edge")
overlay(19, 2, 1119.6, 104, 20, 200, "foliage", "vines beyond the right edge (wide screens)")


@level(19)
def l19():
    t = Turtle(300, 680, 270)
    t.line_y(620).arc(40, 90).line_x(800).arc(45, -90).line_y(125).arc(45, -90).line_x(180).arc(80, -90)
    t.line_y(440).arc(80, -90).line_x(700).arc(70, -90).line_y(200).arc(60, -90).line_x(600).arc(60, -90)
    t.line_y(380)
    return t.data(breaks=(4, 17, 30))


# 20: a round spiral wound in from the bottom edge.
overlay(20, 1, 1127.55, 147.9, 10, 160, "foliage", "vines beyond the right edge (wide screens)")


@level(20)
def l20():
    t = Turtle(560, 680, 270)
    x, y, h = Turtle.orbit_point(447, 327, 60, 290, sx=1.3, clockwise=False)
    t.line_y(650).curve_to(x, y, h).orbit(447, 327, -560, 170, sx=1.3)
    return t.data(breaks=(9, 40))


# 21: the shooter stands low: out of the tunnel in the top-left corner, down the
# left and three arches over it.
overlay(21, 1, 0, 0, 170, 130, "tunnel", "tunnel in the top-left corner")
overlay(21, 2, 1125.55, 0, 10, 130, "foliage", "leaves beyond the right edge (wide screens)")


@level(21)
def l21():
    t = Turtle(-60, 70, 0)
    t.line_x(91).arc(50, 90).line_y(540).arc(50, -180)
    t.orbit(556, 545, 170, sx=1.0, sy=1.55).arc(35, 180).orbit(556, 545, -160, 245, sx=1.0, sy=1.55)
    t.arc(35, -180).orbit(556, 545, 160, 175, sx=1.0, sy=1.55)
    return t.data()


# 22: in through the tunnel on the right edge, an oval spiral anticlockwise.
overlay(22, 1, 1005, 398, 130, 140, "tunnel", "tunnel mouth on the right edge")


@level(22)
def l22():
    t = Turtle(1000, 465, 180)
    x, y, h = Turtle.orbit_point(536, 362, 20, 248, sx=1.35)
    t.line_x(940).curve_to(x, y, h).orbit(536, 362, 640, 142, sx=1.35)
    return t.data()


# 23: the hand-laid classic; its path is kept as it was first drawn.
overlay(23, 1, 0, 0, 230, 125, "tunnel", "tunnel over the bend in the top-left corner")
overlay(23, 2, 993.6, 213.9, 110, 150, "rock", "rock right of the long straight down the right side")


# 24: in from the right, a hop, and three arches round the low shooter.
overlay(24, 1, 0, 0, 150, 120, "foliage", "leaves over the top-left corner")
overlay(24, 2, 1003, 96, 130, 130, "tunnel", "tunnel mouth on the right edge the chain comes out of")


@level(24)
def l24():
    t = Turtle(1000, 160, 180)
    x, y, h = Turtle.orbit_point(550, 475, -38, 325, sy=1.35, clockwise=False)
    t.line_x(900).hop(2).curve_to(x, y, h).orbit(550, 475, -132, sy=1.35).arc(35, -180)
    t.orbit(550, 475, 164, sy=1.35).arc(35, 180).orbit(550, 475, -164, sy=1.35)
    return t.data()


# 25: in under the leaves on the left, then five quarter-circles wound to and
# fro round the shooter in the bottom-left corner.
overlay(25, 1, 0, 60, 200, 140, "foliage", "hanging leaves over the entry on the left edge")


@level(25)
def l25():
    t = Turtle(-90, 90, 0)
    x, y, h = Turtle.orbit_point(192, 475, -100, 430)
    t.line_x(-60).hop(5).line_x(40).curve_to(x, y, h).orbit(192, 475, 115).arc(35, 180).orbit(192, 475, -115)
    t.arc(35, -180).orbit(192, 475, 115).arc(35, 180).orbit(192, 475, -115).arc(35, -180).orbit(192, 475, 115)
    return t.data()


if __name__ == "__main__":
    write_all(sys.argv[1:])
