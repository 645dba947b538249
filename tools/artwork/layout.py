"""The editor's design space and where every control sits in it (x, y, w, h).
The editor places its children at exactly these rectangles, so the panel art
gives each one a seat and keeps its labels clear of them."""

DESIGN_W, DESIGN_H = 3840, 1600

CONTROLS = {
    "driveSlider": (2483, 718, 567, 554),
    "outPSlider": (1740, 1105, 382, 375),
    "intrimSlider": (3072, 67, 150, 150),
    "outtrimSlider": (3258, 67, 150, 150),
    "drymixSlider": (3436, 67, 150, 150),
    "lpSlider": (2796, 67, 150, 150),
    "hpSlider": (2595, 67, 150, 150),
    "presetBox": (1053, 5, 800, 250),
    "saveButton": (2232, 60, 150, 300),
    "deleteButton": (2356, 60, 150, 300),
    "previousPresetButton": (1984, 74, 120, 240),
    "nextPresetButton": (2056, 74, 120, 240),
    "ultraButton": (3156, 1387, 99, 101),
    "powerButton": (451, 1128, 172, 303),
    "ZButton": (2130, 445, 172, 303),
    "PhaseButton": (1726, 445, 172, 303),
    "OVDButton": (1323, 445, 172, 303),
    "AGButton": (920, 445, 172, 303),
    "leftMeter": (3402, 717, 40, 550),
    "rightMeter": (3455, 717, 40, 550),
}

# The push buttons draw their square frame into the top half of their bounds.
PUSH_BUTTONS = ("saveButton", "deleteButton", "previousPresetButton", "nextPresetButton")


def centre(name):
    x, y, w, h = CONTROLS[name]
    if name in PUSH_BUTTONS:
        return x + w / 2.0, y + w / 2.0
    return x + w / 2.0, y + h / 2.0


def visible_rect(name):
    x, y, w, h = CONTROLS[name]
    if name in PUSH_BUTTONS:
        return x, y, w, w
    return x, y, w, h
