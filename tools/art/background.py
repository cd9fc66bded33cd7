"""The painted background: black field, comic frame, lettering with drips,
the face with its eyes, channel box and mouth, the knob plate and the credit."""

import math

import cairo
import numpy as np

import ink
from layout import (ART_H, ART_W, CLEAN_HOT, CREAM, CREAM_DEEP, CREAM_SHADE, CREDIT_AREA, DISPLAY_AREA,
                    DRIP_ANCHORS, EYES, HEAVY_HOT, HOT, HOT_DARK, HOT_DEEP, HOT_LIGHT, INK, INK_LIFT,
                    INK_LIFT2, KNOBS, LINK_AREA, MOUTH, MOUTH_DEEP, PAPER, WHITE, brighter, darker, mix)

SHADOW = (0.55, 0.83)        # light from the upper left: heavier lines bottom right


def _rng(seed):
    return np.random.default_rng(seed)


# ------------------------------------------------------------------ field

def paint_field(ctx):
    ink.set_rgb(ctx, INK)
    ctx.paint()
    rng = _rng(11)
    # a dim sunburst of dark rays behind everything, centred on the impact
    cx, cy = 420.0, 250.0
    rays = 28
    for i in range(rays):
        if i % 2:
            continue
        a0 = 2 * math.pi * (i + rng.uniform(-0.15, 0.15)) / rays
        a1 = 2 * math.pi * (i + 1 + rng.uniform(-0.15, 0.15)) / rays
        ctx.move_to(cx, cy)
        ctx.line_to(cx + 2400 * math.cos(a0), cy + 2400 * math.sin(a0))
        ctx.line_to(cx + 2400 * math.cos(a1), cy + 2400 * math.sin(a1))
        ctx.close_path()
    ink.set_rgb(ctx, mix(INK, HOT_DEEP, 0.10))
    ctx.fill()
    # halftone glow fading out from the impact
    ink.halftone(ctx, None, ink.radial_tone(cx, cy, 150, 720, 0.6, 0.0, 0.8), spacing=11, angle=30,
                 colour=HOT_DEEP, alpha=0.45, bbox=(0, 0, ART_W, ART_H))
    # a second, cooler dot field rising from the bottom edge
    ink.halftone(ctx, None, ink.linear_tone(0, 1024, 0, 860, 0.45, 0.0), spacing=9, angle=15,
                 colour=mix(INK, CREAM, 0.10), bbox=(0, 800, ART_W, ART_H))


def paint_impact(ctx):
    """A jagged explosion balloon behind the lettering."""
    rng = _rng(15)
    cx, cy = 410.0, 236.0
    pts = []
    spikes = 19
    for i in range(2 * spikes):
        a = math.pi * i / spikes + rng.uniform(-0.05, 0.05)
        if i % 2 == 0:
            r = rng.uniform(0.9, 1.12)
        else:
            r = rng.uniform(0.62, 0.72)
        pts.append((cx + 455 * r * math.cos(a), cy + 290 * r * math.sin(a)))
    burst = ink.Wobble(16, 2.0, 100)(ink.densify(pts, True, 5))
    ink.fill(ctx, burst, mix(INK, HOT_DEEP, 0.55))
    ink.halftone(ctx, burst, ink.radial_tone(cx, cy, 80, 420, 1.0, 0.1, 0.64), spacing=9, angle=45,
                 colour=mix(HOT_DEEP, HOT, 0.35))
    ink.outline(ctx, burst, (6.0, 12.0), SHADOW, rng)


FRAME_INSET = 14.0


def frame_contour():
    x0, y0 = FRAME_INSET, FRAME_INSET
    x1, y1 = ART_W - FRAME_INSET, ART_H - FRAME_INSET
    return ink.round_rect(x0, y0, x1 - x0, y1 - y0, 16, step=5)


def paint_frame(ctx):
    """The comic panel's cream edge: a double line, wobbly like a ruled pen
    lifted a little too early."""
    w = ink.Wobble(21, amplitude=1.4, wavelength=160)
    c = w(frame_contour())
    ink.brush(ctx, c, (9.0, 12.0), INK, True, None, _rng(22))
    ink.brush(ctx, c, (5.0, 7.5), CREAM, True, None, _rng(23), jitter=0.25)


# ---------------------------------------------------------------- lettering

# (letter, left x, baseline y, cap height, x stretch, rotation degrees)
LETTERS = [
    ("K", 52.0, 352.0, 285.0, 1.12, -7.0),
    ("E", 193.0, 338.0, 258.0, 1.10, -3.0),
    ("R", 316.0, 372.0, 268.0, 1.12, 2.0),
    ("P", 449.0, 356.0, 262.0, 1.10, -2.0),
    ("O", 572.0, 386.0, 276.0, 1.10, 3.0),
    ("W", 668.0, 462.0, 228.0, 0.96, 5.0),
]

