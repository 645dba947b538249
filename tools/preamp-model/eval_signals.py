"""Test signals for the harmonic, intermodulation, response and settling
measures of halvane_model_eval, and their circuit runs.

Every signal is a sum of sines under an envelope, defined in seconds and
hertz only, so the evaluation tool builds the same input at any model-stage
rate from tests/data/models/circuit/signals.json. The circuit is run once,
at 96 kHz (its response does not depend on the rate the output is sampled
at), and only the analysis window of each run is kept: every window lasts a
whole number of periods of every frequency analysed, at every rate.

Writes tests/data/models/circuit/signals.json and <variant>.wav (32-bit
float, 96 kHz, the windows one after another, in the model's output units).

With --figures, instead prints the shipped models' figures on the unit
test's signals, computed in float64 with exact activations (the runtime's
fast activations move them by hundredths of a decibel), for the test's
table.

Usage: eval_signals.py [--procs N] [--figures]
"""

import argparse
import functools
import json
import os
import sys
from multiprocessing import Pool

import numpy as np

import common
import spice
import torch

REPO = common.REPO
OUT = os.path.join(REPO, "tests", "data", "models", "circuit")
RATE = 96000
# ngspice's input: sampled analytically at four times the output rate, as
# simulate.py feeds the clips.
SPICE_RATE = 4 * RATE
# Host peak level to the model stage's input at the default drive.
DRIVE = 0.05

HARMONIC_FREQS = [100, 1000, 5000]
HARMONIC_LEVELS = [-40, -20, -3]
# Analysis windows: 20 Hz bins (harmonics, twin tone), 5 Hz (response).
SHORT_WINDOW = 0.05
RESPONSE_WINDOW = 0.2
RESPONSE_FREQS = [20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 15000, 19000, 20000]
RESPONSE_PEAK_DB = -28
# A loud sine cut dead at these points of its cycle (degrees), and one faded.
CUT_FREQS = {100: [45, 135, 225, 315], 1000: [0, 90, 180, 270]}
CUT_LEVEL = -3
LOUD_SECONDS = 0.2
# The rest is judged from SETTLE_AFTER to SETTLE_AFTER + SETTLE_WINDOW after
# the signal stops.
SETTLE_AFTER = 0.25
SETTLE_WINDOW = 0.02


def amp(db):
    return 10 ** (db / 20) * DRIVE


