"""The table's entries that nothing in the plug-in reads, given small and
honest content of our own: a short stereo 96 kHz / 24-bit WAV made with sox
from a generated signal, a ZIP of the artwork's design parameters, and
seventeen model files in the preamp model format whose weights are all zero
(a pass-through through the skip connection)."""
import io
import json
import os
import subprocess
import tempfile
import zipfile

import numpy as np

import artlib as A
import layout as L
import style as S

TAPE_MODELS = [
    "TapeA_96_FLAT", "TapeA_96", "TapeA_96_HI", "TapeA_96_LO", "TapeA_96_PRO",
    "TapeB_96", "TapeB_96_HI", "TapeB_96_LO", "TapeB_96_PRO",
    "TapeC_96", "TapeC_96_HI", "TapeC_96_LO", "TapeC_96_PRO",
    "TapeD_96", "TapeD_96_HI", "TapeD_96_LO", "TapeD_96_PRO",
]

HIDDEN = 40


def pass_through_model():
    """A model of the shipped format (input size 1, 40 LSTM units) whose
    weights and biases are all zero: the network adds nothing and the skip
    connection passes the input through."""
    zeros = lambda n: [0] * n
    return {
        "model_data": {"model": "SimpleRNN", "input_size": 1, "skip": 1, "output_size": 1,
                       "unit_type": "LSTM", "num_layers": 1, "hidden_size": HIDDEN, "bias_fl": True},
        "state_dict": {
            "rec.weight_ih_l0": [[0] for _ in range(4 * HIDDEN)],
            "rec.weight_hh_l0": [zeros(HIDDEN) for _ in range(4 * HIDDEN)],
            "rec.bias_ih_l0": zeros(4 * HIDDEN),
            "rec.bias_hh_l0": zeros(4 * HIDDEN),
            "lin.weight": [zeros(HIDDEN)],
            "lin.bias": [0],
        },
    }


def write_tape_models(out_dir):
    text = json.dumps(pass_through_model(), separators=(",", ":"))
    for name in TAPE_MODELS:
        with open(os.path.join(out_dir, name + ".json"), "w") as f:
            f.write(text)


def write_wav(out_dir):
    """0.1 s of a 1 kHz tone on the left and 1.5 kHz on the right at -18 dBFS,
    with 10 ms fades, made by sox: 2 channels, 96 kHz, 24-bit PCM."""
    path = os.path.join(out_dir, "2TRK_96.wav")
    subprocess.run(["sox", "-n", "-r", "96000", "-b", "24", "-c", "2", "-e", "signed-integer", path,
                    "synth", "0.1", "sine", "1000", "sine", "1500", "gain", "-18", "fade", "t", "0.01", "0.1", "0.01"],
                   check=True)
    # sox may add a LIST chunk with its own comment; keep the file to the
    # plain RIFF/fmt/data layout so it is byte-for-byte reproducible.
    with open(path, "rb") as f:
        data = f.read()
    chunks, pos = [], 12
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], int.from_bytes(data[pos + 4:pos + 8], "little")
        body = data[pos + 8:pos + 8 + size]
        if tag in (b"fmt ", b"data"):
            chunks.append(tag + size.to_bytes(4, "little") + body + (b"\x00" if size % 2 else b""))
        pos += 8 + size + (size % 2)
    payload = b"WAVE" + b"".join(chunks)
    with open(path, "wb") as f:
        f.write(b"RIFF" + len(payload).to_bytes(4, "little") + payload)


def write_pxd(out_dir):
    """The panel's design parameters as a small ZIP document."""
    design = {
        "design_space": [L.DESIGN_W, L.DESIGN_H],
        "controls": {k: list(v) for k, v in L.CONTROLS.items()},
        "colours": {k: [round(c * 255) for c in getattr(S, k)] for k in
                    ("ACCENT", "LAMP_BLUE", "LAMP_RED", "ENGRAVE", "ENGRAVE_DIM", "PANEL_TOP", "PANEL_BODY", "RING_UNLIT", "RING_LIT")},
        "fonts": {"labels": S.FONT_LABEL, "logo": S.FONT_LOGO, "maker": S.FONT_MAKER},
        "knob_sweep_degrees": [-S.SWEEP, S.SWEEP],
    }
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        info = zipfile.ZipInfo("design.json", date_time=(2024, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        z.writestr(info, json.dumps(design, indent=2, sort_keys=True))
        readme = zipfile.ZipInfo("README.txt", date_time=(2024, 1, 1, 0, 0, 0))
        readme.compress_type = zipfile.ZIP_DEFLATED
        z.writestr(readme, "Halvane panel design parameters, written by tools/artwork.\n")
    with open(os.path.join(out_dir, "Halvane.pxd"), "wb") as f:
        f.write(buf.getvalue())


def vu_strip():
    """Unused by the editor: a horizontal LED bar, 38 frames of 128 x 29,
    frame k lighting k of 37 segments."""
    w, h, frames, segments = 128, 29, 38, 37
    seg_w = (w - 8) / segments
    out = []
    for k in range(frames):
        img = A.blank(h, w)
        A.over(img, (16, 16, 18), A.rounded_rect(h, w, 1, 5, w - 1, h - 5, 4))
        for s in range(segments):
            x0 = 4 + s * seg_w
            lit = s < k
            colour = S.LAMP_RED if s >= segments - 5 else S.ACCENT
            colour = colour if lit else tuple(c * 0.22 for c in colour)
            A.over(img, colour, A.rounded_rect(h, w, x0 + 0.6, 9, x0 + seg_w - 0.6, h - 9, 0.8))
        out.append(img)
    return np.concatenate(out, axis=0)
