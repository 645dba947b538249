"""The LED meter strip: 141 frames of 4 x 140, a red bar rising from the
bottom. Frames 0 and 1 are dark; frame k (2..138) lights rows 140-k..138;
frames 139 and 140 light rows 0..138. Row 139 is never lit.

The bar is built of 3-row LEDs separated by one softer, partly transparent
row, so the stretched bar reads as segments without any row going dark."""
import numpy as np

import artlib as A

FRAMES, W, H = 141, 4, 140
LAST_LIT_ROW = 138


def lit_rows(frame):
    """First and last lit row of a frame, or None when the frame is dark."""
    if frame < 2:
        return None
    first = 0 if frame >= 139 else H - frame
    return first, LAST_LIT_ROW


def _bar():
    """The fully lit bar, rows 0..138, row 139 transparent."""
    bar = A.blank(H, W)
    for row in range(LAST_LIT_ROW + 1):
        height = (LAST_LIT_ROW - row) / float(LAST_LIT_ROW)      # 0 at the bottom
        deep, bright = np.array((150, 18, 14)), np.array((255, 66, 44))
        colour = (deep + (bright - deep) * height ** 0.8) / 255.0
        gap = (LAST_LIT_ROW - row) % 4 == 3
        alpha = 0.38 if gap else 1.0
        for col in range(W):
            edge = col in (0, W - 1)
            shade = 0.78 if edge else 1.0
            bar[row, col, :3] = colour * shade
            bar[row, col, 3] = alpha
    return bar


def meter_strip():
    bar = _bar()
    frames = []
    for f in range(FRAMES):
        frame = A.blank(H, W)
        rows = lit_rows(f)
        if rows:
            frame[rows[0]:rows[1] + 1] = bar[rows[0]:rows[1] + 1]
        frames.append(frame)
    return np.concatenate(frames, axis=0)
