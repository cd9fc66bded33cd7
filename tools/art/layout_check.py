"""docs/art-layout.png: the background with every ArtLayout element outlined
over it, to check at a glance that the painting lines up with the code."""

import math

import cairo
import numpy as np
from PIL import Image

import ink
from layout import (CLEAN_HOT, CLEAN_PICTURE, CLEAN_REPAINT, CREDIT_AREA, DISPLAY_AREA, DISPLAY_TEXT,
                    DRIP_ANCHORS, EYES, GAZE_ASIDE, GAZE_CROSS_EYED, GAZE_DISPLAY, HEAVY_HOT, HEAVY_PICTURE,
                    HEAVY_REPAINT, KNOBS, LINK_AREA, METER_BOTTOM, METER_LEFT, METER_SEGMENT_W, METER_SEGMENTS,
                    METER_STEP, METER_TOP0, METER_TOP_STEP)

CYAN = (0.0, 0.95, 1.0)
LIME = (0.55, 1.0, 0.1)
MAGENTA = (1.0, 0.2, 0.9)
YELLOW = (1.0, 0.95, 0.1)


def _dash(ctx, on):
    ctx.set_dash([8.0, 5.0] if on == "dash" else [2.0, 4.0] if on == "dot" else [])


def _stroke(ctx, colour, width, style=None):
    # a thin dark casing keeps the line visible on cream and on black alike
    path = ctx.copy_path()
    _dash(ctx, style)
    ctx.set_source_rgba(0, 0, 0, 0.75)
    ctx.set_line_width(width + 2.5)
    ctx.stroke()
    ctx.append_path(path)
    ctx.set_source_rgb(*colour)
    ctx.set_line_width(width)
    ctx.stroke()
    _dash(ctx, None)


def _rect(ctx, r, colour, width=2.0, style=None):
    x, y, w, h = r
    ctx.rectangle(x, y, w, h)
    _stroke(ctx, colour, width, style)


def _circle(ctx, cx, cy, r, colour, width=2.0, style=None):
    ctx.new_sub_path()
    ctx.arc(cx, cy, r, 0, 2 * math.pi)
    _stroke(ctx, colour, width, style)


def _cross(ctx, x, y, colour, s=9.0):
    ctx.move_to(x - s, y)
    ctx.line_to(x + s, y)
    ctx.move_to(x, y - s)
    ctx.line_to(x, y + s)
    _stroke(ctx, colour, 2.0)


def _label(ctx, text, x, y, colour, align="left"):
    contours, _ = ink.text_contours("bebas", text, 13, x, y, tracking=1.0, align=align)
    for c in contours:
        ink.add_poly(ctx, c)
    path = ctx.copy_path()
    ctx.set_source_rgba(0, 0, 0, 0.85)
    ctx.set_line_width(3.5)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    ctx.stroke()
    ctx.append_path(path)
    ctx.set_source_rgb(*colour)
    ctx.fill()


def render(rgb, path):
    # a slightly dimmed background reduced to an adaptive palette keeps the file
    # small; the outline colours get exact palette entries of their own
    dimmed = Image.fromarray((rgb.astype(np.float64) * 0.82 + 0.5).astype(np.uint8), "RGB")
    background = dimmed.quantize(colors=236, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    palette = background.getpalette()[:236 * 3]
    for c in (CYAN, LIME, MAGENTA, YELLOW, (0, 0, 0)):
        palette += [int(round(v * 255)) for v in c]
    palette += [0, 0, 0] * (256 - len(palette) // 3)
    rgb = np.asarray(background.convert("RGB"))
    h, w = rgb.shape[:2]
    argb = np.zeros((h, w, 4), np.uint8)
    argb[..., 0] = rgb[..., 2]
    argb[..., 1] = rgb[..., 1]
    argb[..., 2] = rgb[..., 0]
    argb[..., 3] = 255
    surface = cairo.ImageSurface.create_for_data(argb, cairo.FORMAT_ARGB32, w, h, w * 4)
    ctx = cairo.Context(surface)

    for name, (cx, cy, r, length, width) in KNOBS.items():
        _circle(ctx, cx, cy, r, CYAN, 2.5)
        _rect(ctx, (cx - r - 14, cy - r - 14, 2 * (r + 14), 2 * (r + 14)), CYAN, 1.2, "dot")
        _cross(ctx, cx, cy, CYAN, 6)
        _label(ctx, f"{name.lower()} knob r{r:g}", cx - r - 14, cy + r + 30, CYAN)
    for i, (cx, cy, r, pr) in enumerate(EYES):
        _circle(ctx, cx, cy, r, CYAN, 2.5)
        _circle(ctx, cx, cy, pr, CYAN, 1.2, "dash")
        _label(ctx, f"eye {i}", cx, cy + r + 20, CYAN, "center")
    for name, hot, pic, rep in (("clean", CLEAN_HOT, CLEAN_PICTURE, CLEAN_REPAINT),
                                ("heavy", HEAVY_HOT, HEAVY_PICTURE, HEAVY_REPAINT)):
        _rect(ctx, rep, MAGENTA, 1.2, "dot")
        _rect(ctx, pic, MAGENTA, 1.5, "dash")
        _rect(ctx, hot, MAGENTA, 2.5)
        _label(ctx, f"{name} hot area", hot[0] + 6, hot[1] + 18, MAGENTA)
    _rect(ctx, DISPLAY_AREA, LIME, 2.5)
    for i in range(METER_SEGMENTS):
        top = METER_TOP0 - METER_TOP_STEP * i
        _rect(ctx, (METER_LEFT + METER_STEP * i, top, METER_SEGMENT_W, METER_BOTTOM - top), LIME, 1.0)
    _rect(ctx, DISPLAY_TEXT, LIME, 1.2, "dash")
    _label(ctx, "display area + meter + text", DISPLAY_AREA[0] + 6, DISPLAY_AREA[1] + 18, LIME)
    _rect(ctx, CREDIT_AREA, YELLOW, 2.5)
    _rect(ctx, LINK_AREA, YELLOW, 1.5, "dash")
    _label(ctx, "credit area / link area", CREDIT_AREA[0], CREDIT_AREA[1] - 6, YELLOW)
    for i, (x, y) in enumerate(DRIP_ANCHORS):
        _cross(ctx, x, y, YELLOW)
        _circle(ctx, x, y, 5, YELLOW, 1.5)
        _label(ctx, f"drip {i}", x + 10, y + 22, YELLOW)
    for name, (x, y) in (("gaze aside", GAZE_ASIDE), ("gaze display", GAZE_DISPLAY),
                         ("cross-eyed", GAZE_CROSS_EYED)):
        ctx.move_to(x, y - 7)
        ctx.line_to(x + 7, y)
        ctx.line_to(x, y + 7)
        ctx.line_to(x - 7, y)
        ctx.close_path()
        _stroke(ctx, LIME, 1.5)
        _label(ctx, name, x, y - 12, LIME, "center")
    ctx.move_to(GAZE_ASIDE[0], 111)
    ctx.line_to(GAZE_ASIDE[0], 191)
    _stroke(ctx, LIME, 1.2, "dot")

    surface.flush()
    out = np.stack([argb[..., 2], argb[..., 1], argb[..., 0]], axis=-1)
    target = Image.new("P", (1, 1))
    target.putpalette(palette)
    final = Image.fromarray(out, "RGB").quantize(palette=target, dither=Image.Dither.NONE)
    final.save(path, format="PNG", optimize=True)
