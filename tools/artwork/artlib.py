"""Small raster toolkit for the artwork: anti-aliased shapes as coverage
masks, straight-alpha compositing, blur and text, all on float32 numpy arrays.

Everything here is deterministic: no unseeded random numbers, no time, no
system fonts. Coverage masks are 0..1 arrays of shape (h, w); images are (h, w, 4)
straight-alpha RGBA in 0..1.
"""
import math
import os
import zlib

import numpy as np
from PIL import Image, ImageDraw, ImageFont

RESOURCE_DIR = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", "..", "resources"))


def grid(h, w, cx=0.0, cy=0.0):
    """Pixel-centre coordinates relative to (cx, cy)."""
    ys, xs = np.mgrid[0:h, 0:w].astype(np.float32)
    return xs + 0.5 - cx, ys + 0.5 - cy


def aa(signed_distance, softness=1.0):
    """Coverage from a signed distance (negative inside), one pixel of ramp."""
    return np.clip(0.5 - signed_distance / softness, 0.0, 1.0).astype(np.float32)


def circle(h, w, cx, cy, r, softness=1.0):
    x, y = grid(h, w, cx, cy)
    return aa(np.hypot(x, y) - r, softness)


def ring(h, w, cx, cy, r_inner, r_outer, softness=1.0):
    x, y = grid(h, w, cx, cy)
    d = np.hypot(x, y)
    return np.minimum(aa(d - r_outer, softness), aa(r_inner - d, softness))


def rounded_rect(h, w, x0, y0, x1, y1, radius, softness=1.0):
    x, y = grid(h, w)
    cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
    hx, hy = (x1 - x0) / 2.0 - radius, (y1 - y0) / 2.0 - radius
    qx = np.abs(x - cx) - hx
    qy = np.abs(y - cy) - hy
    outside = np.hypot(np.maximum(qx, 0), np.maximum(qy, 0))
    inside = np.minimum(np.maximum(qx, qy), 0)
    return aa(outside + inside - radius, softness)


def capsule(h, w, x0, y0, x1, y1, r0, r1=None, softness=1.0):
    """A stroke from (x0, y0) to (x1, y1) with round ends, radius r0 tapering to r1."""
    if r1 is None:
        r1 = r0
    x, y = grid(h, w)
    px, py = x - x0, y - y0
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy
    t = np.clip((px * dx + py * dy) / length2, 0.0, 1.0)
    d = np.hypot(px - t * dx, py - t * dy)
    return aa(d - (r0 + (r1 - r0) * t), softness)


def polygon(h, w, points, supersample=4):
    """Anti-aliased filled polygon through PIL at a higher resolution."""
    big = Image.new("L", (w * supersample, h * supersample), 0)
    ImageDraw.Draw(big).polygon([(px * supersample, py * supersample) for px, py in points], fill=255)
    small = big.resize((w, h), Image.BOX)
    return np.asarray(small, dtype=np.float32) / 255.0


def angle_from_top(h, w, cx, cy):
    """Clockwise angle in degrees from straight up, in -180..180."""
    x, y = grid(h, w, cx, cy)
    return np.degrees(np.arctan2(x, -y))


def arc_mask(h, w, cx, cy, r_inner, r_outer, a0, a1, softness=1.0):
    """Ring segment from angle a0 to a1 (degrees clockwise from the top, a0 < a1),
    with flat, anti-aliased ends."""
    if a1 <= a0:
        return np.zeros((h, w), np.float32)
    x, y = grid(h, w, cx, cy)
    base = ring(h, w, cx, cy, r_inner, r_outer, softness)
    mid = math.radians((a0 + a1) / 2.0)
    half = math.radians((a1 - a0) / 2.0)
    # Rotate so the segment's middle points up; then the distance to each end
    # ray is measured perpendicular to it.
    c, s = math.cos(mid), math.sin(mid)
    u = x * c + y * s          # along the clockwise tangent at the middle
    v = x * s - y * c          # radial component at the middle
    ang = np.arctan2(u, v)     # angle from the segment middle
    radius = np.hypot(x, y)
    inside = np.abs(ang) <= half
    # distance in pixels from the nearer end ray
    over = np.maximum(np.abs(ang) - half, 0.0)
    dist_out = np.where(inside, -(half - np.abs(ang)) * radius, np.sin(np.minimum(over, math.pi / 2)) * radius)
    return np.minimum(base, aa(dist_out, softness))


