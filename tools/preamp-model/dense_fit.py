"""Fits a model's dense layer anew to the circuit's harmonics, twin-tone
products and response on synthetic.py's signals at every rate, with the
calibration music's error held.

The dense layer feeds nothing back, so the network's output is linear in it:
once the units have run on a signal, every dense layer's output on that
signal is known, and a fit of the layer is one least-squares solve.

Training cannot do this fit. A harmonic 60 dB down adds a millionth of the
fundamental's energy to the error, and the trained units' harmonics turn
with the sample rate, since a network holds its time constants in samples.
The Overdrive models' H2 at 5 kHz, -20 dBFS, was 9 to 14 dB short of the
circuit's at the 2x rates and 6 dB over at the 4x rates, while their
harmonics at 100 Hz and 1 kHz were right.

Each equation is weighed by its tolerance against what the circuit does:
- a harmonic's error against the circuit's harmonic (past the second, against
  the larger of that and all the signal's harmonics together);
- a twin-tone product's error against the circuit's product;
- each tone of the response, and each fundamental, against its amplitude;
- the calibration music's pre-emphasised error-to-signal ratio at every rate.
A pull towards the trained layer (--ridge) keeps the fit from trading away
what no signal here measures. --hold-treble-phase keeps the response's
phase above 15 kHz where the trained layer has it: one set of weights at
two rates can only trade the 2x rates' treble phase against the 4x rates'.
--level-weight adds the music's plain error, which weighs its level as the
pre-emphasised one cannot. --hold-shaped-units keeps the dense weights of
the units set up by hand for what these signals hardly measure: the input
corner's unit, and difference_tone.py's pair, whose weight was set against
the circuit's 1 kHz difference tone.

Usage: dense_fit.py VARIANT [--model FILE] [--out FILE] [--dry-run]
                    [--ridge R] [--harmonic-weight H] [--product-weight P]
                    [--response-weight L] [--loud-tolerance T]
                    [--hold-treble-phase W] [--level-weight M]
                    [--hold-shaped-units]
       (defaults: resources/VARIANT.json, rewritten in place)
"""

import sys

import numpy as np

import bass_unit
import common
import difference_tone
import export
import synthetic
import treble_unit

UNITS = bass_unit.UNITS
HARMONICS = 10
# Analysed up to this share of the rate: the tones' fit needs them apart
# from the Nyquist frequency.
BAND = 0.45
# Relative tolerances: a harmonic within about 6 dB, a twin-tone product
# within about 10 dB, a fundamental or a response tone within 0.26 dB.
HARMONIC_TOLERANCE = 0.5
PRODUCT_TOLERANCE = 0.6
TONE_TOLERANCE = 0.03
# Harmonics further down than this (dB re. the fundamental) are weighed as
# if at it: nothing measures them.
HARMONIC_FLOOR_DB = -100.0
PRODUCT_FLOOR = 1e-4
# A signal whose harmonics add to more than this share of the fundamental
# is in clipping, where THD must hold within a factor 1.25.
LOUD_THD = 0.01
# The calibration music: how much of it, and how much its error weighs.
MUSIC_SECONDS = 2.0
MUSIC_WEIGHT = 1e4
TREBLE_HZ = 15000.0


def features(arrays, x):
    """Every unit's output on x, and a column of ones for the dense bias."""
    h = bass_unit.unit_outputs(arrays, x)
    return np.concatenate([h, np.ones((len(x), 1))], axis=1)


def analysed_frequencies(signal, rate):
    """(frequency, label) pairs analysed on a synthetic signal."""
    tones = [t[0] for t in signal["tones"]]
    if signal["kind"] == "response":
        return [(f, "tone") for f in tones]
    if len(tones) == 1:
        return [(k * tones[0], f"h{k}") for k in range(1, HARMONICS + 1) if k * tones[0] < BAND * rate]
    f1, f2 = tones
    pairs = [(f1, "tone"), (f2, "tone"), (f2 - f1, "product"), (2 * f1 - f2, "product"),
             (2 * f2 - f1, "product"), (f1 + f2, "product"), (2 * f1, "product"), (2 * f2, "product")]
    return [(f, label) for f, label in pairs if 0 < f < BAND * rate]


