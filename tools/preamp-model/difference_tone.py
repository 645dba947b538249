"""Gives a clean model two units for the circuit's second-order distortion of
the top octave.

The clean circuit is linear to some 95 dB at 1 kHz, yet a 19 + 20 kHz twin
tone at -9 dBFS each makes a 1 kHz difference tone only 52 dB under the
tones: its second-order distortion rises steeply with frequency. Once
treble_unit.py leaves the trained units a small share of the output, the
models keep too little of it at most rates.

Here two units read the input's first difference (the input high-passed as
the other units see it, less the flat-gain unit's copy of it from the step
before), each with a cell bias of +b and -b, and the dense layer takes their
difference: since tanh is odd, that difference is the even part of
tanh(tanh(b + u)), a second-order term in u with no first-order part at
all. At the chosen b the fourth-order term vanishes too, so its products
(which at 96 kHz fold from 78 kHz onto 18 kHz) stay far down. The first
difference weighs the term by frequency squared: 50 dB less at 1 kHz than
at 19.5 kHz, so quiet and low sines keep their harmonics as they were. Its
dense weight is set so that the 1 kHz product lies nearest the circuit's at
every rate (a first difference at 2x is twice that at 4x, so the product is
high at the 2x rates and low at the 4x ones). The weight may take either
sign: where the trained units' own products fold onto 1 kHz (at 96 kHz the
fifth harmonic of 19 kHz does), the right sign takes some of them away.

Run it after treble_unit.py (it reads that script's flat-gain unit) and
bass_unit.py --retune.

Usage: difference_tone.py VARIANT [--model FILE] [--out FILE]
       (defaults: resources/VARIANT.json, rewritten in place)
"""

import sys

import numpy as np
import torch

import bass_unit
import common
import eval_signals
import export
import treble_unit

UNITS = bass_unit.UNITS
GATE = bass_unit.GATE
# The cell input per unit of the input's first difference: a 19.5 kHz twin
# tone at -3 dBFS peak moves it by about 0.16, where the sixth-order term
# lies some 50 dB under the second; smaller, float32 rounding of the two
# units' outputs shows at the quiet sines' harmonics.
INPUT_WEIGHT = 4.0


def unit_output(z):
    """A unit's output for cell input z, gates held open and forget shut."""
    return GATE * np.tanh(GATE * np.tanh(z))


def bias_without_fourth_order():
    """The cell bias b where the even part of unit_output(b + u), u small,
    has no fourth-order term (about 0.78)."""
    u = np.linspace(-0.3, 0.3, 61)

    def fourth(b):
        even = unit_output(b + u) + unit_output(b - u) - 2 * unit_output(b)
        return np.linalg.lstsq(np.stack([u ** 2, u ** 4, u ** 6], axis=1), even, rcond=None)[0][1]

    lo, hi = 0.5, 1.0  # fourth(lo) > 0 > fourth(hi)
    for _ in range(40):
        mid = 0.5 * (lo + hi)
        lo, hi = (mid, hi) if fourth(mid) > 0 else (lo, mid)
    return 0.5 * (lo + hi)


def flat_gain_unit(arrays):
    """treble_unit.py's flat-gain unit: fixed, its cell reading the corner
    unit but not itself, with no bias."""
    hh, corner = arrays["rec.weight_hh_l0"], bass_unit.corner_unit(arrays)
    bias = arrays["rec.bias_ih_l0"]
    found = [u for u in common.fixed_units(hh)
             if u != corner and hh[2 * UNITS + u, u] == 0 and hh[2 * UNITS + u, corner] != 0
             and bias[2 * UNITS + u] == 0]
    if not found:
        raise ValueError("no flat-gain unit: run treble_unit.py first")
    return found[0]


def difference_units(arrays):
    """The two units this script sets up: fixed, their cells reading the
    flat-gain unit (the input's first difference). None in a model without
    them."""
    hh = arrays["rec.weight_hh_l0"]
    try:
        gain = flat_gain_unit(arrays)
    except ValueError:
        return []
    return [u for u in common.fixed_units(hh) if hh[2 * UNITS + u, gain] != 0]


