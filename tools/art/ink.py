"""Hand-made drawing primitives on top of cairo: wobbly paths, brush strokes of
varying weight, halftone dots, glyph outlines and paper grain.

Every random choice goes through a numpy Generator with a fixed seed, so the
same call sequence paints the same pixels.
"""

import math

import cairo
import numpy as np
from fontTools.pens.basePen import BasePen
from fontTools.ttLib import TTFont

FONT_DIR = "/usr/share/fonts"
FONTS = {
    "bebas": FONT_DIR + "/opentype/bebas-neue/BebasNeue-Bold.otf",
    "comic": FONT_DIR + "/opentype/comic-neue/ComicNeue-Bold.otf",
    "tomson": FONT_DIR + "/truetype/tomsontalks/TomsonTalks.ttf",
}


# ---------------------------------------------------------------- geometry

def _bezier(p0, p1, p2, p3, n):
    out = []
    for i in range(1, n + 1):
        t = i / n
        u = 1.0 - t
        out.append((u * u * u * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t * t * t * p3[0],
                    u * u * u * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t * t * t * p3[1]))
    return out


def smooth(points, closed=True, step=4.0):
    """Dense polyline through the points: Catmull-Rom curves as cubic Beziers
    (controls p_i + (p_{i+1} - p_{i-1}) / 6), sampled about every `step` px."""
    pts = [tuple(map(float, p)) for p in points]
    n = len(pts)
    out = [pts[0]]
    segs = n if closed else n - 1
    for i in range(segs):
        p0 = pts[(i - 1) % n] if closed or i > 0 else pts[0]
        p1 = pts[i]
        p2 = pts[(i + 1) % n]
        p3 = pts[(i + 2) % n] if closed or i + 2 < n else pts[-1]
        c1 = (p1[0] + (p2[0] - p0[0]) / 6.0, p1[1] + (p2[1] - p0[1]) / 6.0)
        c2 = (p2[0] - (p3[0] - p1[0]) / 6.0, p2[1] - (p3[1] - p1[1]) / 6.0)
        length = math.hypot(p2[0] - p1[0], p2[1] - p1[1])
        out.extend(_bezier(p1, c1, c2, p2, max(2, int(length / step))))
    if closed:
        out.pop()
    return out


def densify(points, closed=True, step=4.0):
    """Straight segments cut into pieces of about `step` px, so a wobble can bend them."""
    out = []
    n = len(points)
    segs = n if closed else n - 1
    for i in range(segs):
        a = points[i]
        b = points[(i + 1) % n]
        k = max(1, int(math.hypot(b[0] - a[0], b[1] - a[1]) / step))
        for j in range(k):
            t = j / k
            out.append((a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t))
    if not closed:
        out.append(tuple(points[-1]))
    return out


def ellipse(cx, cy, rx, ry, step=4.0, start=0.0):
    n = max(12, int(2 * math.pi * max(rx, ry) / step))
    return [(cx + rx * math.cos(start + 2 * math.pi * i / n), cy + ry * math.sin(start + 2 * math.pi * i / n))
            for i in range(n)]


def round_rect(x, y, w, h, r, step=4.0):
    pts = []
    for (cx, cy, a0) in ((x + w - r, y + r, -90), (x + w - r, y + h - r, 0), (x + r, y + h - r, 90), (x + r, y + r, 180)):
        n = max(3, int(r * math.pi / 2 / step))
        for i in range(n + 1):
            a = math.radians(a0 + 90.0 * i / n)
            pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return densify(pts, True, step)


def transform(points, m):
    """Apply (a, b, c, d, e, f): x' = a x + c y + e, y' = b x + d y + f."""
    a, b, c, d, e, f = m
    return [(a * x + c * y + e, b * x + d * y + f) for x, y in points]


class Wobble:
    """A smooth displacement field (a few random plane waves): the slight
    unsteadiness of a hand-drawn line, coherent between neighbouring shapes."""

    def __init__(self, seed, amplitude=1.6, wavelength=90.0, waves=5):
        rng = np.random.default_rng(seed)
        self.waves = []
        for _ in range(waves):
            ang = rng.uniform(0, 2 * math.pi)
            lam = wavelength * rng.uniform(0.45, 1.3)
            k = 2 * math.pi / lam
            self.waves.append((k * math.cos(ang), k * math.sin(ang), rng.uniform(0, 2 * math.pi),
                               rng.uniform(0, 2 * math.pi), amplitude * rng.uniform(0.5, 1.0) / math.sqrt(waves)))

    def at(self, x, y):
        dx = dy = 0.0
        for kx, ky, p1, p2, a in self.waves:
            ph = kx * x + ky * y
            dx += a * math.sin(ph + p1)
            dy += a * math.sin(ph + p2)
        return dx, dy

    def __call__(self, points):
        out = []
        for x, y in points:
            dx, dy = self.at(x, y)
            out.append((x + dx, y + dy))
        return out



