"""Film strips of the rotary controls.

Knob1/Knob2: a black anodised knob with a spun-metal cap and an amber pointer
turning from lower left (frame 0) through the top (frame 30) to lower right
(frame 59). The light is fixed, so only the pointer changes between frames;
the shading is smooth and noise-free so the strips compress well.

knob/knob_reverse/knob_bidirectional: a small knob inside a ring that lights
near white over a mid-grey track.
"""
import math

import numpy as np

import artlib as A
import style as S


def pointer_angle(frame, frames=60):
    """Degrees clockwise from the top. Frame 30 points straight up and the end
    frames sit at -135 and +135 degrees."""
    centre = frames // 2
    if frame <= centre:
        return -S.SWEEP + S.SWEEP * frame / centre
    return S.SWEEP * (frame - centre) / (frames - 1 - centre)


def _polar(cx, cy, radius, angle_deg):
    a = math.radians(angle_deg)
    return cx + radius * math.sin(a), cy - radius * math.cos(a)


class BigKnob:
    """A fluted black knob lit from above. The whole knob turns with the
    pointer; the light stays put."""

    FLUTES = 30

    def __init__(self, w, h, radius):
        self.w, self.h, self.r = w, h, radius
        self.cx, self.cy = w / 2.0, h / 2.0
        x, y = A.grid(h, w, self.cx, self.cy)
        self.x, self.y = x, y
        # light from above. Brightness depends on the row alone, which the
        # PNG "up" filter predicts almost for free; a sloping plane costs a
        # fifth more bytes per frame.
        self.light = np.clip(0.5 - 0.42 * y / radius, 0, 1)

    def frame(self, angle):
        w, h, r, cx, cy = self.w, self.h, self.r, self.cx, self.cy
        x, y, light = self.x, self.y, self.light
        img = A.blank(h, w)
        # grip: flat flutes around the flange, turning with the knob
        theta = np.degrees(np.arctan2(x, -y)) - angle
        phase = np.mod(theta * self.FLUTES / 360.0, 1.0)
        edge_px = 2.0 * math.pi * 0.93 * r / self.FLUTES
        flute = np.minimum(A.aa((0.18 - phase) * edge_px), A.aa((phase - 0.82) * edge_px * -1.0) * 0 + 1.0)
        flute = np.clip(A.aa((np.abs(phase - 0.5) - 0.32) * -edge_px), 0, 1)
        body = A.mix((12, 13, 15), (64, 66, 71), light) / 255.0
        ridge = A.mix((26, 27, 30), (96, 98, 104), light) / 255.0
        A.over(img, body, A.circle(h, w, cx, cy, r))
        A.over(img, ridge, flute * A.ring(h, w, cx, cy, 0.0, r - 0.02 * r))
        # rim light on the upper left of the flange
        A.over(img, (168, 170, 176), A.ring(h, w, cx, cy, r - 0.02 * r, r) * np.clip(light * 1.6 - 0.6, 0, 1))
        # cap: a flat disc with a bevel, sitting inside the flutes
        cap_r = 0.80 * r
        A.over(img, (0, 0, 0), A.ring(h, w, cx, cy, cap_r - 2, cap_r + 0.035 * r) * 0.55)
        cap = A.mix((22, 23, 26), (60, 62, 67), light) / 255.0
        A.over(img, cap, A.circle(h, w, cx, cy, cap_r))
        bevel = A.ring(h, w, cx, cy, cap_r - 0.025 * r, cap_r)
        A.over(img, (150, 152, 158), bevel * np.clip(light * 1.8 - 0.7, 0, 1))
        # inner face: spun finish, two soft light cones fixed to the light
        face_r = 0.70 * r
        spin = np.clip(np.cos(2.0 * (np.arctan2(x, -y) + 0.55)), 0, 1) ** 2
        face = A.mix((26, 27, 30), (74, 76, 81), np.clip(0.15 + 0.6 * spin + 0.25 * light, 0, 1)) / 255.0
        A.over(img, face, A.circle(h, w, cx, cy, face_r))
        A.over(img, (0, 0, 0), A.ring(h, w, cx, cy, face_r - 1.5, face_r + 1.5) * 0.5)
        # pointer: an amber inlay from near the centre to the cap's edge
        x0, y0 = _polar(cx, cy, 0.20 * r, angle)
        x1, y1 = _polar(cx, cy, 0.74 * r, angle)
        A.over(img, (0, 0, 0), A.capsule(h, w, x0, y0, x1, y1, 0.048 * r) * 0.6)
        A.over(img, S.ACCENT, A.capsule(h, w, x0, y0, x1, y1, 0.034 * r))
        # index dot on the flange
        dx, dy = _polar(cx, cy, 0.90 * r, angle)
        A.over(img, S.RING_LIT, A.circle(h, w, dx, dy, 0.03 * r))
        return img