# drip: anchor index -> (letter index, x where it leaves the letter)
DRIPS = [(0, 0, 180.0), (1, 1, 304.0), (2, 2, 402.0), (3, 3, 497.0),
         (4, 4, 640.0), (5, 5, 716.0), (6, 5, 804.0)]


def letter_contours():
    wob = ink.Wobble(31, amplitude=2.6, wavelength=140)
    out = []
    for ch, x, base, h, sx, rot in LETTERS:
        ch_units, _ = ink.cap_height("bebas")
        s = h / ch_units
        contours, adv = ink.glyph("bebas", ch, 3.0 / s)
        a = math.radians(rot)
        ca, sa = math.cos(a), math.sin(a)
        # rotate about the letter's bottom centre, then place
        mx = adv * s * sx * 0.5
        placed = []
        for con in contours:
            pts = []
            for u, v in con:
                px, py = u * s * sx - mx, -v * s
                pts.append((x + mx + px * ca - py * sa, base + px * sa + py * ca))
            placed.append(wob(pts))
        out.append(placed)
    return out


def _bottom_at(contours, x):
    """Lowest y where a vertical line at x crosses the letter outline."""
    best = None
    for c in contours:
        n = len(c)
        for i in range(n):
            (x1, y1), (x2, y2) = c[i], c[(i + 1) % n]
            if (x1 - x) * (x2 - x) <= 0 and x1 != x2:
                y = y1 + (y2 - y1) * (x - x1) / (x2 - x1)
                best = y if best is None else max(best, y)
    return best


def drip_run(x_top, y_join, ax, ay, rng, width_join=26.0, width_run=15.0, width_tip=9.5):
    """A paint run leaving a letter's bottom edge at (x_top, y_join) and ending
    round just below its anchor (ax, ay): a stream that narrows from a soft
    fillet and swells once on the way. Returns the outline and the centre line."""
    y_top = y_join - 12.0
    length = ay - y_top
    n = 48
    left, right, centre = [], [], []
    wiggle = rng.uniform(-3, 3)
    bulge_at = rng.uniform(0.45, 0.7)
    bulge = rng.uniform(2.0, 4.5)
    for i in range(n + 1):
        t = i / n
        y = y_top + t * (length - 1.0)
        s = min(max((y - y_join) / max(ay - y_join, 1.0), 0.0), 1.0)
        x = x_top + (ax - x_top) * (s * s * (3 - 2 * s)) + wiggle * math.sin(math.pi * s)
        below = max(y - y_join, 0.0)
        run = width_tip + (width_run - width_tip) * min((1.0 - s) / 0.22, 1.0) ** 0.8
        w = run + (width_join - run) * math.exp(-below / 10.0)
        w += bulge * math.exp(-((t - bulge_at) / 0.08) ** 2)
        left.append((x - w / 2, y))
        right.append((x + w / 2, y))
        centre.append((x, y, w))
    r = width_tip / 2
    cap = [(ax + r * math.cos(math.pi * k / 10), ay - 1.0 + r * math.sin(math.pi * k / 10)) for k in range(11)]
    return left + cap[::-1][1:-1] + right[::-1], centre