def blur(mask, radius):
    """Approximate Gaussian blur: three box passes along each axis."""
    if radius <= 0:
        return mask.copy()
    out = mask.astype(np.float32)
    k = max(1, int(round(radius)))
    for axis in (0, 1):
        for _ in range(3):
            pad = [(0, 0), (0, 0)]
            pad[axis] = (k + 1, k)
            padded = np.pad(out, pad, mode="edge")
            c = np.cumsum(padded, axis=axis, dtype=np.float64)
            if axis == 0:
                out = ((c[2 * k + 1:, :] - c[:-2 * k - 1, :]) / (2 * k + 1)).astype(np.float32)
            else:
                out = ((c[:, 2 * k + 1:] - c[:, :-2 * k - 1]) / (2 * k + 1)).astype(np.float32)
    return out


def shift(mask, dx, dy):
    """Integer shift with zero fill."""
    out = np.zeros_like(mask)
    h, w = mask.shape[:2]
    ys0, ys1 = max(0, dy), min(h, h + dy)
    xs0, xs1 = max(0, dx), min(w, w + dx)
    out[ys0:ys1, xs0:xs1] = mask[ys0 - dy:ys1 - dy, xs0 - dx:xs1 - dx]
    return out


def blank(h, w):
    return np.zeros((h, w, 4), np.float32)


def over(dst, rgb, alpha):
    """Paint colour rgb (a triple or an (h, w, 3) array) with coverage alpha
    over the straight-alpha image dst, in place."""
    alpha = np.clip(alpha, 0.0, 1.0)[..., None]
    rgb = np.asarray(rgb, np.float32)
    if rgb.ndim == 1:
        rgb = rgb.reshape(1, 1, 3)
    if rgb.max() > 1.0:
        rgb = rgb / 255.0
    da = dst[..., 3:4]
    out_a = alpha + da * (1.0 - alpha)
    safe = np.where(out_a > 0, out_a, 1.0)
    dst[..., :3] = (rgb * alpha + dst[..., :3] * da * (1.0 - alpha)) / safe
    dst[..., 3:4] = out_a
    return dst


def paint(dst_rgb, rgb, alpha):
    """Paint onto an opaque RGB float image in place."""
    alpha = np.clip(alpha, 0.0, 1.0)[..., None]
    rgb = np.asarray(rgb, np.float32)
    if rgb.ndim == 1:
        rgb = rgb.reshape(1, 1, 3)
    if rgb.max() > 1.0:
        rgb = rgb / 255.0
    dst_rgb[...] = dst_rgb * (1.0 - alpha) + rgb * alpha
    return dst_rgb


def mix(a, b, t):
    a = np.asarray(a, np.float32)
    b = np.asarray(b, np.float32)
    t = np.asarray(t, np.float32)
    if t.ndim >= 1:
        t = t[..., None]
    return a + (b - a) * t


def hex_rgb(value):
    value = value.lstrip("#")
    return tuple(int(value[i:i + 2], 16) / 255.0 for i in (0, 2, 4))


# ---------------------------------------------------------------------------
# Text

_font_cache = {}


def font(file_name, size):
    key = (file_name, size)
    if key not in _font_cache:
        _font_cache[key] = ImageFont.truetype(os.path.join(RESOURCE_DIR, file_name), size)
    return _font_cache[key]


