"""Art-space geometry and palette shared by every painter in this folder.

Mirrors kerpow::ui::ArtLayout and the comic palette of the editor: all numbers
are pixels of the 1536 x 1024 background, origin top left. When the C++ table
changes, change it here too and regenerate; the editor's tests compare the
positions (numbers() below) with the C++ table.
"""

ART_W, ART_H = 1536, 1024

# (cx, cy, radius, pointer length, pointer width)
KNOBS = {
    "DRIVE": (245.0, 686.0, 55.0, 59.8, 29.4),
    "TONE": (562.0, 683.0, 55.0, 60.8, 29.6),
    "OUTPUT": (870.0, 683.0, 55.0, 60.0, 29.3),
}

# (x, y, w, h)
CLEAN_HOT = (1147.0, 287.0, 190.0, 79.0)
HEAVY_HOT = (1147.0, 398.0, 190.0, 80.0)
CLEAN_PICTURE = (1140.0, 276.0, 206.0, 100.0)
HEAVY_PICTURE = (1136.0, 388.0, 214.0, 104.0)
CLEAN_REPAINT = (1114.0, 250.0, 258.0, 152.0)
HEAVY_REPAINT = (1110.0, 362.0, 266.0, 156.0)
LINK_AREA = (1250.0, 960.0, 252.0, 42.0)
CREDIT_AREA = (1130.0, 956.0, 372.0, 50.0)
DISPLAY_AREA = (1062.0, 588.0, 362.0, 210.0)

# (cx, cy, eye radius, pupil radius)
EYES = [
    (848.7, 154.7, 55.6, 19.9),
    (1035.5, 151.0, 71.3, 27.9),
]

DRIP_ANCHORS = [
    (160.0, 626.0), (308.0, 552.0), (401.0, 582.0), (509.0, 569.0),
    (640.0, 560.0), (699.0, 516.0), (834.0, 579.0),
]

GAZE_ASIDE = (1455.5, 151.0)          # y ranges 111..191 when chosen
GAZE_DISPLAY = (1240.0, 690.0)
GAZE_CROSS_EYED = (942.0, 178.0)

# Display meter geometry the overlay draws inside the mouth (segments 0..METER_SEGMENTS-1).
METER_SEGMENTS = 12
METER_LEFT, METER_STEP = 1083.8, 26.56
METER_TOP0, METER_TOP_STEP, METER_BOTTOM = 692.7, 6.52, 715.0
METER_SEGMENT_W = 19.0
DISPLAY_TEXT = (1080.0, 738.0, 340.0, 56.0)


def numbers():
    """Every position above by name, each as a flat list of numbers."""
    def flat(items):
        return [float(v) for item in items for v in item]

    boxes = {
        "CLEAN_HOT": CLEAN_HOT, "HEAVY_HOT": HEAVY_HOT, "CLEAN_PICTURE": CLEAN_PICTURE,
        "HEAVY_PICTURE": HEAVY_PICTURE, "CLEAN_REPAINT": CLEAN_REPAINT, "HEAVY_REPAINT": HEAVY_REPAINT,
        "LINK_AREA": LINK_AREA, "CREDIT_AREA": CREDIT_AREA, "DISPLAY_AREA": DISPLAY_AREA,
        "DISPLAY_TEXT": DISPLAY_TEXT, "GAZE_ASIDE": GAZE_ASIDE, "GAZE_DISPLAY": GAZE_DISPLAY,
        "GAZE_CROSS_EYED": GAZE_CROSS_EYED,
    }
    out = {name: flat([value]) for name, value in boxes.items()}
    out["ART"] = [float(ART_W), float(ART_H)]
    out["KNOBS"] = flat(KNOBS[name] for name in ("DRIVE", "TONE", "OUTPUT"))
    out["EYES"] = flat(EYES)
    out["DRIP_ANCHORS"] = flat(DRIP_ANCHORS)
    out["METER"] = [float(METER_SEGMENTS), METER_LEFT, METER_STEP, METER_TOP0, METER_TOP_STEP, METER_BOTTOM,
                    METER_SEGMENT_W]
    return out


def argb(v):
    """0xAARRGGBB -> (r, g, b) floats 0..1 (alpha is always opaque here)."""
    return (((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0)


INK = argb(0xff151012)
PAPER = argb(0xfff7e7c9)
CREAM = argb(0xfff3dcb3)
HOT = argb(0xffff5a1c)
WHITE = (1.0, 1.0, 1.0)


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def darker(c, k):
    """Same rule as juce::Colour::darker: each channel divided by 1 + k."""
    return tuple(x / (1.0 + k) for x in c)


def brighter(c, k):
    """Same rule as juce::Colour::brighter."""
    return tuple(1.0 - (1.0 - x) / (1.0 + k) for x in c)


# Derived tones: the few darker and lighter steps the painting uses.
HOT_DARK = darker(HOT, 0.45)          # extrusions, shadow side of orange
HOT_DEEP = darker(HOT, 1.6)           # ember red behind the lettering
HOT_LIGHT = mix(HOT, (1.0, 0.78, 0.32), 0.55)  # lit side of orange
CREAM_SHADE = darker(CREAM, 0.22)     # halftone dots on cream
CREAM_DEEP = darker(CREAM, 0.5)
INK_LIFT = mix(INK, CREAM, 0.09)      # plates a shade above the black field
INK_LIFT2 = mix(INK, CREAM, 0.16)
MOUTH = argb(0xff1c0503)              # the dark inside of the mouth
MOUTH_DEEP = argb(0xff2e0a06)