# ------------------------------------------------------------------ drawing

def set_rgb(ctx, c, alpha=1.0):
    if alpha >= 1.0:
        ctx.set_source_rgb(*c)
    else:
        ctx.set_source_rgba(c[0], c[1], c[2], alpha)


def add_poly(ctx, points, closed=True):
    ctx.move_to(*points[0])
    for p in points[1:]:
        ctx.line_to(*p)
    if closed:
        ctx.close_path()


def fill(ctx, contours, colour, alpha=1.0, even_odd=False):
    """Fill one or several closed polylines."""
    if contours and isinstance(contours[0][0], (int, float)):
        contours = [contours]
    for c in contours:
        add_poly(ctx, c)
    ctx.set_fill_rule(cairo.FILL_RULE_EVEN_ODD if even_odd else cairo.FILL_RULE_WINDING)
    set_rgb(ctx, colour, alpha)
    ctx.fill()
    ctx.set_fill_rule(cairo.FILL_RULE_WINDING)


def _normals(points, closed):
    n = len(points)
    out = []
    for i in range(n):
        a = points[i - 1] if (closed or i > 0) else points[i]
        b = points[(i + 1) % n] if (closed or i < n - 1) else points[i]
        tx, ty = b[0] - a[0], b[1] - a[1]
        ln = math.hypot(tx, ty) or 1.0
        out.append((ty / ln, -tx / ln))
    return out


def brush(ctx, points, width, colour=None, closed=True, heavy=None, rng=None, jitter=0.18,
          taper=0.0, alpha=1.0):
    """An ink line of varying weight along a polyline.

    `width` is (thin, thick): the line swells where its normal (ty, -tx), which
    points outward on a clockwise screen contour, lines up with `heavy`,
    and breathes a little along its length like a loaded brush. `taper` thins
    both ends of an open line over that fraction of its length. Drawn as short
    round-capped segments, so it stays clean at sharp glyph corners.
    """
    from layout import INK
    colour = INK if colour is None else colour
    thin, thick = width if isinstance(width, tuple) else (width, width)
    n = len(points)
    if n < 2:
        return
    normals = _normals(points, closed)
    phase = rng.uniform(0, 2 * math.pi) if rng is not None else 0.0
    freq = rng.uniform(0.02, 0.05) if rng is not None else 0.0
    widths = []
    s = 0.0
    for i in range(n):
        if i > 0:
            s += math.hypot(points[i][0] - points[i - 1][0], points[i][1] - points[i - 1][1])
        if heavy is None:
            t = 0.5
        else:
            nx, ny = normals[i]
            t = 0.5 + 0.5 * (nx * heavy[0] + ny * heavy[1])
        w = thin + (thick - thin) * min(max(t, 0.0), 1.0)
        if rng is not None:
            w *= 1.0 + jitter * math.sin(freq * s + phase)
        widths.append(w)
    if taper > 0 and not closed:
        total = s
        acc = 0.0
        for i in range(n):
            if i > 0:
                acc += math.hypot(points[i][0] - points[i - 1][0], points[i][1] - points[i - 1][1])
            f = min(acc / (taper * total), (total - acc) / (taper * total), 1.0) if total > 0 else 1.0
            widths[i] *= 0.25 + 0.75 * max(f, 0.0) ** 0.7
    set_rgb(ctx, colour, alpha)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    segs = n if closed else n - 1
    if alpha < 1.0:
        # overlapping caps would darken a translucent line: draw it as one stroke
        ctx.set_line_width(sum(widths) / n)
        add_poly(ctx, points, closed)
        ctx.stroke()
        return
    for i in range(segs):
        a = points[i]
        b = points[(i + 1) % n]
        ctx.set_line_width(0.5 * (widths[i] + widths[(i + 1) % n]))
        ctx.move_to(*a)
        ctx.line_to(*b)
        ctx.stroke()


def orientation(points):
    """Signed area (screen coordinates): positive for clockwise on screen."""
    a = 0.0
    n = len(points)
    for i in range(n):
        x1, y1 = points[i]
        x2, y2 = points[(i + 1) % n]
        a += x1 * y2 - x2 * y1
    return 0.5 * a


def outline(ctx, contour, width, heavy=(0.6, 0.8), rng=None, colour=None, jitter=0.18):
    """Ink outline of a closed shape, heavier on its shadow side whatever the
    contour's winding."""
    if orientation(contour) < 0:
        contour = contour[::-1]
    # clockwise on screen, so the brush's normals point outward
    brush(ctx, contour, width, colour, True, heavy, rng, jitter)