def tone_rows(arrays, variant):
    """One row per analysed frequency of every synthetic signal (stops aside)
    at every rate: (kind, rate, signal index, label, frequency, the columns'
    complex amplitudes, the input's, the circuit's)."""
    rows = []
    signals = synthetic.make_signals()
    data = synthetic.load(variant, common.RATES)
    for rate in common.RATES:
        for index, (signal, (x, target)) in enumerate(zip(signals, data[rate])):
            if signal["kind"] == "stop":
                continue
            x, target = x.astype(np.float64), target.astype(np.float64)
            columns = features(arrays, x)
            start = common.WARMUP + (len(x) - common.WARMUP) // 3
            analysed = analysed_frequencies(signal, rate)
            amplitudes = np.array(treble_unit.tone_amplitudes(
                list(columns.T) + [x, target], np.array([f for f, _ in analysed]), rate, start, drift=True))
            for i, (f, label) in enumerate(analysed):
                rows.append((signal["kind"], rate, index, label, f,
                             amplitudes[:-2, i], amplitudes[-2, i], amplitudes[-1, i]))
    return rows


def music_terms(arrays, variant):
    """Per rate, the calibration music's normal equations, pre-emphasised and
    plain: {"emphasised": (F'F, F'r, r'r, t't), "plain": (...)} for features
    F, target t and r = t - input."""
    terms = {}
    for rate in common.RATES:
        x, target = common.load_calibration_pairs(variant, rate, resampled=True)[0]
        n = common.WARMUP + int(MUSIC_SECONDS * rate)
        x, target = x[:n].astype(np.float64), target[:n].astype(np.float64)
        f = features(arrays, x)[common.WARMUP:]
        r, t = (target - x)[common.WARMUP:], target[common.WARMUP:]
        fp, rp, tp = common.pre_emphasis(f.T).T, common.pre_emphasis(r), common.pre_emphasis(t)
        terms[rate] = {"emphasised": (fp.T @ fp, fp.T @ rp, rp @ rp, tp @ tp),
                       "plain": (f.T @ f, f.T @ r, r @ r, t @ t)}
    return terms


def equations(rows, w0, harmonic_weight, product_weight, response_weight, loud_tolerance, hold):
    """Weighed least-squares rows (real) for the dense weights."""
    fundamental, harmonic_power = {}, {}
    for kind, rate, index, label, f, a, x, c in rows:
        key = (rate, index)
        if label == "h1" or (label == "tone" and kind != "response" and key not in fundamental):
            fundamental[key] = abs(c)
        elif label.startswith("h"):
            harmonic_power[key] = harmonic_power.get(key, 0.0) + abs(c) ** 2
    weighed_a, weighed_b = [], []
    for kind, rate, index, label, f, a, x, c in rows:
        key = (rate, index)
        if label in ("h1", "tone"):
            weight = response_weight / (TONE_TOLERANCE * abs(c))
        elif label.startswith("h"):
            total = np.sqrt(harmonic_power[key])
            floor = fundamental[key] * 10 ** (HARMONIC_FLOOR_DB / 20)
            if label != "h2":
                floor = max(floor, total)
            tolerance = loud_tolerance if total > LOUD_THD * fundamental[key] else HARMONIC_TOLERANCE
            weight = harmonic_weight / (tolerance * max(abs(c), floor))
        else:
            weight = product_weight / (PRODUCT_TOLERANCE * max(abs(c), fundamental[key] * PRODUCT_FLOOR))
        weighed_a.append(weight * a)
        weighed_b.append(weight * (c - x))
    a = np.array(weighed_a)
    b = np.array(weighed_b)
    a, b = np.concatenate([a.real, a.imag]), np.concatenate([b.real, b.imag])
    if hold:
        treble = [(r[5] / r[7]) for r in rows if r[0] == "response" and r[4] >= TREBLE_HZ]
        a = np.concatenate([a, hold * np.array([t.imag for t in treble])])
        b = np.concatenate([b, hold * np.array([(t @ w0).imag for t in treble])])
    return a, b


def held_units(arrays):
    """The units whose dense weights --hold-shaped-units keeps: the input
    corner's unit and difference_tone.py's pair."""
    corner = bass_unit.corner_unit(arrays)
    return ([] if corner is None else [corner]) + difference_tone.difference_units(arrays)


