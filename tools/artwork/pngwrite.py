"""A PNG writer for the large 8-bit RGB and RGBA images that tries several
row-filter strategies per band of rows and keeps the one that deflates
smallest. The film strips are stacks of independent frames, so choosing per
frame band finds what suits each frame (flat frames like no filter, shaded
ones like Paeth). Output is a plain non-interlaced PNG."""
import struct
import zlib

import numpy as np

_STRATEGIES = ("none", "sub", "up", "average", "paeth", "adaptive")
_TRIED = ("none", "up", "paeth", "adaptive")


def _filtered(rows, prev, bpp):
    """All five filter results for a block of rows (int16 arrays)."""
    left = np.zeros_like(rows)
    left[:, bpp:] = rows[:, :-bpp]
    upleft = np.zeros_like(prev)
    upleft[:, bpp:] = prev[:, :-bpp]
    p = left + prev - upleft
    pa, pb, pc = np.abs(p - left), np.abs(p - prev), np.abs(p - upleft)
    paeth = np.where((pa <= pb) & (pa <= pc), left, np.where(pb <= pc, prev, upleft))
    out = [rows, rows - left, rows - prev, rows - (left + prev) // 2, rows - paeth]
    return [np.mod(o, 256).astype(np.uint8) for o in out]


def _band_bytes(rows, prev, bpp, strategy):
    filtered = _filtered(rows, prev, bpp)
    if strategy == "adaptive":
        signed = [np.minimum(f.astype(np.int32), 256 - f.astype(np.int32)).sum(axis=1) for f in filtered]
        choice = np.argmin(np.stack(signed, axis=1), axis=1)
    else:
        choice = np.full(rows.shape[0], _STRATEGIES.index(strategy))
    stacked = np.stack(filtered, axis=0)
    picked = stacked[choice, np.arange(rows.shape[0])]
    return np.concatenate([choice.astype(np.uint8)[:, None], picked], axis=1).tobytes()


def _deflate(data):
    c = zlib.compressobj(9, zlib.DEFLATED, 15, 9)
    return c.compress(data) + c.flush()


def encode(pixels, band_rows):
    """pixels: (h, w, 3 or 4) uint8. Returns the PNG file as bytes."""
    h, w, channels = pixels.shape
    colour_type = {3: 2, 4: 6}[channels]
    flat = pixels.reshape(h, w * channels).astype(np.int16)
    raw = bytearray()
    for top in range(0, h, band_rows):
        rows = flat[top:top + band_rows]
        prev = np.zeros_like(rows)
        prev[1:] = rows[:-1]
        if top > 0:
            prev[0] = flat[top - 1]
        candidates = [_band_bytes(rows, prev, channels, s) for s in _TRIED]
        raw += min(candidates, key=lambda b: len(_deflate(b)))
    def chunk(tag, body):
        return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body))
    ihdr = struct.pack(">IIBBBBB", w, h, 8, colour_type, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", _deflate(bytes(raw))) + chunk(b"IEND", b"")


def write(pixels, path, band_rows):
    with open(path, "wb") as f:
        f.write(encode(pixels, band_rows))