def paint_lettering(ctx):
    letters = letter_contours()
    rng = _rng(41)
    drips = []
    for ai, li, xt in DRIPS:
        ax, ay = DRIP_ANCHORS[ai]
        yb = _bottom_at(letters[li], xt)
        drips.append(drip_run(xt, yb, ax, ay, rng))

    depth, dx, dy = 16, 0.55, 0.85

    def stroke_all(contours, width, colour):
        ctx.set_line_join(cairo.LINE_JOIN_ROUND)
        ctx.set_line_width(width)
        for c in contours:
            ink.add_poly(ctx, c)
        ink.set_rgb(ctx, colour)
        ctx.stroke()

    # each letter is a stacked sticker: ink, cream keyline, ink, block shadow,
    # face; the next letter overlaps the previous one
    for i, faces in enumerate(letters):
        extrusion = [[(x + dx * k, y + dy * k) for x, y in c] for k in range(2, depth + 1, 2) for c in faces]
        far = [[(x + dx * depth, y + dy * depth) for x, y in c] for c in faces]
        stroke_all(faces + far, 44, INK)
        stroke_all(faces + far, 30, CREAM)
        stroke_all(faces + far, 14, INK)
        for c in extrusion:
            ink.fill(ctx, c, HOT_DARK)
        ink.fill(ctx, faces, HOT_DARK)
        for c in far:
            ink.outline(ctx, c, (2.5, 5.0), SHADOW, _rng(42 + i))
        ink.halftone(ctx, extrusion, lambda x, y: 0.55, spacing=6.5, angle=45, colour=darker(HOT_DARK, 0.9))
        for c in faces:
            ink.outline(ctx, c, (5.0, 10.0), SHADOW, _rng(50 + i))
        ink.fill(ctx, faces, HOT)
        top = min(p[1] for c in faces for p in c)
        bottom = max(p[1] for c in faces for p in c)
        ink.halftone(ctx, faces, ink.linear_tone(0, top, 0, top + 0.8 * (bottom - top), 1.0, 0.0), spacing=7.5,
                     angle=45, colour=HOT_LIGHT)
        ink.halftone(ctx, faces, ink.linear_tone(0, bottom - 60, 0, bottom + 40, 0.0, 0.8), spacing=7.5,
                     angle=45, colour=darker(HOT, 0.25))
        _gloss(ctx, faces, LETTERS[i][3], _rng(60 + i))

    # drips: outlined outside the letters only, then filled into the faces
    all_faces = [c for letter in letters for c in letter]
    ctx.save()
    ctx.rectangle(0, 0, ART_W, ART_H)
    for c in all_faces:
        ink.add_poly(ctx, c)
    ctx.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
    ctx.clip()
    ctx.set_fill_rule(cairo.FILL_RULE_WINDING)
    drng = _rng(43)
    for d, _ in drips:
        ink.outline(ctx, d, (4.0, 7.0), SHADOW, drng)
    ink.fill(ctx, [d for d, _ in drips], HOT)
    for (d, _), (ai, li, xt) in zip(drips, DRIPS):
        ax, ay = DRIP_ANCHORS[ai]
        ink.halftone(ctx, d, ink.linear_tone(ax - 6, 0, ax + 8, 0, 0.0, 0.8), spacing=5, angle=45,
                     colour=darker(HOT, 0.3), bbox=(ax - 20, 300, ax + 20, ay + 6))
    ctx.restore()
    # drip gloss, a bright dash along each run
    for _, centre in drips:
        y0, y1 = centre[0][1] + 40, centre[-1][1] - 22
        pts = [(x - 0.22 * w, y) for x, y, w in centre if y0 <= y <= y1]
        if len(pts) > 3:
            ink.brush(ctx, pts, (2.6, 2.6), WHITE, False, None, None, taper=0.4, alpha=0.85)


def _gloss(ctx, faces, h, grng):
    """Short white highlight strokes down the upper left of a letter."""
    xs = [p[0] for c in faces for p in c]
    ys = [p[1] for c in faces for p in c]
    lx, ty = min(xs) + 14, min(ys) + 22
    ctx.save()
    for c in faces:
        ink.add_poly(ctx, c)
    ctx.clip()
    pts = [(lx + grng.uniform(-2, 2), ty + 10), (lx + 2, ty + h * 0.32)]
    ink.brush(ctx, ink.densify(pts, False, 3), (5.0, 5.0), WHITE, False, None, grng, taper=0.5)
    ink.brush(ctx, ink.densify([(lx + 1, ty + h * 0.40), (lx + 2, ty + h * 0.46)], False, 3),
              (4.0, 4.0), WHITE, False, None, grng, taper=0.5)
    ctx.restore()


# ------------------------------------------------------------------- face

HEAD = [(720, -90), (735, 40), (742, 170), (770, 300), (835, 410), (930, 500), (985, 575), (990, 700),
        (1030, 830), (1120, 915), (1260, 945), (1400, 920), (1490, 850), (1522, 720), (1526, 520),
        (1502, 330), (1452, 170), (1370, 50), (1250, -40), (1100, -110)]

EAR = [(1478, 206), (1512, 190), (1530, 238), (1526, 318), (1506, 364), (1480, 372)]

MOUTH_PTS = [(1012, 676), (1028, 580), (1110, 550), (1240, 546), (1372, 540), (1466, 556), (1494, 620),
             (1484, 740), (1446, 828), (1346, 874), (1220, 884), (1104, 864), (1042, 806)]

BOX = (1098.0, 238.0, 294.0, 286.0)


def head_contour():
    return ink.Wobble(71, 2.0, 200)(ink.smooth(HEAD, True, 5))


def mouth_contour():
    return ink.Wobble(72, 1.5, 120)(ink.smooth(MOUTH_PTS, True, 4))