def signals():
    out = []
    for f in HARMONIC_FREQS:
        for level in HARMONIC_LEVELS:
            # fade in over 10 ms, settle, then one window
            out.append({"name": f"sine {f} Hz {level} dBFS", "kind": "harmonics", "level": level,
                        "tones": [[f, amp(level), 0.0]], "fadeIn": 0.01, "length": 0.15,
                        "stop": 0.15, "fadeOut": 0.0, "window": [0.1, SHORT_WINDOW]})
    out.append({"name": "twin tone 19+20 kHz -9 dBFS each", "kind": "twin", "level": -9,
                "tones": [[19000, amp(-9), 0.0], [20000, amp(-9), 0.0]], "fadeIn": 0.01, "length": 0.15,
                "stop": 0.15, "fadeOut": 0.0, "window": [0.1, SHORT_WINDOW]})
    # Schroeder phases keep the multitone's crest factor low.
    n = len(RESPONSE_FREQS)
    phases = [-np.pi * k * (k - 1) / n for k in range(1, n + 1)]
    t = np.arange(int(RESPONSE_WINDOW * RATE)) / RATE
    shape = sum(np.sin(2 * np.pi * f * t + p) for f, p in zip(RESPONSE_FREQS, phases))
    each = amp(RESPONSE_PEAK_DB) / np.max(np.abs(shape))
    out.append({"name": f"multitone 20 Hz to 20 kHz {RESPONSE_PEAK_DB} dBFS peak", "kind": "response",
                "level": RESPONSE_PEAK_DB, "tones": [[f, each, float(p)] for f, p in zip(RESPONSE_FREQS, phases)],
                "fadeIn": 0.05, "length": 0.6, "stop": 0.6, "fadeOut": 0.0, "window": [0.4, RESPONSE_WINDOW]})
    end = LOUD_SECONDS + SETTLE_AFTER + SETTLE_WINDOW
    out.append({"name": f"1 kHz {CUT_LEVEL} dBFS faded out", "kind": "settle", "level": CUT_LEVEL,
                "tones": [[1000, amp(CUT_LEVEL), 0.0]], "fadeIn": 0.01, "length": end + 0.03,
                "stop": LOUD_SECONDS + 0.03, "fadeOut": 0.03, "window": [LOUD_SECONDS + 0.03 + SETTLE_AFTER, SETTLE_WINDOW]})
    for f, points in CUT_FREQS.items():
        for degrees in points:
            # cut after whole cycles plus the point; the tone starts at phase 0
            stop = round(LOUD_SECONDS * f) / f + degrees / 360 / f
            out.append({"name": f"{f} Hz {CUT_LEVEL} dBFS cut at {degrees} deg", "kind": "settle",
                        "level": CUT_LEVEL, "tones": [[f, amp(CUT_LEVEL), 0.0]], "fadeIn": 0.01,
                        "length": stop + SETTLE_AFTER + SETTLE_WINDOW, "stop": stop, "fadeOut": 0.0,
                        "window": [stop + SETTLE_AFTER, SETTLE_WINDOW]})
    return out


def render(signal, rate):
    """The signal sampled at rate; the evaluation tool computes the same
    (EvalSignals.cpp)."""
    n = int(round(signal["length"] * rate))
    t = np.arange(n) / rate
    x = np.zeros(n)
    for f, a, p in signal["tones"]:
        x += a * np.sin(2 * np.pi * f * t + p)
    env = np.clip(t / signal["fadeIn"], 0, 1) if signal["fadeIn"] > 0 else np.ones(n)
    stop, fade = signal["stop"], signal["fadeOut"]
    if fade > 0:
        env = env * np.clip((stop - t) / fade, 0, 1)
    else:
        env = env * (t < stop)
    return x * env


def window_range(signal, rate):
    start = int(round(signal["window"][0] * rate))
    return start, start + int(round(signal["window"][1] * rate))


def run(job):
    variant, index = job
    signal = signals()[index]
    drive = render(signal, SPICE_RATE)
    y = spice.simulate_grid(drive, SPICE_RATE, RATE, variant)
    a, b = window_range(signal, RATE)
    return variant, index, y[a:b] * common.output_scale(variant)


def write_float_wav(path, x, rate):
    data = np.asarray(x, dtype="<f4").tobytes()
    fmt = (3).to_bytes(2, "little") + (1).to_bytes(2, "little") + rate.to_bytes(4, "little") \
        + (rate * 4).to_bytes(4, "little") + (4).to_bytes(2, "little") + (32).to_bytes(2, "little")
    with open(path, "wb") as f:
        f.write(b"RIFF" + (4 + 8 + len(fmt) + 8 + len(data)).to_bytes(4, "little") + b"WAVE")
        f.write(b"fmt " + len(fmt).to_bytes(4, "little") + fmt)
        f.write(b"data" + len(data).to_bytes(4, "little") + data)


@functools.lru_cache(maxsize=1)
def stored_signals():
    """signals.json of the circuit runs stored in OUT."""
    with open(os.path.join(OUT, "signals.json")) as f:
        return json.load(f)