def halftone(ctx, clip, tone, spacing=9.0, angle=45.0, colour=(0, 0, 0), alpha=1.0, max_r=None, bbox=None):
    """Comic halftone: dots on a rotated grid, radius from `tone(x, y)` in 0..1
    (1 = dots touching), inside the closed `clip` polyline(s)."""
    if clip is not None and clip and isinstance(clip[0][0], (int, float)):
        clip = [clip]
    ctx.save()
    if clip is not None:
        for c in clip:
            add_poly(ctx, c)
        ctx.clip()
    if bbox is None:
        if clip is None:
            x0, y0, x1, y1 = ctx.clip_extents()
        else:
            xs = [p[0] for c in clip for p in c]
            ys = [p[1] for c in clip for p in c]
            x0, y0, x1, y1 = min(xs), min(ys), max(xs), max(ys)
    else:
        x0, y0, x1, y1 = bbox
    rmax = spacing * 0.72 if max_r is None else max_r
    ca, sa = math.cos(math.radians(angle)), math.sin(math.radians(angle))
    cx, cy = 0.5 * (x0 + x1), 0.5 * (y0 + y1)
    half = 0.5 * math.hypot(x1 - x0, y1 - y0) + spacing
    n = int(half / spacing) + 1
    for i in range(-n, n + 1):
        for j in range(-n, n + 1):
            u, v = i * spacing, j * spacing
            x = cx + u * ca - v * sa
            y = cy + u * sa + v * ca
            if x < x0 - spacing or x > x1 + spacing or y < y0 - spacing or y > y1 + spacing:
                continue
            t = tone(x, y)
            if t <= 0.02:
                continue
            r = rmax * min(t, 1.0) ** 0.5
            ctx.new_sub_path()
            ctx.arc(x, y, r, 0, 2 * math.pi)
    set_rgb(ctx, colour, alpha)
    ctx.fill()
    ctx.restore()


def linear_tone(x0, y0, x1, y1, lo=0.0, hi=1.0):
    """Tone rising from `lo` at (x0, y0) to `hi` at (x1, y1)."""
    dx, dy = x1 - x0, y1 - y0
    d2 = dx * dx + dy * dy

    def f(x, y):
        t = ((x - x0) * dx + (y - y0) * dy) / d2
        return lo + (hi - lo) * min(max(t, 0.0), 1.0)
    return f


def radial_tone(cx, cy, r0, r1, lo=0.0, hi=1.0, sy=1.0):
    def f(x, y):
        d = math.hypot(x - cx, (y - cy) / sy)
        t = (d - r0) / (r1 - r0)
        return lo + (hi - lo) * min(max(t, 0.0), 1.0)
    return f


def hatch(ctx, clip, spacing, angle, width, colour, alpha=1.0, rng=None):
    """Parallel ink hatching inside the clip, each line a little uneven."""
    ctx.save()
    for c in ([clip] if isinstance(clip[0][0], (int, float)) else clip):
        add_poly(ctx, c)
    ctx.clip()
    x0, y0, x1, y1 = ctx.clip_extents()
    ca, sa = math.cos(math.radians(angle)), math.sin(math.radians(angle))
    cx, cy = 0.5 * (x0 + x1), 0.5 * (y0 + y1)
    half = 0.5 * math.hypot(x1 - x0, y1 - y0)
    set_rgb(ctx, colour, alpha)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    k = -half
    while k <= half:
        off = rng.uniform(-0.25, 0.25) * spacing if rng is not None else 0.0
        ctx.set_line_width(width * (rng.uniform(0.7, 1.15) if rng is not None else 1.0))
        ctx.move_to(cx - half * ca - (k + off) * sa, cy - half * sa + (k + off) * ca)
        ctx.line_to(cx + half * ca - (k + off) * sa, cy + half * sa + (k + off) * ca)
        ctx.stroke()
        k += spacing
    ctx.restore()


# ------------------------------------------------------------------ glyphs

class _FlatPen(BasePen):
    def __init__(self, glyphset, step):
        super().__init__(glyphset)
        self.step = step
        self.contours = []
        self.cur = None

    def _moveTo(self, p):
        self.cur = [p]

    def _lineTo(self, p):
        a = self.cur[-1]
        k = max(1, int(math.hypot(p[0] - a[0], p[1] - a[1]) / self.step))
        for j in range(1, k + 1):
            self.cur.append((a[0] + (p[0] - a[0]) * j / k, a[1] + (p[1] - a[1]) * j / k))

    def _curveToOne(self, p1, p2, p3):
        a = self.cur[-1]
        ln = math.hypot(p1[0] - a[0], p1[1] - a[1]) + math.hypot(p2[0] - p1[0], p2[1] - p1[1]) + \
            math.hypot(p3[0] - p2[0], p3[1] - p2[1])
        self.cur.extend(_bezier(a, p1, p2, p3, max(2, int(ln / self.step))))

    def _closePath(self):
        if self.cur and len(self.cur) > 2:
            if self.cur[0] == self.cur[-1]:
                self.cur.pop()
            self.contours.append(self.cur)
        self.cur = None

    _endPath = _closePath