def paint_head(ctx):
    head = head_contour()
    rng = _rng(73)
    # hard comic drop shadow onto the field
    ink.fill(ctx, [(x - 14, y + 16) for x, y in head], darker(HOT_DEEP, 1.2))
    ink.fill(ctx, head, CREAM)
    # shading: the side away from the light, under the brow line and round the jaw
    warm = mix(CREAM, HOT, 0.42)
    ink.halftone(ctx, head, ink.linear_tone(1260, 0, 1520, 0, 0.0, 1.0), spacing=8, angle=45, colour=warm)
    ink.halftone(ctx, head, ink.linear_tone(0, 820, 0, 950, 0.0, 1.0), spacing=8, angle=45, colour=warm)
    # core shadow down the right side, hatched like an inker would
    rim = ink.Wobble(75, 2.0, 120)(ink.smooth([(1470, 180), (1520, 330), (1522, 560), (1508, 740), (1440, 880),
                                              (1330, 960), (1400, 960), (1580, 800), (1580, 200)], True, 5))
    ctx.save()
    ink.add_poly(ctx, head)
    ctx.clip()
    ink.hatch(ctx, rim, 8.0, 62, 2.2, darker(CREAM, 0.6), rng=_rng(76))
    ctx.restore()
    # a warm flush on the cheeks
    for cx, cy, r in ((890, 335, 70),):
        ink.halftone(ctx, head, ink.radial_tone(cx, cy, 0, r, 0.85, 0.0), spacing=8, angle=15,
                     colour=mix(CREAM, HOT, 0.55))
    # bright paper catching the light on the brow
    ctx.save()
    ink.add_poly(ctx, head)
    ctx.clip()
    grng = _rng(74)
    for pts, w in (([(762, 120), (768, 220), (792, 320)], 7.0), ([(800, 350), (826, 392)], 6.0),
                   ([(1002, 600), (1004, 690)], 6.0)):
        ink.brush(ctx, ink.smooth(pts, False, 3), (w, w), PAPER, False, None, grng, taper=0.45)
    ctx.restore()
    ink.outline(ctx, head, (8.0, 20.0), SHADOW, rng)
    ear = ink.Wobble(79, 1.2, 60)(ink.smooth(EAR, True, 3))
    ink.fill(ctx, ear, CREAM)
    ink.halftone(ctx, ear, ink.linear_tone(1480, 0, 1530, 0, 0.2, 1.0), spacing=7, angle=45,
                 colour=mix(CREAM, HOT, 0.42))
    ink.outline(ctx, ear, (5.0, 11.0), SHADOW, rng)
    ink.brush(ctx, ink.smooth([(1494, 226), (1514, 230), (1516, 282), (1500, 322)], False, 3), (3.0, 6.0), INK,
              False, None, rng, taper=0.4)
    # stress marks flying off the top of the head
    for x0, y0, x1, y1 in ((1330, 30, 1372, -6), (1400, 74, 1456, 40), (1450, 136, 1510, 118),
                           (700, 60, 650, 40), (706, 130, 652, 128)):
        ink.brush(ctx, ink.densify([(x0, y0), (x1, y1)], False, 3), (7.0, 7.0), CREAM, False, None, rng, taper=0.5)


def paint_features(ctx):
    """Brows, eye sockets, white eyes, nose and cheek lines."""
    rng = _rng(81)
    # sockets: a shaded ring so the white eyes sit deep
    for (cx, cy, r, _), k in zip(EYES, (0, 1)):
        ring = ink.ellipse(cx + 4, cy + 6, r + 30, r + 24, 4)
        ink.halftone(ctx, [ring], ink.radial_tone(cx + 4, cy + 6, r + 4, r + 32, 0.9, 0.0), spacing=7, angle=45,
                     colour=mix(CREAM_DEEP, HOT, 0.3))
    for cx, cy, r, _ in EYES:
        white = ink.ellipse(cx, cy, r + 1.5, r + 1.5, 3)
        ink.fill(ctx, white, WHITE)
        # a faint cool shade under the upper lid
        ink.halftone(ctx, [white], ink.linear_tone(0, cy - r, 0, cy - r * 0.35, 0.55, 0.0), spacing=6, angle=45,
                     colour=(0.86, 0.84, 0.83))
        ctx.set_line_width(7.5)
        ink.set_rgb(ctx, INK)
        ctx.arc(cx, cy, r + 3.2, 0, 2 * math.pi)
        ctx.stroke()
        # heavier lower right, like the rest of the ink
        ink.brush(ctx, [(cx + (r + 6) * math.cos(a), cy + (r + 6) * math.sin(a))
                        for a in [math.radians(d) for d in range(-10, 130, 4)]], (2.0, 5.5), INK, False,
                  None, rng, taper=0.35)
    # angry brows, thick at the inner end
    brows = [
        [(780, 62), (830, 48), (880, 52), (918, 78), (906, 92), (860, 76), (818, 78), (786, 84)],
        [(955, 86), (990, 50), (1050, 30), (1112, 36), (1130, 52), (1090, 54), (1030, 66), (975, 100)],
    ]
    for b in brows:
        c = ink.Wobble(82, 1.2, 60)(ink.smooth(b, True, 3))
        ink.fill(ctx, c, INK)
    # nose: a fat curl and its shadow
    nose = ink.smooth([(950, 218), (968, 258), (992, 292), (986, 318), (958, 326), (938, 314)], False, 3)
    ink.halftone(ctx, [ink.ellipse(972, 322, 40, 16, 4)], lambda x, y: 0.7, spacing=6, angle=45,
                 colour=CREAM_DEEP)
    ink.brush(ctx, nose, (4.0, 9.0), INK, False, (0.3, 1.0), rng, taper=0.3)
    ink.brush(ctx, ink.smooth([(928, 300), (922, 312), (930, 322)], False, 3), (3.0, 4.0), INK, False, None,
              rng, taper=0.4)
    # forehead strain: wrinkle arcs over the big eye and a comic anger mark
    for k, (x0, y0, span) in enumerate(((1160, 112, 130), (1176, 146, 110), (1196, 178, 80))):
        pts = ink.smooth([(x0, y0 + 6), (x0 + span / 2, y0 - 8), (x0 + span, y0 + 2)], False, 3)
        ink.brush(ctx, pts, (2.5, 5.0), INK, False, (0.0, 1.0), rng, taper=0.45)
    ax, ay = 1322.0, 96.0
    for q in range(4):
        a = math.pi / 2 * q
        ca, sa = math.cos(a), math.sin(a)
        # each quarter is an L whose bend points at the centre and whose arms
        # curl outward: together they read as a throbbing vein
        g, size = 6.0, 27.0
        local = [(size, g + 3), (g + 4, g + 4), (g + 3, size)]
        pts = ink.smooth([(ax + ca * u - sa * v, ay + sa * u + ca * v) for u, v in local], False, 2)
        ink.brush(ctx, pts, (10.0, 10.0), INK, False, None, None, taper=0.2)
        ink.brush(ctx, pts, (6.0, 6.0), darker(HOT, 0.1), False, None, rng, taper=0.3)
    # cheek folds bracketing the shout
    for pts in ([(1000, 418), (988, 470), (995, 528)], [(1420, 380), (1452, 450), (1478, 520)]):
        ink.brush(ctx, ink.smooth(pts, False, 3), (3.0, 7.0), INK, False, (-0.8, 0.2), rng, taper=0.45)


