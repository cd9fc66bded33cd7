"""The four channel-button pictures: a plate that fills the button's hot area
(relative to its picture rectangle), lit red-orange with white lettering or
unlit cream with black lettering, on a transparent ground."""

import math

import cairo
import numpy as np

import ink
from layout import (CLEAN_HOT, CLEAN_PICTURE, CREAM, CREAM_DEEP, CREAM_SHADE, HEAVY_HOT, HEAVY_PICTURE, HOT,
                    HOT_DARK, HOT_LIGHT, INK, PAPER, WHITE, darker, mix)

SHADOW = (0.55, 0.83)

# file name, picture rect, hot area, label, icon, lit, seed
BUTTONS = [
    ("clean_on.png", CLEAN_PICTURE, CLEAN_HOT, "CLEAN", "sparkle", True, 201),
    ("clean_off.png", CLEAN_PICTURE, CLEAN_HOT, "CLEAN", "sparkle", False, 201),
    ("heavy_on.png", HEAVY_PICTURE, HEAVY_HOT, "HEAVY", "bolt", True, 211),
    ("heavy_off.png", HEAVY_PICTURE, HEAVY_HOT, "HEAVY", "bolt", False, 211),
]


def _icon(kind, cx, cy, s):
    if kind == "sparkle":
        pts = []
        for i in range(8):
            a = math.pi / 4 * i - math.pi / 2
            r = s if i % 2 == 0 else s * 0.3
            pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
        return [ink.densify(pts, True, 2)]
    # lightning bolt
    pts = [(0.15, -1.0), (-0.55, 0.12), (-0.05, 0.12), (-0.3, 1.0), (0.6, -0.25), (0.08, -0.25), (0.42, -1.0)]
    return [ink.densify([(cx + x * s * 0.8, cy + y * s) for x, y in pts], True, 2)]


def paint_button(ctx, picture, hot, label, icon, lit, seed):
    px, py, _, _ = picture
    hx, hy, hw, hh = hot
    x, y = hx - px, hy - py          # the hot area inside the picture
    rng = np.random.default_rng(seed)
    wob = ink.Wobble(seed, 0.8, 70)
    plate = wob(ink.round_rect(x + 1.5, y + 1.5, hw - 3, hh - 3, 13, 2.5))
    face = HOT if lit else CREAM

    # hard comic shadow inside the picture margin
    ink.fill(ctx, [(a + 3.5, b + 4.5) for a, b in plate], INK, alpha=0.55)
    ink.fill(ctx, plate, face)
    if lit:
        ink.halftone(ctx, plate, ink.linear_tone(0, y, 0, y + hh * 0.7, 0.95, 0.0), spacing=5.5, angle=45,
                     colour=HOT_LIGHT)
        ink.halftone(ctx, plate, ink.linear_tone(0, y + hh * 0.55, 0, y + hh, 0.0, 0.8), spacing=5.5, angle=45,
                     colour=HOT_DARK)
    else:
        ink.halftone(ctx, plate, ink.linear_tone(0, y + hh * 0.45, 0, y + hh, 0.0, 0.85), spacing=5.5, angle=45,
                     colour=CREAM_SHADE)
    # gloss along the top edge
    ctx.save()
    ink.add_poly(ctx, plate)
    ctx.clip()
    gloss = ink.round_rect(x + 10, y + 6, hw - 20, 12, 6, 2)
    ink.fill(ctx, gloss, WHITE, alpha=0.35 if lit else 0.55)
    ctx.restore()

    # lettering with a small icon in front, centred on the plate
    cap = 36.0
    text, width = ink.text_contours("bebas", label, cap, 0, 0, tracking=3.0)
    icon_w, gap = 28.0, 12.0
    total = icon_w + gap + width
    left = x + (hw - total) / 2
    base = y + hh / 2 + cap / 2 + 1
    lw = ink.Wobble(seed + 1, 0.6, 40)
    skew = 0.12 if label == "HEAVY" else 0.0
    text = [lw([(left + icon_w + gap + a - skew * (b + cap / 2), base + b) for a, b in c]) for c in text]
    glyphs = _icon(icon, left + icon_w / 2, y + hh / 2 + 1, 16.5 if icon == "bolt" else 15.0)
    if lit:
        shadow = [[(a + 2.0, b + 3.0) for a, b in c] for c in text + glyphs]
        ctx.set_line_join(cairo.LINE_JOIN_ROUND)
        ctx.set_line_width(6.0)
        for c in shadow + text + glyphs:
            ink.add_poly(ctx, c)
        ink.set_rgb(ctx, INK)
        ctx.stroke_preserve()
        ctx.fill()
        ink.fill(ctx, text, WHITE)
        ink.fill(ctx, glyphs, PAPER)
    else:
        ink.fill(ctx, [[(a + 1.5, b + 2.0) for a, b in c] for c in text + glyphs], CREAM_DEEP, alpha=0.55)
        ink.fill(ctx, text, INK)
        ink.fill(ctx, glyphs, mix(INK, HOT, 0.25) if icon == "bolt" else INK)

    # the rim: heavy ink, thicker bottom right
    ink.outline(ctx, plate, (3.2, 5.5), SHADOW, rng)
    inner = wob(ink.round_rect(x + 7, y + 7, hw - 14, hh - 14, 8, 2.5))
    ink.brush(ctx, inner, (1.2, 1.8), darker(face, 0.35), True, None, rng, jitter=0.3, alpha=0.8)


def render(name, picture, hot, label, icon, lit, seed):
    _, _, w, h = picture
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, int(w), int(h))
    ctx = cairo.Context(surface)
    paint_button(ctx, picture, hot, label, icon, lit, seed)
    rgba = ink.surface_to_rgba(surface)
    rgba[..., :3] = ink.paper_grain(rgba[..., :3], seed=seed + (1 if lit else 0), strength=0.8)
    rgba[rgba[..., 3] == 0] = 0
    return rgba


def render_all():
    return [(b[0], render(*b)) for b in BUTTONS]