_fonts = {}


def _font(name):
    if name not in _fonts:
        f = TTFont(FONTS[name])
        _fonts[name] = (f, f.getGlyphSet(), f.getBestCmap(), f["head"].unitsPerEm,
                        f["hhea"].ascent)
    return _fonts[name]


def glyph(name, ch, step_units=12.0):
    """Outline of one character in font units (y up), flattened, and its advance."""
    f, gs, cmap, upm, asc = _font(name)
    gname = cmap[ord(ch)]
    pen = _FlatPen(gs, step_units)
    gs[gname].draw(pen)
    return pen.contours, gs[gname].width


def cap_height(name):
    f, gs, cmap, upm, asc = _font(name)
    contours, _ = glyph(name, "H", 50.0)
    return max(p[1] for c in contours for p in c), upm


def text_contours(name, text, height, x, y, tracking=0.0, align="left", px_step=3.0, skew=0.0):
    """Contours of a line of text whose capitals are `height` px tall, baseline
    at y, in screen coordinates. Returns (contours, width)."""
    ch_units, upm = cap_height(name)
    s = height / ch_units
    pen_x = 0.0
    placed = []
    for c in text:
        if c == " ":
            _, adv = glyph(name, "n", 1000)
            pen_x += adv * s * 0.8 + tracking
            continue
        contours, adv = glyph(name, c, px_step / s)
        placed.append((pen_x, contours))
        pen_x += adv * s + tracking
    width = pen_x - tracking
    if align == "center":
        x -= width / 2
    elif align == "right":
        x -= width
    out = []
    for px, contours in placed:
        for con in contours:
            out.append([(x + px + u * s + skew * v * s, y - v * s) for u, v in con])
    return out, width


# ------------------------------------------------------------------- pixels

def surface_to_rgba(surface):
    """Cairo ARGB32 (premultiplied, native endian) -> straight RGBA uint8 array."""
    surface.flush()
    h, w = surface.get_height(), surface.get_width()
    buf = np.ndarray((h, surface.get_stride() // 4, 4), np.uint8, surface.get_data())[:, :w, :]
    b, g, r, a = (buf[..., i].astype(np.float64) for i in range(4))
    out = np.zeros((h, w, 4), np.uint8)
    nz = a > 0
    for i, ch in enumerate((r, g, b)):
        v = np.zeros_like(ch)
        v[nz] = ch[nz] * 255.0 / a[nz]
        out[..., i] = np.clip(np.floor(v + 0.5), 0, 255).astype(np.uint8)
    out[..., 3] = a.astype(np.uint8)
    return out


def box_blur(a, r):
    """Separable box blur of a 2-D float array with radius r (edges clamped)."""
    if r < 1:
        return a
    for axis in (0, 1):
        pad = [(0, 0), (0, 0)]
        pad[axis] = (r + 1, r)
        p = np.pad(a, pad, mode="edge")
        c = np.cumsum(p, axis=axis)
        n = a.shape[axis]
        hi = np.take(c, np.arange(2 * r + 1, 2 * r + 1 + n), axis=axis)
        lo = np.take(c, np.arange(0, n), axis=axis)
        a = (hi - lo) / (2 * r + 1)
    return a


def paper_grain(rgb, seed, strength=1.0, mask=None):
    """Multiply a subtle paper texture into an RGB uint8 array: fine fibre
    noise plus a soft blotchy mottle, stronger on light paint than on ink."""
    rng = np.random.default_rng(seed)
    h, w = rgb.shape[:2]
    fine = rng.standard_normal((h, w))
    fibre = box_blur(rng.standard_normal((h, w)), 1) * 1.8
    mottle = box_blur(box_blur(rng.standard_normal((h, w)), 9), 9) * 9.0
    g = fine * 0.010 + fibre * 0.012 + mottle * 0.030
    f = rgb.astype(np.float64) / 255.0
    lum = (0.3 * f[..., 0] + 0.59 * f[..., 1] + 0.11 * f[..., 2])[..., None]
    weight = (0.35 + 0.65 * lum) * strength
    if mask is not None:
        weight = weight * mask[..., None]
    f = f * (1.0 + g[..., None] * weight) + 0.006 * g[..., None]
    return np.clip(np.floor(f * 255.0 + 0.5), 0, 255).astype(np.uint8)