def paint_mouth(ctx):
    rng = _rng(91)
    m = mouth_contour()
    ink.fill(ctx, m, MOUTH)
    # throat depth: a darker core with deep red dots towards the lips
    ink.halftone(ctx, m, ink.radial_tone(1250, 712, 150, 300, 0.0, 0.9, 0.62), spacing=7, angle=45,
                 colour=MOUTH_DEEP)
    # tongue along the bottom, kept below the display text
    tongue = ink.Wobble(92, 1.2, 70)(ink.smooth([(1090, 880), (1140, 828), (1230, 812), (1330, 818),
                                                (1420, 846), (1440, 890), (1250, 910)], True, 3))
    ctx.save()
    ink.add_poly(ctx, m)
    ctx.clip()
    ink.outline(ctx, tongue, (4.0, 6.0), SHADOW, rng)
    ink.fill(ctx, tongue, darker(HOT, 0.55))
    ink.halftone(ctx, tongue, ink.linear_tone(0, 812, 0, 870, 0.0, 0.9), spacing=6, angle=45,
                 colour=darker(HOT, 1.1))
    ink.brush(ctx, ink.smooth([(1250, 826), (1248, 846), (1244, 870)], False, 3), (2.5, 4.0), INK, False, None,
              rng, taper=0.4)
    ink.brush(ctx, ink.smooth([(1160, 838), (1200, 828), (1228, 826)], False, 3), (3.0, 3.0),
              brighter(HOT, 0.5), False, None, rng, taper=0.5)
    # upper teeth hanging from the lip, stopping short of the display
    teeth_x = [1046, 1106, 1178, 1252, 1326, 1396, 1462]
    for i in range(len(teeth_x) - 1):
        x0, x1 = teeth_x[i] + 3, teeth_x[i + 1] - 3
        tip = 584 if 0 < i < len(teeth_x) - 2 else 596
        t = ink.Wobble(93 + i, 1.0, 40)(ink.smooth([(x0, 520), (x1, 520), (x1 - 2, tip - 10),
                                                    ((x0 + x1) / 2, tip), (x0 + 2, tip - 10)], True, 3))
        ink.fill(ctx, t, PAPER)
        ink.halftone(ctx, t, ink.linear_tone(0, tip - 24, 0, tip, 0.0, 0.7), spacing=5, angle=45,
                     colour=CREAM_SHADE)
        ink.outline(ctx, t, (2.5, 4.5), SHADOW, rng)
    ctx.restore()
    ink.outline(ctx, m, (9.0, 17.0), SHADOW, rng)
    # lip crease at the corners
    for pts in ([(1020, 664), (1002, 690), (1006, 720)], [(1488, 606), (1510, 630), (1508, 660)]):
        ink.brush(ctx, ink.smooth(pts, False, 3), (3.0, 6.0), INK, False, None, rng, taper=0.4)