def text_mask(text, face, tracking=0.0):
    """Render text into a tight coverage mask. Returns (mask, baseline offset)
    where the offset is the distance from the mask's top to the baseline."""
    ascent, descent = face.getmetrics()
    widths = []
    total = 0.0
    for i, ch in enumerate(text):
        adv = face.getlength(ch)
        if i + 1 < len(text):
            # keep the font's kerning between each pair
            adv = face.getlength(text[i:i + 2]) - face.getlength(text[i + 1])
        widths.append(adv)
        total += adv + (tracking if i + 1 < len(text) else 0.0)
    pad = 8
    img = Image.new("L", (int(math.ceil(total)) + 2 * pad, ascent + descent + 2 * pad), 0)
    draw = ImageDraw.Draw(img)
    x = float(pad)
    for ch, adv in zip(text, widths):
        draw.text((x, pad), ch, font=face, fill=255)
        x += adv + tracking
    arr = np.asarray(img, np.float32) / 255.0
    cols = np.where(arr.max(axis=0) > 0)[0]
    if cols.size == 0:
        return arr, ascent + pad
    arr = arr[:, cols[0]:cols[-1] + 1]
    return arr, ascent + pad


def place(mask, h, w, x, y):
    """Put a small mask into a (h, w) canvas with its top-left at (x, y)."""
    out = np.zeros((h, w), np.float32)
    mh, mw = mask.shape
    x, y = int(round(x)), int(round(y))
    x0, y0 = max(0, x), max(0, y)
    x1, y1 = min(w, x + mw), min(h, y + mh)
    if x1 > x0 and y1 > y0:
        out[y0:y1, x0:x1] = mask[y0 - y:y1 - y, x0 - x:x1 - x]
    return out


def text_at(h, w, text, face, x, baseline, align="center", tracking=0.0):
    """Coverage mask of text on a (h, w) canvas; x is the left, centre or right
    edge of the ink depending on align, baseline is the text baseline."""
    m, base = text_mask(text, face, tracking)
    if align == "center":
        left = x - m.shape[1] / 2.0
    elif align == "right":
        left = x - m.shape[1]
    else:
        left = x
    return place(m, h, w, left, baseline - base)


# ---------------------------------------------------------------------------
# Output

def to_uint8(arr):
    return np.clip(np.round(arr * 255.0), 0, 255).astype(np.uint8)


def save_rgba(arr, path):
    img = Image.fromarray(to_uint8(arr), "RGBA")
    img.save(path, optimize=True, compress_level=9)


def save_rgb(arr, path):
    img = Image.fromarray(to_uint8(arr), "RGB")
    img.save(path, optimize=True, compress_level=9)


def save_palette(arr, path, colours=256, bits=None):
    """Quantise a straight-alpha RGBA image to a palette with transparency.
    Identical RGBA pixels always get the same index, so frames that are equal
    (or mirror images) before quantising stay so afterwards."""
    rgba = to_uint8(arr)
    clear = rgba[..., 3] == 0
    # Index 0 is reserved for fully transparent pixels: the quantiser alone
    # would merge them with faint edge pixels and leave them alpha 1. They
    # take an existing colour while the rest is quantised, so they form no
    # cluster of their own, and are then put back on index 0.
    visible = rgba[~clear]
    if visible.size:
        rgba[clear] = visible[0]
    quantised = Image.fromarray(rgba, "RGBA").quantize(colors=colours - 1, method=Image.Quantize.FASTOCTREE,
                                                       dither=Image.Dither.NONE)
    palette = np.array(quantised.getpalette(rawmode="RGBA"), np.uint8).reshape(-1, 4)[:colours - 1]
    index = np.asarray(quantised, np.uint8) + 1
    index[clear] = 0
    palette = np.concatenate([np.zeros((1, 4), np.uint8), palette], axis=0)
    img = Image.fromarray(index, "P")
    img.putpalette(palette[:, :3].tobytes(), rawmode="RGB")
    img.info["transparency"] = palette[:, 3].tobytes()
    params = dict(optimize=False, compress_level=9, transparency=palette[:, 3].tobytes())
    if bits:
        params["bits"] = bits
    img.save(path, **params)


def png_crc_ok(path):
    with open(path, "rb") as f:
        data = f.read()
    pos = 8
    while pos < len(data):
        length = int.from_bytes(data[pos:pos + 4], "big")
        chunk = data[pos + 4:pos + 8 + length]
        crc = int.from_bytes(data[pos + 8 + length:pos + 12 + length], "big")
        if zlib.crc32(chunk) != crc:
            return False
        pos += 12 + length
    return True