def stored_circuit_run(variant, name):
    """(signal, input, circuit output, rate) in the named signal's analysis
    window, from the circuit runs stored in OUT."""
    meta = stored_signals()
    signal = next(s for s in meta["signals"] if s["name"] == name)
    rate = meta["circuitRate"]
    with open(os.path.join(OUT, variant + ".wav"), "rb") as f:
        raw = f.read()
    samples = np.frombuffer(raw[raw.find(b"data") + 8:], dtype="<f4").astype(np.float64)
    start, end = window_range(signal, rate)
    output = samples[signal["circuitOffset"]:signal["circuitOffset"] + end - start]
    return signal, render(signal, rate)[start:end], output, rate


def tone_at(x, frequency, rate):
    """Complex amplitude under a 4-term Blackman-Harris window, as the
    evaluation tool's ToneAnalysis.cpp."""
    n = len(x)
    a = 2 * np.pi * np.arange(n) / n
    w = 0.35875 - 0.48829 * np.cos(a) + 0.14128 * np.cos(2 * a) - 0.01168 * np.cos(3 * a)
    return 2 * np.sum(w * x * np.exp(-2j * np.pi * frequency * np.arange(n) / rate)) / np.sum(w)


def db(v):
    return 20 * np.log10(np.maximum(np.abs(v), 1e-30))


TWIN = "twin tone 19+20 kHz -9 dBFS each"
TWIN_PRODUCTS_HZ = (1000, 18000, 21000)


def twin_products(y, rate):
    """Complex amplitude of each product of the twin tone in y (its analysis
    window), re. the mean of the two tones' amplitudes, as the evaluation
    tool's productDb."""
    ref = 0.5 * (abs(tone_at(y, 19000, rate)) + abs(tone_at(y, 20000, rate)))
    return np.array([tone_at(y, f, rate) / ref for f in TWIN_PRODUCTS_HZ])


def print_test_figures():
    sigs = {s["name"]: s for s in signals()}
    sine, twin = sigs["sine 1000 Hz -20 dBFS"], sigs[TWIN]
    for v in common.VARIANTS:
        net = common.plain_network(common.read_model_file(os.path.join(REPO, "resources", v + ".json")), torch.float64)
        out = []
        for s in (sine, twin):
            x = np.concatenate([np.zeros(common.WARMUP), render(s, RATE).astype(np.float32)]).astype(np.float64)
            with torch.no_grad():
                y = net(torch.from_numpy(x).reshape(1, -1, 1))[0][0, common.WARMUP:, 0].numpy()
            a, b = window_range(s, RATE)
            out.append(y[a:b])
        h2 = db(tone_at(out[0], 2000, RATE) / tone_at(out[0], 1000, RATE))
        products = db(twin_products(out[1], RATE))
        print(f"{v}: H2 at 1 kHz -20 dBFS {h2:.2f} dBc; twin-tone products 1, 18, 21 kHz "
              + ", ".join(f"{p:.2f}" for p in products) + " dBc")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--procs", type=int, default=1)
    ap.add_argument("--figures", action="store_true")
    args = ap.parse_args()
    if args.figures:
        return print_test_figures()
    sigs = signals()
    jobs = [(v, i) for v in common.VARIANTS for i in range(len(sigs))]
    for v in common.VARIANTS:
        common.output_scale(v)  # written once, before the workers read it
    results = {}
    with Pool(args.procs) as pool:
        for variant, index, y in pool.imap_unordered(run, jobs):
            results[(variant, index)] = y
            print("done", variant, sigs[index]["name"], flush=True)
    os.makedirs(OUT, exist_ok=True)
    offset = 0
    for s in sigs:
        s["circuitOffset"] = offset
        offset += window_range(s, RATE)[1] - window_range(s, RATE)[0]
    for v in common.VARIANTS:
        write_float_wav(os.path.join(OUT, v + ".wav"),
                        np.concatenate([results[(v, i)] for i in range(len(sigs))]), RATE)
    with open(os.path.join(OUT, "signals.json"), "w") as f:
        json.dump({"circuitRate": RATE, "driveGain": DRIVE, "signals": sigs}, f, indent=1)


if __name__ == "__main__":
    sys.exit(main())