def slot_rect(hot, grow=8.0):
    x, y, w, h = hot
    return (x - grow, y - grow, w + 2 * grow, h + 2 * grow)


PLATE_TONE = mix(INK_LIFT, HOT_DEEP, 0.12)


def screw(ctx, x, y, rng, r=9.0):
    ink.fill(ctx, ink.ellipse(x + 1.5, y + 2.5, r, r, 2), INK)
    c = ink.ellipse(x, y, r, r, 2)
    ink.fill(ctx, c, CREAM_SHADE)
    ink.halftone(ctx, c, ink.linear_tone(x - r, y - r, x + r, y + r, 0.0, 0.9), spacing=3.4, angle=45,
                 colour=CREAM_DEEP)
    ink.outline(ctx, c, (2.0, 3.5), SHADOW, rng)
    a = rng.uniform(0, math.pi)
    ink.brush(ctx, [(x - 0.7 * r * math.cos(a), y - 0.7 * r * math.sin(a)),
                    (x + 0.7 * r * math.cos(a), y + 0.7 * r * math.sin(a))], (2.6, 2.6), INK, False)


def panel(ctx, x, y, w, h, r, seed, fill=PLATE_TONE):
    """A dark plate with the comic cream edge."""
    rng = _rng(seed)
    wob = ink.Wobble(seed, 1.3, 140)
    c = wob(ink.round_rect(x, y, w, h, r, 4))
    ink.fill(ctx, [(px + 9, py + 12) for px, py in c], darker(INK, 1.0))
    ink.fill(ctx, c, fill)
    # brushed metal: faint uneven strokes, then a dot gradient from the lit corner
    ink.hatch(ctx, c, 4.0, 0.0, 1.0, INK_LIFT2, alpha=0.35, rng=rng)
    ink.halftone(ctx, c, ink.linear_tone(x, y, x + w * 0.4, y + h, 0.5, 0.0), spacing=6, angle=45,
                 colour=INK_LIFT2)
    ink.outline(ctx, c, (7.0, 13.0), SHADOW, rng)
    inner = wob(ink.round_rect(x + 9, y + 9, w - 18, h - 18, max(r - 8, 3), 4))
    ink.brush(ctx, inner, (3.5, 5.0), CREAM, True, None, rng, jitter=0.3)
    return c


def paint_channel_box(ctx):
    x, y, w, h = BOX
    rng = _rng(101)
    panel(ctx, x, y, w, h, 20, 102)
    for hot in (CLEAN_HOT, HEAVY_HOT):
        sx, sy, sw, sh = slot_rect(hot)
        outer = ink.round_rect(sx - 4, sy - 4, sw + 8, sh + 8, 16, 3)
        ink.fill(ctx, outer, CREAM_DEEP)
        slot = ink.round_rect(sx, sy, sw, sh, 13, 3)
        ink.fill(ctx, slot, darker(INK, 0.6))
        # recess: the upper lip of the slot casts a shadow
        ink.halftone(ctx, slot, ink.linear_tone(0, sy, 0, sy + 26, 0.0, 0.6), spacing=5, angle=45,
                     colour=INK_LIFT2)
        ink.outline(ctx, slot, (3.0, 6.0), (-0.55, -0.83), rng)
    text, _ = ink.text_contours("bebas", "CHANNEL", 19, x + w / 2, y + 37, tracking=4, align="center")
    ink.fill(ctx, text, CREAM)
    for sx, sy in ((x + 22, y + 24), (x + w - 22, y + 24), (x + 22, y + h - 22), (x + w - 22, y + h - 22)):
        screw(ctx, sx, sy, rng, 7.5)


# ------------------------------------------------------------------- knobs

PLATE = (58.0, 560.0, 960.0, 304.0)


def paint_plate(ctx):
    x, y, w, h = PLATE
    rng = _rng(111)
    panel(ctx, x, y, w, h, 26, 112)
    for sx, sy in ((x + 30, y + 30), (x + 30, y + h - 30)):
        screw(ctx, sx, sy, rng)
    # old splashes where earlier drops landed
    for sx, sy, r in ((402, 716, 12), (706, 604, 9)):
        splat = ink.Wobble(int(sx), 2.2, 14)(ink.ellipse(sx, sy, r * 1.6, r * 0.75, 2))
        ink.outline(ctx, splat, (2.0, 3.5), SHADOW, rng)
        ink.fill(ctx, splat, darker(HOT, 0.15))
        for k in range(4):
            a = rng.uniform(math.pi, 2 * math.pi)
            d = rng.uniform(1.9, 2.8) * r
            dot = ink.ellipse(sx + d * math.cos(a), sy + 0.6 * d * math.sin(a), r * 0.22 + 1.5, r * 0.22 + 1.5, 1.5)
            ink.fill(ctx, dot, darker(HOT, 0.15))
        ink.fill(ctx, ink.ellipse(sx - 0.5 * r, sy - 0.2 * r, 0.45 * r, 0.18 * r, 1.5), WHITE, alpha=0.7)


