"""One visual language for every image: black anodised hardware, warm
off-white engraving, one amber accent, a blue and a red pilot lamp."""
from artlib import hex_rgb

ACCENT = hex_rgb("#f0a040")          # amber: pointers, pressed icons, Ultra lamp
ACCENT_DEEP = hex_rgb("#b8661c")
LAMP_BLUE = hex_rgb("#58b8ff")
LAMP_RED = hex_rgb("#ff4a36")
ENGRAVE = hex_rgb("#e4ddd0")          # label ink
ENGRAVE_DIM = hex_rgb("#9c978e")      # scale numerals, secondary text
PANEL_TOP = hex_rgb("#1d1e21")        # header band
PANEL_BODY = hex_rgb("#2e3034")       # main body
WELL = hex_rgb("#151618")             # recesses under controls
RING_UNLIT = hex_rgb("#7c7d80")       # mid grey
RING_LIT = hex_rgb("#f6f3ec")         # near white

# Fonts are read from resources/, so re-rendering needs no installed packages.
FONT_LABEL = "basic_sans_serif_7.ttf"       # condensed DIN-style lettering
FONT_LOGO = "Vogie-SemiBoldExpanded.ttf"    # wide display face
FONT_MAKER = "Techovier Light.ttf"

# Pointer sweep of the rotary knobs: 270 degrees, top at the centre frame.
SWEEP = 135.0

# Radii of the two large knobs inside their frames (567 x 554 and 382 x 375);
# the panel's seats and scales are drawn around them.
KNOB1_RADIUS = 182
KNOB2_RADIUS = 124

# Label sizes in design units (the window can be as small as 1/6 of them).
LABEL_SIZE = 74
SMALL_LABEL_SIZE = 60
TITLE_SIZE = 80
