"""Two-frame button images: frame 0 (top) is off / up, frame 1 is on /
pressed. All carry transparency around the part itself."""
import numpy as np

import artlib as A
import style as S

ICON_INK = (0.80, 0.78, 0.74)


# ---------------------------------------------------------------------------
# Bat-handle toggle with a pilot lamp above it (BL1: blue lamp, RED1: red)

def toggle_frame(lamp, on, w=172, h=303):
    img = A.blank(h, w)
    cx = w / 2.0
    x, y = A.grid(h, w)
    # mounting plate
    plate = A.rounded_rect(h, w, 8, 6, w - 8, h - 6, 26)
    A.over(img, (0, 0, 0), A.blur(A.rounded_rect(h, w, 8, 10, w - 8, h - 2, 26), 3) * 0.6)
    plate_light = np.clip(1.0 - y / h, 0, 1)
    A.over(img, A.mix((22, 23, 26), (44, 46, 50), plate_light) / 255.0, plate)
    edge = plate - A.rounded_rect(h, w, 10, 8, w - 10, h - 8, 24)
    A.over(img, (120, 122, 128), np.clip(edge, 0, 1) * plate_light * 0.8)

    # pilot lamp: bezel, lens, glow when on
    ly, lens_r = 60.0, 29.0
    A.over(img, A.mix((40, 41, 45), (170, 172, 178), np.clip(0.5 - (y - ly) / 70.0, 0, 1)) / 255.0,
           A.circle(h, w, cx, ly, lens_r + 8))
    A.over(img, (10, 10, 12), A.circle(h, w, cx, ly, lens_r + 2))
    lamp = np.asarray(lamp, np.float32)
    if on:
        A.over(img, lamp, A.blur(A.circle(h, w, cx, ly, lens_r + 4), 10) * 0.55)
        d = np.hypot(x - cx, y - ly) / lens_r
        lens = A.mix(lamp * 0.75, np.minimum(lamp * 0.4 + 0.75, 1.0), np.clip(1.0 - d, 0, 1) ** 1.5)
        A.over(img, lens, A.circle(h, w, cx, ly, lens_r))
    else:
        d = np.hypot(x - cx, y - ly) / lens_r
        lens = A.mix(lamp * 0.10, lamp * 0.26, np.clip(1.0 - d, 0, 1))
        A.over(img, lens, A.circle(h, w, cx, ly, lens_r))
    # specular glint on the lens
    A.over(img, (1, 1, 1), A.blur(A.circle(h, w, cx - 9, ly - 11, 7), 2) * 0.35)

    # threaded bushing and nut
    ny = 205.0
    A.over(img, (0, 0, 0), A.blur(A.circle(h, w, cx, ny + 4, 46), 4) * 0.6)
    nut_light = np.clip(0.5 - (y - ny) / 90.0, 0, 1)
    A.over(img, A.mix((52, 54, 58), (196, 198, 204), nut_light) / 255.0, A.circle(h, w, cx, ny, 44))
    A.over(img, A.mix((30, 31, 34), (120, 122, 128), 1.0 - nut_light) / 255.0, A.circle(h, w, cx, ny, 34))
    A.over(img, (12, 12, 14), A.circle(h, w, cx, ny, 20))

    # lever: tapered chrome rod with a ball end, up when on, down when off
    tip_y = ny - 80.0 if on else ny + 72.0
    A.over(img, (0, 0, 0), A.blur(A.capsule(h, w, cx + 3, ny + 3, cx + 3, tip_y + 5, 11, 15), 3) * 0.55)
    rod = A.capsule(h, w, cx, ny, cx, tip_y, 10, 12)
    across = np.clip((x - cx) / 13.0, -1, 1)
    chrome = A.mix((70, 72, 76), (230, 232, 236), np.clip(1.0 - np.abs(across + 0.35) * 1.3, 0, 1))
    A.over(img, chrome / 255.0, rod)
    ball = A.circle(h, w, cx, tip_y, 16)
    bd = np.hypot(x - (cx - 5), y - (tip_y - 5)) / 16.0
    A.over(img, A.mix((236, 238, 242), (64, 66, 70), np.clip(bd, 0, 1)) / 255.0, ball)
    return img


def toggle_image(lamp):
    return np.concatenate([toggle_frame(lamp, False), toggle_frame(lamp, True)], axis=0)


# ---------------------------------------------------------------------------
# Ultra: a round push button in a bezel whose ring lamp glows amber when on