def fit(rows, music, w0, ridge, level_weight=0.0, held=None, **weights):
    """The dense weights (units, then bias); those of the held units stay at w0."""
    held = list(held or [])
    a, b = equations(rows, w0, **weights)
    normal, right = a.T @ a, a.T @ b
    for terms in music.values():
        for kind, weight in (("emphasised", MUSIC_WEIGHT), ("plain", level_weight)):
            ff, fr, _, tt = terms[kind]
            if weight:
                normal = normal + weight * ff / tt
                right = right + weight * fr / tt
    free = [i for i in range(len(w0)) if i not in held]
    right = right[free] - normal[np.ix_(free, held)] @ w0[held]
    normal = normal[np.ix_(free, free)]
    pull = ridge * np.trace(normal) / len(free)
    w = w0.copy()
    w[free] = np.linalg.solve(normal + pull * np.eye(len(free)), right + pull * w0[free])
    return w


def music_esr(music, w):
    return {rate: (w @ ff @ w - 2 * fr @ w + rr) / tt
            for rate, (ff, fr, rr, tt) in ((r, t["emphasised"]) for r, t in music.items())}


def h2_errors(rows, w):
    """Per rate, the worst |H2 error| in dB on the synthetic sines."""
    out = {}
    found = {}
    for kind, rate, index, label, f, a, x, c in rows:
        if label in ("h1", "h2"):
            found.setdefault((rate, index), {})[label] = (a @ w + x, c)
    for (rate, _), h in found.items():
        if "h2" in h:
            (m1, c1), (m2, c2) = h["h1"], h["h2"]
            e = abs(20 * np.log10(abs(m2 / m1) / abs(c2 / c1)))
            out[rate] = max(out.get(rate, 0.0), e)
    return out


def main():
    ap = common.model_file_parser()
    ap.add_argument("--dry-run", action="store_true")
    ap.add_argument("--ridge", type=float, default=1e-3,
                    help="pull towards the trained dense layer, in units of the equations' mean weight")
    ap.add_argument("--harmonic-weight", type=float, default=1.0)
    ap.add_argument("--product-weight", type=float, default=1.0)
    ap.add_argument("--response-weight", type=float, default=1.0)
    ap.add_argument("--loud-tolerance", type=float, default=HARMONIC_TOLERANCE,
                    help="relative tolerance of the harmonics of signals in clipping")
    ap.add_argument("--hold-treble-phase", type=float, default=0.0,
                    help="weight that keeps the response's phase above 15 kHz as the trained layer has it")
    ap.add_argument("--level-weight", type=float, default=0.0,
                    help="weight of the calibration music's plain (not pre-emphasised) error, which holds its level")
    ap.add_argument("--hold-shaped-units", action="store_true",
                    help="keep the dense weights of the input corner's unit and of difference_tone.py's pair")
    args, source, arrays = common.open_model_file(ap)
    w0 = np.concatenate([arrays["lin.weight"][0], arrays["lin.bias"]])

    rows = tone_rows(arrays, args.variant)
    music = music_terms(arrays, args.variant)
    held = held_units(arrays) if args.hold_shaped_units else []
    w = fit(rows, music, w0, args.ridge, args.level_weight, held, harmonic_weight=args.harmonic_weight,
            product_weight=args.product_weight, response_weight=args.response_weight,
            loud_tolerance=args.loud_tolerance, hold=args.hold_treble_phase)
    for label, weights in (("before", w0), ("after ", w)):
        esr, h2 = music_esr(music, weights), h2_errors(rows, weights)
        print(f"{args.variant} {label}: " + "  ".join(
            f"{r}: ESR {100 * esr[r]:.3f} %, H2 within {h2[r]:.1f} dB" for r in common.RATES))
    print(f"dense layer moved by {np.linalg.norm(w - w0) / np.linalg.norm(w0):.3f} of its size")
    if args.dry_run:
        return
    out = dict(arrays)
    out["lin.weight"] = w[None, :UNITS]
    out["lin.bias"] = w[UNITS:]
    export.write_model(out, args.out or source)


if __name__ == "__main__":
    sys.exit(main())