def with_units(arrays, units, mean_outputs, bias, weight):
    a = {k: v.copy() for k, v in arrays.items()}
    corner, gain = bass_unit.corner_unit(arrays), flat_gain_unit(arrays)
    gain_output = treble_unit.INPUT_WEIGHT * GATE ** 2  # the flat-gain unit's output per unit of input
    for unit, mean_output in zip(units, mean_outputs):
        bass_unit.release(a, unit, mean_output)
    for unit, sign in zip(units, (1.0, -1.0)):
        bass_unit.set_up(a, unit, INPUT_WEIGHT, cell_bias=sign * bias)
        # this step's high-passed input less the last step's
        a["rec.weight_hh_l0"][2 * UNITS + unit, corner] = -INPUT_WEIGHT / bass_unit.UNIT_GAIN
        a["rec.weight_hh_l0"][2 * UNITS + unit, gain] = -INPUT_WEIGHT / gain_output
        a["lin.weight"][0, unit] = sign * weight
    return a  # export.write_model sets the dense bias for the rest


def twin_products(arrays):
    """The network's twin-tone products (eval_signals.twin_products) at every rate."""
    signal = next(s for s in eval_signals.signals() if s["name"] == eval_signals.TWIN)
    net = common.plain_network(arrays, torch.float64)
    out = {}
    for rate in common.RATES:
        start, end = eval_signals.window_range(signal, rate)
        y = treble_unit.output_of(net, eval_signals.render(signal, rate))
        out[rate] = eval_signals.twin_products(y[start:end], rate)
    return out


def circuit_products(variant):
    """The circuit's products, from its stored run of the twin tone."""
    _, _, y, rate = eval_signals.stored_circuit_run(variant, eval_signals.TWIN)
    return eval_signals.twin_products(y, rate)


def main():
    ap = common.model_file_parser()
    args, source, arrays = common.open_model_file(ap)

    x, y = bass_unit.calibration_excerpt(args.variant)
    order, h = bass_unit.units_by_use(arrays, x)
    keep = common.fixed_units(arrays["rec.weight_hh_l0"])
    units = [u for u in order if u not in keep][:2]
    means = [float(np.mean(h[:, u])) for u in units]
    bias = bias_without_fourth_order()

    # The products are linear in the dense weight: p(w) = p0 + w (p1 - p0).
    p0 = twin_products(with_units(arrays, units, means, bias, 0.0))
    p1 = twin_products(with_units(arrays, units, means, bias, 1.0))
    target = eval_signals.db(circuit_products(args.variant)[0])
    candidates = np.concatenate([-np.logspace(-3, 2, 1001), np.logspace(-3, 2, 1001)])
    worst = [max(abs(eval_signals.db(p0[r][0] + w * (p1[r][0] - p0[r][0])) - target) for r in common.RATES)
             for w in candidates]
    weight = float(candidates[int(np.argmin(worst))])

    out = args.out or source
    export.write_model(with_units(arrays, units, means, bias, weight), out)
    before = common.esr(y[common.WARMUP:], bass_unit.run(arrays, x)[common.WARMUP:], True)
    after = common.esr(y[common.WARMUP:], bass_unit.run(common.read_model_file(out), x)[common.WARMUP:], True)
    print(f"{args.variant}: units {tuple(units)}, bias {bias:.3f}, dense weight {weight:+.4f}; "
          f"circuit's 1 kHz product {target:.1f} dBc")
    for r in common.RATES:
        p = p0[r] + weight * (p1[r] - p0[r])
        print(f"  {r}: 1, 18, 21 kHz products " + ", ".join(f"{v:.1f}" for v in eval_signals.db(p))
              + "  (before " + ", ".join(f"{v:.1f}" for v in eval_signals.db(p0[r])) + ") dBc")
    print(f"  pre-emphasised ESR on a calibration clip {100 * before:.4f} % -> {100 * after:.4f} %")


if __name__ == "__main__":
    sys.exit(main())