def paint_knob(ctx, name, cx, cy, r, seed):
    rng = _rng(seed)
    # scale: eleven ticks from -135 to +135 degrees, 0 pointing up
    for i in range(11):
        a = math.radians(-135 + 27 * i - 90)
        big = i in (0, 5, 10)
        r0, r1 = (76, 94) if big else (79, 89)
        pts = ink.densify([(cx + r0 * math.cos(a), cy + r0 * math.sin(a)),
                           (cx + r1 * math.cos(a), cy + r1 * math.sin(a))], False, 2)
        ink.brush(ctx, pts, (5.5, 5.5) if big else (3.6, 3.6), CREAM, False, None, rng, taper=0.2)
    for i in range(10):
        a = math.radians(-135 + 27 * i + 13.5 - 90)
        ink.fill(ctx, ink.ellipse(cx + 84 * math.cos(a), cy + 84 * math.sin(a), 1.9, 1.9, 1), CREAM_SHADE)
    # hard shadow, skirt with knurling, cap
    ink.fill(ctx, ink.ellipse(cx + 7, cy + 10, 70, 70, 3), darker(INK, 1.0))
    skirt = ink.Wobble(seed, 0.8, 60)(ink.ellipse(cx, cy, 69, 69, 3))
    ink.fill(ctx, skirt, mix(INK, CREAM, 0.2))
    ink.halftone(ctx, skirt, ink.linear_tone(cx - 50, cy - 50, cx + 60, cy + 60, 0.0, 0.9), spacing=5,
                 angle=45, colour=INK)
    for k in range(28):
        a = 2 * math.pi * (k + 0.5) / 28
        ink.brush(ctx, [(cx + 60 * math.cos(a), cy + 60 * math.sin(a)), (cx + 66 * math.cos(a), cy + 66 * math.sin(a))],
                  (3.0, 3.0), mix(INK, CREAM, 0.45) if math.sin(a - 2.4) > 0 else INK, False)
    ink.outline(ctx, skirt, (4.0, 9.0), SHADOW, rng)
    cap = ink.Wobble(seed + 1, 0.7, 60)(ink.ellipse(cx, cy, r, r, 3))
    ink.fill(ctx, cap, CREAM)
    ink.halftone(ctx, cap, ink.radial_tone(cx - 22, cy - 26, 30, 86, 0.0, 1.0), spacing=6.5, angle=45,
                 colour=CREAM_SHADE)
    ctx.save()
    ink.add_poly(ctx, cap)
    ctx.clip()
    ink.fill(ctx, ink.ellipse(cx - 18, cy - 22, 26, 18, 3), PAPER)
    ctx.restore()
    # a turned groove and the cap's rim
    ink.brush(ctx, ink.ellipse(cx, cy, r - 11, r - 11, 3), (1.2, 2.6), CREAM_DEEP, True, SHADOW, rng)
    ink.outline(ctx, cap, (4.0, 7.0), SHADOW, rng)
    # caption on a little hot tag
    tw = 28.0 + 16.0 * len(name)
    ty = cy + 110.0
    tag = ink.Wobble(seed + 2, 1.0, 50)(ink.round_rect(cx - tw / 2, ty - 22, tw, 40, 8, 3))
    rot = rng.uniform(-0.05, 0.05)
    tag = [(cx + (px - cx) * math.cos(rot) - (py - ty) * math.sin(rot),
            ty + (px - cx) * math.sin(rot) + (py - ty) * math.cos(rot)) for px, py in tag]
    ink.fill(ctx, [(px + 4, py + 5) for px, py in tag], darker(INK, 1.0))
    ink.fill(ctx, tag, HOT)
    ink.outline(ctx, tag, (3.0, 5.5), SHADOW, rng)
    text, _ = ink.text_contours("comic", name, 22, 0, 0, tracking=2.5, align="center")
    text = [[(cx + px * math.cos(rot) - (py + 11) * math.sin(rot), ty + px * math.sin(rot) + (py + 11) * math.cos(rot))
             for px, py in c] for c in text]
    ink.fill(ctx, [[(px + 2, py + 2.5) for px, py in c] for c in text], INK)
    ink.fill(ctx, text, PAPER)


def paint_knobs(ctx):
    for i, (name, (cx, cy, r, _, _)) in enumerate(KNOBS.items()):
        paint_knob(ctx, name, cx, cy, r, 120 + 10 * i)


# ----------------------------------------------------------------- tagline

