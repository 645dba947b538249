"""Synthetic training segments that the program material lacks: quiet sines,
whose harmonics the error-to-signal ratio cannot see, loud twin tones and
sines in the top octave, loud sines through the presence range, whose
harmonics the clean circuit keeps far below a network's, loud sines cut
dead or faded into silence, from which network and circuit must come back to
the same rest, and quiet multitones over the whole band, whose error is the
response's, every tone alike.

Each signal is simulated once at 192 kHz (input sampled analytically at
384 kHz); the other rates get the same input sampled at their own rate and
the circuit's output resampled, which holds in the audio band because the
circuit's response does not depend on the output's sample rate.

Results go to work/synth/<variant>.npy; signals.json beside them lists the
signals. Usage: synthetic.py [--procs N]
"""

import argparse
import functools
import os
import sys
from multiprocessing import Pool

import numpy as np

import common
import eval_signals
import simulate
import spice

SIM_RATE = 192000
SPICE_RATE = 2 * SIM_RATE
SECONDS = 0.3
SEED = 7
MULTITONE_TONES = 30


@functools.lru_cache(maxsize=1)
def make_signals():
    rng = np.random.default_rng(SEED)
    out = []

    def tone(f, level, phase=0.0):
        return [float(f), eval_signals.amp(level), float(phase)]

    def add(kind, tones, stop=SECONDS, fade_out=0.0):
        out.append({"kind": kind, "tones": tones, "fadeIn": 0.01, "length": SECONDS,
                    "stop": float(stop), "fadeOut": float(fade_out)})

    for _ in range(16):  # quiet sines, 40 Hz to 8 kHz, -50 to -10 dBFS
        add("quiet", [tone(np.exp(rng.uniform(np.log(40), np.log(8000))), rng.uniform(-50, -10),
                           rng.uniform(0, 2 * np.pi))])
    for _ in range(4):  # quiet twin tones
        f = np.exp(rng.uniform(np.log(200), np.log(15000)))
        level = rng.uniform(-45, -15)
        add("quiet", [tone(f, level), tone(f * rng.uniform(1.05, 1.3), level, rng.uniform(0, 6))])
    for _ in range(6):  # loud top-octave twin tones
        f = rng.uniform(13000, 19000)
        level = rng.uniform(-15, -6)
        add("treble", [tone(f, level), tone(min(20500.0, f + rng.uniform(500, 2000)), level, rng.uniform(0, 6))])
    for _ in range(2):  # loud top-octave sines
        add("treble", [tone(rng.uniform(12000, 20000), rng.uniform(-10, -3))])
    for k in range(6):  # loud sines stopped dead or faded
        f = np.exp(rng.uniform(np.log(50), np.log(2000)))
        stop = rng.uniform(0.1, 0.13)
        add("stop", [tone(f, rng.uniform(-6, 0))], stop=stop, fade_out=0.0 if k % 3 else 0.02)
    # Drawn after the others so that their signals, and the runs stored for
    # them, stay as they were.
    for _ in range(8):  # loud sines through the presence range
        add("loud", [tone(np.exp(rng.uniform(np.log(60), np.log(8000))), rng.uniform(-12, -1),
                          rng.uniform(0, 2 * np.pi))])
    for _ in range(6):  # quiet multitones over the whole band, for the response
        freqs = np.exp(np.linspace(np.log(20), np.log(20000), MULTITONE_TONES)
                       + rng.uniform(-0.1, 0.1, MULTITONE_TONES))
        freqs = np.clip(freqs, 20, 20500)
        phases = rng.uniform(0, 2 * np.pi, MULTITONE_TONES)
        t = np.arange(int(SECONDS * SPICE_RATE)) / SPICE_RATE
        peak = np.max(np.abs(sum(np.sin(2 * np.pi * f * t + p) for f, p in zip(freqs, phases))))
        each = eval_signals.amp(rng.uniform(-34, -22)) / peak
        add("response", [[float(f), float(each), float(p)] for f, p in zip(freqs, phases)])
    for _ in range(12):  # moderate sines through the treble, where a network's harmonics turn with the rate
        add("presence", [tone(np.exp(rng.uniform(np.log(2500), np.log(10000))), rng.uniform(-32, -12),
                              rng.uniform(0, 2 * np.pi))])
    return out


def kinds():
    """Each signal's kind, in the store's order."""
    return [s["kind"] for s in make_signals()]


def synth_path(variant):
    return os.path.join(common.WORK, "synth", variant + ".npy")


def run(job):
    variant, index = job
    signal = make_signals()[index]
    y = spice.simulate_grid(eval_signals.render(signal, SPICE_RATE), SPICE_RATE, SIM_RATE, variant)
    return variant, index, y


def load(variant, rates):
    """{rate: [(input, target)]} with the warm-up zeros in front, float32."""
    path = synth_path(variant)
    if not os.path.exists(path):
        return {r: [] for r in rates}
    ys = np.load(path)
    scale = common.output_scale(variant)
    out = {}
    for rate in rates:
        pairs = []
        for signal, y in zip(make_signals(), ys):
            x = eval_signals.render(signal, rate)
            t = simulate.resample(y.astype(np.float64), SIM_RATE, rate)[:len(x)] * scale
            z = np.zeros(common.WARMUP)
            pairs.append((np.concatenate([z, x]).astype(np.float32), np.concatenate([z, t]).astype(np.float32)))
        out[rate] = pairs
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--procs", type=int, default=1)
    args = ap.parse_args()
    signals = make_signals()
    for v in common.VARIANTS:
        common.output_scale(v)
    for v in common.VARIANTS:
        # a store made before signals were added is extended, not redone
        done = list(np.load(synth_path(v))) if os.path.exists(synth_path(v)) else []
        if len(done) >= len(signals):
            continue
        results = done + [None] * (len(signals) - len(done))
        with Pool(args.procs) as pool:
            jobs = [(v, i) for i in range(len(done), len(signals))]
            for variant, index, y in pool.imap_unordered(run, jobs):
                results[index] = y[:int(round(SECONDS * SIM_RATE))]
        os.makedirs(os.path.dirname(synth_path(v)), exist_ok=True)
        np.save(synth_path(v) + ".tmp.npy", np.stack(results).astype(np.float32))
        os.replace(synth_path(v) + ".tmp.npy", synth_path(v))
        print("done", v, flush=True)


if __name__ == "__main__":
    sys.exit(main())
