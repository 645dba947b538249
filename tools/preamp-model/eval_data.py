"""Writes the held-out material for the C++ evaluation tool and the short
clips of the unit test.

work/eval/<variant>/<rate>/clipNNN.f32: raw float32, two interleaved
channels (model-stage input, circuit output in the model's digital units),
one file per held-out clip, without the warm-up (the tool runs its own
zeros first).
work/eval/cal/<rate>/calN.f32: raw float32, one channel, the calibration
program (-18 dBFS RMS at the host times the default drive gain).

tests/data/models/: a short held-out excerpt at 96 kHz, input.wav (mono) and
<variant>.wav (circuit output) per variant, 24-bit.
"""

import os
import sys

import numpy as np

import common
import simulate

REPO = os.path.abspath(os.path.join(common.HERE, "..", ".."))
TEST_DATA = os.path.join(REPO, "tests", "data", "models")
TEST_CLIP_SECONDS = 1.5
TEST_RATE = 96000
# The test clip is cut from this held-out clip where it is loudest, so the
# Overdrive variants saturate in it.
TEST_SOURCE_LABEL = "music"
# Sample value 1.0 of the test files stands for these model-stage levels.
TEST_INPUT_FULL_SCALE = 0.5
TEST_PEAK = 0.05
TEST_OUTPUT_FULL_SCALE = 4.0


def write_float(path, channels):
    """Raw little-endian float32, channels interleaved."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    np.stack(channels, axis=1).astype("<f4").tofile(path)


def write_24bit(path, x, rate, full_scale):
    """24-bit PCM with x / full_scale as the sample value."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    q = np.round(np.asarray(x, dtype=np.float64) / full_scale * 8388607.0)
    q = np.clip(q, -8388608, 8388607).astype(np.int32)
    raw = np.zeros((len(q), 3), dtype=np.uint8)
    raw[:, 0] = q & 0xFF
    raw[:, 1] = (q >> 8) & 0xFF
    raw[:, 2] = (q >> 16) & 0xFF
    data = raw.tobytes()
    header = (b"RIFF" + (36 + len(data)).to_bytes(4, "little") + b"WAVEfmt "
              + (16).to_bytes(4, "little") + (1).to_bytes(2, "little") + (1).to_bytes(2, "little")
              + rate.to_bytes(4, "little") + (rate * 3).to_bytes(4, "little") + (3).to_bytes(2, "little")
              + (24).to_bytes(2, "little") + b"data" + len(data).to_bytes(4, "little"))
    with open(path, "wb") as f:
        f.write(header + data)


def main():
    material = common.load_material()
    for variant in common.VARIANTS:
        for rate in common.RATES:
            names = common.clip_names(material, "held-out", rate)
            pairs = common.load_pairs(variant, "held-out", rate, material)
            for (i, name), (x, y) in zip(names, pairs):
                write_float(os.path.join(common.WORK, "eval", variant, str(rate), name + ".f32"),
                            [x[common.WARMUP:], y[common.WARMUP:]])
    for rate in common.RATES:
        for k, x in enumerate(simulate.calibration_clips(material)):
            write_float(os.path.join(common.WORK, "eval", "cal", str(rate), f"cal{k}.f32"),
                        [simulate.clip_at_rate(x, rate)])

    # Test excerpt: the loudest 1.5 s of the first held-out music clip at
    # host full scale,
    # faded in and simulated on its own from rest, so the test runs it from a
    # cleared model after the usual warm-up zeros.
    names = common.clip_names(material, "held-out", TEST_RATE)
    index, name = next((i, n) for i, n in names if str(material["labels"][i]).startswith(TEST_SOURCE_LABEL))
    x = material["clips"][index].astype(np.float64)
    n = int(TEST_CLIP_SECONDS * TEST_RATE)
    energy = np.convolve(x ** 2, np.ones(n), mode="valid")
    start = int(np.argmax(energy))
    excerpt = x[start:start + n].copy()
    fade = int(0.01 * TEST_RATE)
    excerpt[:fade] *= np.linspace(0, 1, fade)
    # a loud take at the default drive: host peaks at 0 dBFS
    excerpt *= TEST_PEAK / np.max(np.abs(excerpt))
    write_24bit(os.path.join(TEST_DATA, "input.wav"), excerpt, TEST_RATE, TEST_INPUT_FULL_SCALE)
    figures = []
    for variant in common.VARIANTS:
        path = simulate.sim_path(variant, TEST_RATE, "test")
        if not os.path.exists(path):
            simulate.run_job((variant, TEST_RATE, "test", excerpt))
        y = np.load(path).astype(np.float64) * common.output_scale(variant)
        write_24bit(os.path.join(TEST_DATA, variant + ".wav"), y, TEST_RATE, TEST_OUTPUT_FULL_SCALE)
        figures.append((variant, excerpt, y))
    print(f"test clip: {name} ({material['labels'][index]}) from sample {start}, {n} samples")
    print_test_figures(figures)


def print_test_figures(figures):
    """ESR of the exported models on the test clip (PyTorch; the runtime
    agrees to within its fast activations), for the unit test's table."""
    for variant, x, y in figures:
        net = common.plain_network(common.read_model_file(os.path.join(REPO, "resources", variant + ".json")))
        xq = np.round(x / TEST_INPUT_FULL_SCALE * 8388607.0) / 8388607.0 * TEST_INPUT_FULL_SCALE
        yq = np.round(y / TEST_OUTPUT_FULL_SCALE * 8388607.0) / 8388607.0 * TEST_OUTPUT_FULL_SCALE
        out = common.run_net(net, np.concatenate([np.zeros(common.WARMUP), xq]))[common.WARMUP:]
        print(f"{variant}: test clip ESR {common.esr(yq, out, False):.6f}, "
              f"pre-emphasised {common.esr(yq, out, True):.6f}")


if __name__ == "__main__":
    sys.exit(main())