def big_knob_strip(w, h, radius, frames=60):
    knob = BigKnob(w, h, radius)
    return np.concatenate([knob.frame(pointer_angle(f, frames)) for f in range(frames)], axis=0)


# ---------------------------------------------------------------------------
# Small ring knobs, 64 x 64 per frame

SMALL = 64
RING_IN, RING_OUT = 24.2, 29.0


def _small_base():
    s = SMALL
    img = A.blank(s, s)
    c = s / 2.0
    x, y = A.grid(s, s, c, c)
    A.over(img, (0, 0, 0), A.blur(A.circle(s, s, c, c + 1.2, 18.5), 1.2) * 0.7)
    light = np.clip(0.5 - 0.5 * y / 18.0, 0, 1)
    A.over(img, A.mix((18, 19, 21), (70, 72, 77), light) / 255.0, A.circle(s, s, c, c, 18.0))
    A.over(img, (0, 0, 0), A.ring(s, s, c, c, 14.0, 15.2) * 0.5)
    A.over(img, A.mix((30, 31, 34), (58, 60, 64), light) / 255.0, A.circle(s, s, c, c, 14.0))
    # the track, unlit
    A.over(img, S.RING_UNLIT, A.arc_mask(s, s, c, c, RING_IN, RING_OUT, -S.SWEEP, S.SWEEP))
    return img


_SMALL_BASE = None


def small_frame(lit_from, lit_to, pointer):
    global _SMALL_BASE
    if _SMALL_BASE is None:
        _SMALL_BASE = _small_base()
    s = SMALL
    c = s / 2.0
    img = _SMALL_BASE.copy()
    if lit_to > lit_from:
        A.over(img, S.RING_LIT, A.arc_mask(s, s, c, c, RING_IN, RING_OUT, lit_from, lit_to))
    x0, y0 = _polar(c, c, 5.0, pointer)
    x1, y1 = _polar(c, c, 12.0, pointer)
    A.over(img, S.RING_LIT, A.capsule(s, s, x0, y0, x1, y1, 1.5))
    return img


def ring_angle(step, steps):
    return -S.SWEEP + 2.0 * S.SWEEP * step / steps


def knob_strip():
    """Frame f lit from the lower-left end over f of 59 steps."""
    frames = []
    for f in range(60):
        end = ring_angle(f, 59)
        frames.append(small_frame(-S.SWEEP, end, end))
    return np.concatenate(frames, axis=0)


def knob_reverse_strip():
    """Frame 0 fully lit; each frame darkens one more step from the lower left."""
    frames = []
    for f in range(60):
        start = ring_angle(f, 59)
        frames.append(small_frame(start, S.SWEEP, start))
    return np.concatenate(frames, axis=0)


def knob_bidirectional_strip():
    """Frames 0..64 light from the top counter-clockwise j steps of 64; frames
    65..129 are the same pictures mirrored left to right."""
    first = []
    for j in range(65):
        end = -S.SWEEP * j / 64.0
        first.append(small_frame(end, 0.0, end))
    second = [f[:, ::-1, :].copy() for f in first]
    return np.concatenate(first + second, axis=0)
