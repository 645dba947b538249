"""The 3840 x 1600 panel behind every control.

A black anodised header band over a graphite body, both brushed along the
rows. The brushing is an integer offset per row plus one per column, so the
PNG row filters predict the bare metal exactly and only the drawn parts cost
bytes. Every control gets a seat (well, scale or plate) at its design bounds
and a label where no control covers it."""
import math

import numpy as np

import artlib as A
import layout as L
import style as S

W, H = L.DESIGN_W, L.DESIGN_H
HEADER_BOTTOM = 420


class Panel:
    def __init__(self):
        self.rgb = self._metal()

    # -- drawing primitives on the full canvas, restricted to a box for speed
    def _box(self, x0, y0, x1, y1):
        x0, y0 = max(0, int(math.floor(x0))), max(0, int(math.floor(y0)))
        x1, y1 = min(W, int(math.ceil(x1))), min(H, int(math.ceil(y1)))
        return x0, y0, x1, y1

    def fill(self, box, colour, coverage_fn, alpha=1.0):
        """coverage_fn(h, w, ox, oy) gives a mask for the sub-box whose
        top-left is (ox, oy) in design units."""
        x0, y0, x1, y1 = self._box(*box)
        mask = coverage_fn(y1 - y0, x1 - x0, x0, y0)
        colour = np.asarray(colour, np.float32)
        if colour.ndim == 3:
            colour = colour[y0:y1, x0:x1]
        A.paint(self.rgb[y0:y1, x0:x1], colour, mask * alpha)

    def circle(self, cx, cy, r, colour, alpha=1.0, blur=0.0, soft=1.0):
        m = r + 3 * blur + 2
        self.fill((cx - m, cy - m, cx + m, cy + m), colour,
                  lambda h, w, ox, oy: A.blur(A.circle(h, w, cx - ox, cy - oy, r, soft), blur) if blur else A.circle(h, w, cx - ox, cy - oy, r, soft),
                  alpha)

    def ring(self, cx, cy, r0, r1, colour, alpha=1.0, weight=None):
        m = r1 + 2
        def cov(h, w, ox, oy):
            mask = A.ring(h, w, cx - ox, cy - oy, r0, r1)
            if weight is not None:
                x, y = A.grid(h, w, cx - ox, cy - oy)
                mask = mask * weight(x, y)
            return mask
        self.fill((cx - m, cy - m, cx + m, cy + m), colour, cov, alpha)

    def rrect(self, x0, y0, x1, y1, radius, colour, alpha=1.0, blur=0.0):
        m = 3 * blur + 2
        self.fill((x0 - m, y0 - m, x1 + m, y1 + m), colour,
                  lambda h, w, ox, oy: (A.blur(A.rounded_rect(h, w, x0 - ox, y0 - oy, x1 - ox, y1 - oy, radius), blur)
                                        if blur else A.rounded_rect(h, w, x0 - ox, y0 - oy, x1 - ox, y1 - oy, radius)),
                  alpha)

    def line(self, xa, ya, xb, yb, width, colour, alpha=1.0):
        m = width + 2
        self.fill((min(xa, xb) - m, min(ya, yb) - m, max(xa, xb) + m, max(ya, yb) + m), colour,
                  lambda h, w, ox, oy: A.capsule(h, w, xa - ox, ya - oy, xb - ox, yb - oy, width / 2.0), alpha)

    def text(self, text, x, baseline, size, colour=S.ENGRAVE, face=S.FONT_LABEL, align="center", tracking=0.0, shadow=True):
        m, base = A.text_mask(text, A.font(face, size), tracking)
        mh, mw = m.shape
        left = {"center": x - mw / 2.0, "right": x - mw, "left": x}[align]
        top = baseline - base
        box = (left - 6, top - 6, left + mw + 6, top + mh + 6)
        if shadow:
            self.fill(box, (0, 0, 0), lambda h, w, ox, oy: A.blur(A.place(m, h, w, left - ox, top - oy + 2), 1.5), 0.75)
        self.fill(box, colour, lambda h, w, ox, oy: A.place(m, h, w, left - ox, top - oy))
        return mw

    # -- the bare metal
    def _metal(self):
        rows = np.arange(H)
        cols = np.arange(W)
        # row brushing: a fixed pseudo-random walk of one or two levels
        seed = np.random.default_rng(20240611)
        streak = np.round(seed.normal(0.0, 0.8, H)).astype(np.int32)
        streak = np.clip(streak, -2, 2)
        base = np.where(rows < HEADER_BOTTOM, 30, 46).astype(np.int32)
        # light from above: the body darkens a little towards the bottom
        fall = np.where(rows < HEADER_BOTTOM, -(rows // 140), -((rows - HEADER_BOTTOM) // 118)).astype(np.int32)
        row_level = base + fall + streak
        # a faint falloff to both side edges
        col_level = np.where(np.minimum(cols, W - 1 - cols) < 240, -((240 - np.minimum(cols, W - 1 - cols)) // 80), 0)
        level = row_level[:, None] + col_level[None, :]
        tint = np.array([0, 1, 4], np.int32)       # slightly blue-black
        rgb = (level[..., None] + tint[None, None, :]).astype(np.float32) / 255.0
        return rgb

    # -- parts of the design
    def header_edge(self):
        self.fill((0, HEADER_BOTTOM - 3, W, HEADER_BOTTOM + 8), (0, 0, 0),
                  lambda h, w, ox, oy: np.clip(1.0 - np.abs(np.arange(h, dtype=np.float32)[:, None] + oy - HEADER_BOTTOM + 1) / 3.0, 0, 1) * np.ones((1, w), np.float32),
                  0.8)
        self.fill((0, HEADER_BOTTOM + 1, W, HEADER_BOTTOM + 3), (96, 98, 104),
                  lambda h, w, ox, oy: np.ones((h, w), np.float32), 0.55)

    def screws(self):
        # The bottom-right one sits clear of the resize corner the window draws
        # over that corner: 18 pixels, up to 108 design units at the smallest size.
        for sx, sy in ((46, 46), (W - 46, 46), (46, H - 46), (W - 160, H - 46)):
            self.circle(sx, sy + 3, 24, (0, 0, 0), 0.6, blur=3)
            self.circle(sx, sy, 22, (92, 94, 99))
            self.ring(sx, sy, 18, 22, (150, 152, 158), 0.7, weight=lambda x, y: np.clip(-y / 22.0, 0, 1))
            self.circle(sx, sy, 17, (58, 60, 64))
            for angle in (35, 125):
                a = math.radians(angle)
                dx, dy = 13 * math.cos(a), 13 * math.sin(a)
                self.line(sx - dx, sy - dy, sx + dx, sy + dy, 5, (20, 21, 23))

    def logo(self):
        self.text("Halvane", 96, 214, 176, S.ENGRAVE, face=S.FONT_LOGO, align="left", tracking=10)
        self.rrect(100, 262, 180, 270, 4, S.ACCENT)
        self.text("Ardwyn", 204, 300, 62, S.ENGRAVE_DIM, face=S.FONT_MAKER, align="left", tracking=22)

    def preset_area(self):
        # The window spans exactly the preset box, so all of it takes clicks.
        bx, by, bw, bh = L.CONTROLS["presetBox"]
        x0, y0, x1, y1 = bx, 22, bx + bw, 238
        self.rrect(x0, y0 + 6, x1, y1 + 6, 26, (0, 0, 0), 0.5, blur=6)
        self.rrect(x0 - 3, y0 - 3, x1 + 3, y1 + 3, 29, (70, 72, 78))
        self.rrect(x0, y0, x1, y1, 26, (11, 12, 14))
        # inner shadow along the top of the window
        self.fill((x0, y0, x1, y0 + 40), (0, 0, 0),
                  lambda h, w, ox, oy: A.rounded_rect(h, w, x0 - ox, y0 - oy, x1 - ox, y1 - oy, 26)
                  * np.clip(1.0 - (np.arange(h, dtype=np.float32)[:, None] + oy - y0) / 36.0, 0, 1), 0.8)
        self.line(x0 + 40, y1 - 30, x1 - 40, y1 - 30, 2, S.ACCENT, 0.35)
        # The box draws its own arrow only a few pixels big at the usual sizes:
        # an engraved chevron around it shows where the list opens.
        ax, ay = x1 - 20, by + bh / 2.0
        self.line(ax - 14, ay - 7, ax, ay + 7, 6, S.ENGRAVE)
        self.line(ax, ay + 7, ax + 14, ay - 7, 6, S.ENGRAVE)
        self.text("Preset", (x0 + x1) / 2.0, 330, S.LABEL_SIZE)
        # recessed bar for the four preset buttons
        bx0, by0, bx1, by1 = 1990, 62, 2500, 208
        self.rrect(bx0, by0 + 4, bx1, by1 + 4, 36, (0, 0, 0), 0.4, blur=4)
        self.rrect(bx0, by0, bx1, by1, 36, (20, 21, 24))
        self.line(2208, by0 + 24, 2208, by1 - 24, 3, (52, 54, 58))

    def small_knob(self, name, bidirectional=False):
        cx, cy = L.centre(name)
        self.circle(cx, cy + 6, 80, (0, 0, 0), 0.5, blur=6)
        self.circle(cx, cy, 78, (18, 19, 21))
        self.ring(cx, cy, 74, 78, (84, 86, 92), 0.8, weight=lambda x, y: np.clip(y / 78.0, 0, 1))
        ends = (-S.SWEEP, 0.0, S.SWEEP) if bidirectional else (-S.SWEEP, S.SWEEP)
        for angle in ends:
            a = math.radians(angle)
            self.line(cx + 84 * math.sin(a), cy - 84 * math.cos(a), cx + 96 * math.sin(a), cy - 96 * math.cos(a), 5, S.ENGRAVE_DIM)

    def label_lines(self, cx, lines, first_baseline, size=60, step=58):
        for i, line in enumerate(lines):
            self.text(line, cx, first_baseline + i * step, size)

    def big_knob(self, name, radius, majors, labels, numeral_size, numeral_radius):
        cx, cy = L.centre(name)
        self.circle(cx, cy + 14, radius + 6, (0, 0, 0), 0.7, blur=14)
        self.ring(cx, cy, radius - 2, radius + 9, (14, 15, 17))
        self.ring(cx, cy, radius + 7, radius + 10, (96, 98, 104), 0.7, weight=lambda x, y: np.clip(y / radius, 0, 1))
        inner, outer_major, outer_minor = radius + 22, radius + 0.28 * radius, radius + 0.19 * radius
        steps = len(majors) - 1
        for i in range(steps * 2 + 1):
            angle = -S.SWEEP + 2 * S.SWEEP * i / (steps * 2)
            a = math.radians(angle)
            outer, width, colour = (outer_major, 7, S.ENGRAVE) if i % 2 == 0 else (outer_minor, 4, S.ENGRAVE_DIM)
            self.line(cx + inner * math.sin(a), cy - inner * math.cos(a), cx + outer * math.sin(a), cy - outer * math.cos(a), width, colour)
        for i, text in enumerate(majors):
            if text not in labels:
                continue
            a = math.radians(-S.SWEEP + 2 * S.SWEEP * i / steps)
            tx, ty = cx + numeral_radius * math.sin(a), cy - numeral_radius * math.cos(a)
            self.text(text, tx, ty + numeral_size * 0.36, numeral_size, S.ENGRAVE_DIM)

    def switch_bay(self):
        x0, y0, x1, y1 = 884, 440, 2338, 870
        self.rrect(x0, y0, x1, y1, 30, (0, 0, 0), 0.18)
        self.rrect(x0, y0, x1, y1, 30, (0, 0, 0), 0.0)
        for name, label in (("AGButton", "AutoGain"), ("OVDButton", "Overdrive"), ("PhaseButton", "Phase"), ("ZButton", "Impedance")):
            x, y, w, h = L.CONTROLS[name]
            self.rrect(x + 6, y + 12, x + w - 6, y + h + 4, 26, (0, 0, 0), 0.55, blur=8)
            self.text(label, x + w / 2.0, 836, S.LABEL_SIZE)

    def power(self):
        x, y, w, h = L.CONTROLS["powerButton"]
        self.rrect(x + 6, y + 12, x + w - 6, y + h + 4, 26, (0, 0, 0), 0.55, blur=8)
        self.text("Power", x + w / 2.0, 1516, S.LABEL_SIZE)

    def grille(self, x0, y0, x1, y1, pitch=34, hole=11):
        """Perforated grille: round holes on a hexagonal pitch, each with a
        dark bore and a light lower lip."""
        rows = int((y1 - y0) // (pitch * 0.866))
        for row in range(rows + 1):
            y = y0 + row * pitch * 0.866
            offset = pitch / 2.0 if row % 2 else 0.0
            x = x0 + offset
            while x <= x1:
                self.circle(x, y + 1.5, hole, (104, 106, 112), 0.55)
                self.circle(x, y, hole, (7, 7, 9))
                x += pitch

    def nameplate(self):
        """The plate under the switches: what the unit is, in words."""
        x0, y0, x1, y1 = 952, 1040, 1606, 1420
        self.rrect(x0, y0 + 5, x1, y1 + 5, 22, (0, 0, 0), 0.45, blur=5)
        self.rrect(x0 - 2, y0 - 2, x1 + 2, y1 + 2, 24, (88, 90, 96))
        self.rrect(x0, y0, x1, y1, 22, (24, 25, 28))
        cx = (x0 + x1) / 2.0
        self.text("Halvane", cx, y0 + 150, 104, S.ENGRAVE, face=S.FONT_LOGO, tracking=6)
        self.rrect(cx - 60, y0 + 190, cx + 60, y0 + 197, 3.5, S.ACCENT)
        self.text("Neural Microphone Preamplifier", cx, y0 + 275, 54, S.ENGRAVE_DIM)
        self.text("Ardwyn", cx, y0 + 338, 46, S.ENGRAVE_DIM, face=S.FONT_MAKER, tracking=14)
        for sx in (x0 + 26, x1 - 26):
            for sy in (y0 + 26, y1 - 26):
                self.circle(sx, sy, 8, (70, 72, 78))
                self.line(sx - 5, sy, sx + 5, sy, 3, (18, 19, 21))

    def meters(self):
        x0, y0, x1, y1 = 3386, 701, 3511, 1283
        self.rrect(x0, y0 + 4, x1, y1 + 4, 16, (0, 0, 0), 0.5, blur=5)
        self.rrect(x0 - 3, y0 - 3, x1 + 3, y1 + 3, 19, (70, 72, 78))
        self.rrect(x0, y0, x1, y1, 16, (9, 9, 11))
        for name in ("leftMeter", "rightMeter"):
            x, y, w, h = L.CONTROLS[name]
            self.rrect(x, y, x + w, y + h, 3, (30, 12, 12))
        for i in range(11):
            ty = 717 + 3 + i * (550 - 6) / 10.0
            long = i % 5 == 0
            self.line(3358 if long else 3366, ty, 3378, ty, 4, S.ENGRAVE_DIM)
            self.line(3519, ty, 3539 if long else 3531, ty, 4, S.ENGRAVE_DIM)
        self.text("Level", 3448.5, 652, S.TITLE_SIZE)
        self.text("L", 3422, 1352, 54, S.ENGRAVE_DIM)
        self.text("R", 3475, 1352, 54, S.ENGRAVE_DIM)

    def ultra(self):
        cx, cy = L.centre("ultraButton")
        self.circle(cx, cy + 4, 58, (0, 0, 0), 0.55, blur=5)
        self.circle(cx, cy, 57, (16, 17, 19))
        self.ring(cx, cy, 54, 57, (84, 86, 92), 0.8, weight=lambda x, y: np.clip(y / 57.0, 0, 1))
        self.text("Ultra Mode", cx, 1570, 66)

    def section_rules(self):
        # thin engraved rules that group the header and body sections
        for x in (995, 2548, 3010):
            self.line(x, 48, x, HEADER_BOTTOM - 48, 3, (0, 0, 0), 0.6)
            self.line(x + 3, 48, x + 3, HEADER_BOTTOM - 48, 2, (70, 72, 78), 0.6)
        for x in (870, 2370):
            self.line(x, HEADER_BOTTOM + 50, x, H - 60, 3, (0, 0, 0), 0.5)
            self.line(x + 3, HEADER_BOTTOM + 50, x + 3, H - 60, 2, (84, 86, 92), 0.5)

    def render(self):
        self.header_edge()
        self.section_rules()
        self.screws()
        self.logo()
        self.preset_area()
        for name in ("hpSlider", "lpSlider", "drymixSlider"):
            self.small_knob(name)
        for name in ("intrimSlider", "outtrimSlider"):
            self.small_knob(name, bidirectional=True)
        for name, lines in (("hpSlider", ["High Pass", "Filter"]), ("lpSlider", ["Low Pass", "Filter"]),
                            ("intrimSlider", ["Input", "Adj"]), ("outtrimSlider", ["Output", "Adj"]),
                            ("drymixSlider", ["Dry", "Mix"])):
            self.label_lines(L.centre(name)[0], lines, 300, S.SMALL_LABEL_SIZE, 60)
        self.switch_bay()
        self.power()
        self.grille(118, 540, 792, 1010)
        self.nameplate()
        self.big_knob("driveSlider", S.KNOB1_RADIUS, [str(i) for i in range(11)], [str(i) for i in range(11)], 48, 282)
        self.text("Bias", L.centre("driveSlider")[0], 652, S.TITLE_SIZE)
        self.big_knob("outPSlider", S.KNOB2_RADIUS, ["-12", "-9", "-6", "-3", "0", "+3", "+6", "+9", "+12"],
                      ["-12", "-6", "0", "+6", "+12"], 42, 200)
        self.text("Output", L.centre("outPSlider")[0], 1040, S.TITLE_SIZE)
        self.meters()
        self.ultra()
        return self.rgb
