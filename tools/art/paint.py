#!/usr/bin/python3
"""Paints the editor artwork into resources/ and the layout check into docs/.

Run from anywhere:  /usr/bin/python3 tools/art/paint.py
Output is the same bytes on every run (fixed seeds, no clocks, no fontconfig).
"""

import argparse
import hashlib
import os
import sys

import cairo
import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import background  # noqa: E402
import buttons  # noqa: E402
import ink  # noqa: E402
import layout_check  # noqa: E402
from layout import ART_H, ART_W  # noqa: E402

REPO = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
JPEG_QUALITY = 92


def render_base():
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, ART_W, ART_H)
    ctx = cairo.Context(surface)
    background.paint_base(ctx)
    rgb = ink.surface_to_rgba(surface)[..., :3]
    return ink.paper_grain(rgb, seed=7)


def save_png(rgba, path):
    Image.fromarray(rgba, "RGBA").save(path, format="PNG", optimize=True)


def save_jpeg(rgb, path):
    # baseline (not progressive), JFIF, 3 components, no chroma subsampling so
    # the orange-on-black ink edges stay crisp
    Image.fromarray(rgb, "RGB").save(path, format="JPEG", quality=JPEG_QUALITY, subsampling=0,
                                     progressive=False, optimize=False)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=REPO, help="repository root to write into (default: this checkout)")
    args = ap.parse_args()
    res = os.path.join(args.out, "resources")
    docs = os.path.join(args.out, "docs")
    os.makedirs(res, exist_ok=True)
    os.makedirs(docs, exist_ok=True)

    base = render_base()
    written = []
    path = os.path.join(res, "base.jpg")
    save_jpeg(base, path)
    written.append(path)

    for name, rgba in buttons.render_all():
        path = os.path.join(res, name)
        save_png(rgba, path)
        written.append(path)

    # the layout check is drawn over the decoded JPEG: what the editor shows
    decoded = np.asarray(Image.open(os.path.join(res, "base.jpg")).convert("RGB"))
    path = os.path.join(docs, "art-layout.png")
    layout_check.render(decoded, path)
    written.append(path)

    for p in written:
        with open(p, "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        print(f"{digest[:16]}  {os.path.getsize(p):8d}  {os.path.relpath(p, args.out)}")


if __name__ == "__main__":
    main()