def ultra_frame(on, w=99, h=101):
    img = A.blank(h, w)
    cx, cy = w / 2.0, h / 2.0
    x, y = A.grid(h, w)
    light = np.clip(0.5 - (y - cy) / 90.0, 0, 1)
    A.over(img, (0, 0, 0), A.blur(A.circle(h, w, cx, cy + 2, 46), 2) * 0.7)
    A.over(img, A.mix((40, 41, 45), (176, 178, 184), light) / 255.0, A.circle(h, w, cx, cy, 46))
    A.over(img, (10, 10, 12), A.circle(h, w, cx, cy, 40))
    ring = A.ring(h, w, cx, cy, 33, 38)
    if on:
        A.over(img, S.ACCENT, A.blur(ring, 3) * 0.9)
        A.over(img, np.minimum(np.asarray(S.ACCENT) * 1.15, 1.0), ring)
    else:
        A.over(img, np.asarray(S.ACCENT) * 0.22, ring)
    cap = A.circle(h, w, cx, cy + (1.5 if on else 0.0), 31)
    cap_light = light * (0.8 if on else 1.0)
    A.over(img, A.mix((26, 27, 30), (92, 94, 100), cap_light) / 255.0, cap)
    A.over(img, (0, 0, 0), A.ring(h, w, cx, cy, 30, 31.5) * 0.5)
    return img


def ultra_image():
    return np.concatenate([ultra_frame(False), ultra_frame(True)], axis=0)


# ---------------------------------------------------------------------------
# Preset icons, 60 x 60 per frame. Save and Delete overlap by 26 design units
# and Previous and Next by 48, so each glyph keeps to its own side.

def _icon_frames(glyph):
    frames = []
    for pressed in (False, True):
        img = A.blank(60, 60)
        if pressed:
            A.over(img, S.ACCENT, A.blur(glyph, 2.0) * 0.45)
        A.over(img, S.ACCENT if pressed else ICON_INK, glyph)
        frames.append(img)
    return np.concatenate(frames, axis=0)


def save_icon():
    """A floppy disk, within x 5..45."""
    s = 60
    body = A.rounded_rect(s, s, 6, 11, 44, 49, 4)
    cut = A.polygon(s, s, [(35, 9), (46, 9), (46, 20)])
    inner = A.rounded_rect(s, s, 10, 15, 40, 45, 2)
    shutter = A.rounded_rect(s, s, 14, 11, 34, 23, 1.5)
    shutter_hole = A.rounded_rect(s, s, 27, 14, 31, 21, 0.8)
    label = A.rounded_rect(s, s, 14, 30, 36, 49, 1.5)
    glyph = np.clip(body - cut - inner, 0, 1)
    glyph = np.maximum(glyph, np.clip(shutter - shutter_hole, 0, 1))
    glyph = np.maximum(glyph, label)
    return _icon_frames(glyph)


def delete_icon():
    """A waste bin, within x 16..52."""
    s = 60
    lid = A.rounded_rect(s, s, 16, 14, 52, 19, 1.5)
    handle = np.clip(A.rounded_rect(s, s, 28, 9, 40, 16, 2) - A.rounded_rect(s, s, 31, 12, 37, 16, 1), 0, 1)
    bin_outline = A.polygon(s, s, [(19, 22), (49, 22), (46, 51), (22, 51)])
    bin_inner = A.polygon(s, s, [(23, 25.5), (45, 25.5), (42.8, 47.5), (25.2, 47.5)])
    glyph = np.maximum(np.maximum(lid, handle), np.clip(bin_outline - bin_inner, 0, 1))
    for gx in (29.5, 34, 38.5):
        glyph = np.maximum(glyph, A.capsule(s, s, gx, 29, gx, 44, 1.3))
    return _icon_frames(glyph)


def arrow_icon(pointing_left):
    """A solid rounded triangle; the previous arrow keeps left of x 34, the
    next arrow right of x 26."""
    s = 60
    pts = [(31, 13), (31, 47), (6, 30)]
    if not pointing_left:
        pts = [(s - px, py) for px, py in pts]
    glyph = A.blur(A.polygon(s, s, pts), 0.6)
    glyph = np.clip((glyph - 0.5) * 2.2 + 0.5, 0, 1)
    return _icon_frames(glyph)


def settings_icon():
    """Unused by the editor: a gear, 84 x 168, two frames."""
    w, h = 84, 84
    frames = []
    for pressed in (False, True):
        img = A.blank(h, w)
        x, y = A.grid(h, w, w / 2.0, h / 2.0)
        theta = np.arctan2(x, -y)
        teeth_r = 27 + 6 * np.clip(np.cos(theta * 8) * 3.0, -1, 1) * 0.5 + 3
        gear = A.aa(np.hypot(x, y) - teeth_r)
        gear = np.clip(gear - A.circle(h, w, w / 2.0, h / 2.0, 11), 0, 1)
        A.over(img, S.ACCENT if pressed else ICON_INK, gear)
        frames.append(img)
    return np.concatenate(frames, axis=0)