def paint_tagline(ctx):
    """A hand-lettered strap line on the black field under the knob plate."""
    x, base, cap = 92.0, 948.0, 25.0
    start = x
    for text, colour in (("TWO CHANNELS.  THREE KNOBS.  ", CREAM), ("ONE BIG MOUTH!", HOT)):
        contours, width = ink.text_contours("comic", text, cap, x, base, tracking=2.0, skew=0.1)
        contours = [ink.Wobble(141, 0.7, 40)(c) for c in contours]
        for dx, dy, c in ((2.5, 3.5, darker(INK, 1.0)), (0, 0, colour)):
            for con in contours:
                ink.add_poly(ctx, [(px + dx, py + dy) for px, py in con])
            ink.set_rgb(ctx, c)
            ctx.set_line_width(1.6)
            ctx.fill_preserve()
            ctx.stroke()
        start = x
        x += width + 6
    # a quick double underline under the punch line
    rng = _rng(142)
    for dy, w in ((12, 3.5), (19, 2.2)):
        pts = ink.densify([(start - 4, base + dy), (x - 10, base + dy - 3)], False, 4)
        ink.brush(ctx, pts, (w, w), HOT, False, None, rng, taper=0.3)


# ------------------------------------------------------------------ credit

def paint_credit(ctx):
    x, y, w, h = CREDIT_AREA
    lx, ly, lw, lh = LINK_AREA
    base = y + 36
    left, _ = ink.text_contours("bebas", "KERPOW", 22, x + 10, base, tracking=1.5)
    ink.fill(ctx, left, CREAM_SHADE)
    link, width = ink.text_contours("bebas", "LICENCE & CREDITS", 22, lx + lw - 34, base, tracking=2.0,
                                    align="right")
    ink.fill(ctx, link, CREAM)
    # an arrow and an underline: this part is the link
    ax = lx + lw - 24
    ink.fill(ctx, [(ax, base - 20), (ax + 14, base - 11), (ax, base - 2)], HOT)
    ink.brush(ctx, ink.densify([(lx + lw - 36 - width, base + 6), (lx + lw - 34, base + 5)], False, 3),
              (2.5, 3.0), HOT, False, None, _rng(131), taper=0.15)
    # the frame thickens into a cream edge under the credit
    edge = ink.Wobble(132, 1.0, 90)(ink.densify([(1090, ART_H - FRAME_INSET), (ART_W - 40, ART_H - FRAME_INSET)],
                                                False, 4))
    ink.brush(ctx, edge, (7.0, 11.0), CREAM, False, (0, 1), _rng(133), taper=0.18)


# ------------------------------------------------------------------ checks

def _inside(poly, x, y):
    hit = False
    n = len(poly)
    for i in range(n):
        (x1, y1), (x2, y2) = poly[i], poly[(i + 1) % n]
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            hit = not hit
    return hit


def check_geometry():
    """Fails loudly when the layout and the painted shapes drift apart, e.g.
    after the layout table changed: the overlay would then draw off the art."""
    problems = []
    mouth = mouth_contour()
    x, y, w, h = DISPLAY_AREA
    for px, py in ((x, y), (x + w, y), (x, y + h), (x + w, y + h)):
        if not _inside(mouth, px, py):
            problems.append(f"display corner ({px:g}, {py:g}) is outside the mouth")
    head = head_contour()
    for cx, cy, r, _ in EYES:
        for a in range(0, 360, 15):
            if not _inside(head, cx + (r + 8) * math.cos(math.radians(a)), cy + (r + 8) * math.sin(math.radians(a))):
                problems.append(f"eye at ({cx:g}, {cy:g}) leaves the head")
                break
    bx, by, bw, bh = BOX
    for hot in (CLEAN_HOT, HEAVY_HOT):
        sx, sy, sw, sh = slot_rect(hot, 30.0)
        if sx < bx or sy < by or sx + sw > bx + bw or sy + sh > by + bh:
            problems.append(f"button slot {hot} does not fit the channel box with its glow")
    for ai, li, xt in DRIPS:
        if _bottom_at(letter_contours()[li], xt) is None:
            problems.append(f"drip {ai} does not leave letter {LETTERS[li][0]}")
    cx0, cy0, cw, ch = CREDIT_AREA
    if cx0 + cw > ART_W - FRAME_INSET or cy0 + ch > ART_H - FRAME_INSET:
        problems.append("credit area runs into the frame")
    if problems:
        raise SystemExit("artwork and layout disagree:\n  " + "\n  ".join(problems))


# ------------------------------------------------------------------- main

def paint_base(ctx):
    check_geometry()
    paint_field(ctx)
    paint_impact(ctx)
    paint_frame(ctx)
    paint_plate(ctx)
    paint_head(ctx)
    paint_features(ctx)
    paint_mouth(ctx)
    paint_channel_box(ctx)
    paint_knobs(ctx)
    paint_lettering(ctx)
    paint_tagline(ctx)
    paint_credit(ctx)
