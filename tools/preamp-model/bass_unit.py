"""Gives a model file one unit that follows the input's slow part, so that
every other unit and the skip path see the input high-passed at the input
transformer's corner, as the circuit's amplifier does.

The circuit's first-order corner (about 2.5 Hz, 1.7 Hz with the Impedance
switch) needs a memory of some 60 ms, which truncated back-propagation over a
few thousand samples never found: the trained models had no phase lead at
all below 100 Hz (2.9 degrees short at 50 Hz, 7 at 20 Hz). Here one unit is
made a leaky integrator of the input (input and output gates held open, the
forget gate's bias setting the corner, driven by the input alone); every
other unit's recurrent weight from it cancels the input weight's share of
that slow part, and the dense layer takes it from the skip path. The unit
whose removal costs least on a calibration clip is the one given this role;
fine-tuning (train.py --from-model) then lets the network take up what that
unit did before.

A fixed unit's corner scales with the sample rate, so it is placed where the
errors at 88.2 and 192 kHz are equal and opposite: at 96 kHz, the circuit's
corner times sqrt(96 / 176.4). The circuit's corner is read from the phase of
its stored response run at 20 Hz (tests/data/models/circuit, eval_signals.py).

After training, `--retune` sets the corner of a model's corner unit anew: as
high as keeps the gain errors at 20 Hz at 88.2 and 192 kHz within 0.07 dB
(the other units shape the bass too by then).

Usage: bass_unit.py VARIANT [--model FILE] [--out FILE] [--retune]
       (defaults: resources/VARIANT.json, rewritten in place)
"""

import sys

import numpy as np
import torch

import common
import eval_signals
import export

UNITS = 40
# Input and output gates' bias: held open (sigmoid within 1e-6 of 1).
GATE_OPEN = 14.0
GATE = 1 / (1 + np.exp(-GATE_OPEN))
# The unit's output per unit of slow input: small enough for the cell's tanh
# to stay linear on what reaches the model stage below its corner.
UNIT_GAIN = 1.0
# Units tried, the least used first.
CANDIDATES = 6


def run(arrays, x):
    with torch.no_grad():
        y, _ = common.plain_network(arrays, torch.float64)(torch.from_numpy(np.asarray(x, np.float64)).reshape(1, -1, 1))
    return y[0, :, 0].numpy()


def unit_outputs(arrays, x):
    with torch.no_grad():
        h, _ = common.plain_network(arrays, torch.float64).rec(torch.from_numpy(np.asarray(x, np.float64)).reshape(1, -1, 1))
    return h[0].numpy()


def calibration_excerpt(variant):
    """The first second of the first calibration clip at 96 kHz, warm-up
    zeros in front: (input, target), float64."""
    x, y = common.load_calibration_pairs(variant, 96000)[0]
    n = common.WARMUP + 96000
    return x[:n].astype(np.float64), y[:n].astype(np.float64)


def units_by_use(arrays, x):
    """Units, the least used first (output spread times the weights that
    read it), and every unit's output on x."""
    h = unit_outputs(arrays, x)
    use = np.std(h, axis=0) * (np.abs(arrays["lin.weight"][0]) + np.linalg.norm(arrays["rec.weight_hh_l0"], axis=0))
    return [int(u) for u in np.argsort(use)], h


def response_signal():
    return next(s for s in eval_signals.stored_signals()["signals"] if s["kind"] == "response")


def circuit_transfer(variant, f):
    """The circuit's transfer at f, from its stored response run."""
    _, drive, output, rate = eval_signals.stored_circuit_run(variant, response_signal()["name"])
    return eval_signals.tone_at(output, f, rate) / eval_signals.tone_at(drive, f, rate)


def circuit_corner_hz(variant):
    """First-order corner that gives the circuit's phase lead at 20 Hz."""
    f = 20.0
    return f * np.tan(np.angle(circuit_transfer(variant, f)))


def model_transfer(arrays, f, rate):
    """The network's transfer at f on the response signal at rate."""
    signal = response_signal()
    x = eval_signals.render(signal, rate)
    y = run(arrays, np.concatenate([np.zeros(common.WARMUP), x]))[common.WARMUP:]
    a, b = eval_signals.window_range(signal, rate)
    return eval_signals.tone_at(y[a:b], f, rate) / eval_signals.tone_at(x[a:b], f, rate)


def corner_unit(arrays):
    """The corner unit: a fixed unit whose cell reads no other unit."""
    hh = arrays["rec.weight_hh_l0"]
    found = [u for u in common.fixed_units(hh) if not hh[2 * UNITS + u].any()]
    return found[0] if found else None


def release(a, unit, mean_output):
    """Takes unit out of its trained role in arrays a: what read it keeps its
    mean output (over some signal) as a constant."""
    a["rec.bias_hh_l0"] += a["rec.weight_hh_l0"][:, unit] * mean_output
    a["lin.bias"] = a["lin.bias"] + a["lin.weight"][:, unit] * mean_output
    a["rec.weight_hh_l0"][:, unit] = 0.0


def set_up(a, unit, input_weight, forget_bias=-GATE_OPEN, cell_bias=0.0):
    """Makes unit in arrays a one set up by hand: input and output gates held
    open, the forget gate at forget_bias (shut by default), the cell reading
    input_weight times the input and no unit (the caller adds any)."""
    rows = [g * UNITS + unit for g in range(4)]  # input, forget, cell, output gates
    a["rec.weight_hh_l0"][rows, :] = 0.0
    a["rec.weight_ih_l0"][rows, 0] = [0.0, 0.0, input_weight, 0.0]
    a["rec.bias_ih_l0"][rows] = [GATE_OPEN, forget_bias, cell_bias, GATE_OPEN]
    a["rec.bias_hh_l0"][rows] = 0.0


def with_bass_unit(arrays, unit, corner_hz, mean_output, rate=96000.0):
    """mean_output: the unit's mean output before, which its readers keep
    as a constant."""
    a = {k: v.copy() for k, v in arrays.items()}
    release(a, unit, mean_output)
    forget = np.exp(-2 * np.pi * corner_hz / rate)
    # cell c = forget c + gate tanh(w x) -> gate w x / (1 - forget) at DC;
    # unit output gate tanh(c) -> UNIT_GAIN x
    set_up(a, unit, UNIT_GAIN * (1 - forget) / GATE ** 2, forget_bias=np.log(forget / (1 - forget)))
    others = [r for r in range(4 * UNITS) if r % UNITS != unit]
    a["rec.weight_hh_l0"][others, unit] = -a["rec.weight_ih_l0"][others, 0] / UNIT_GAIN
    a["lin.weight"][0, unit] = -1.0 / UNIT_GAIN
    return a


def with_corner_moved(arrays, unit, factor):
    """The corner unit's corner times factor, its gain below the corner kept."""
    a = {k: v.copy() for k, v in arrays.items()}
    forget = 1 / (1 + np.exp(-a["rec.bias_ih_l0"][UNITS + unit]))
    moved = forget ** factor  # exp(-2 pi corner / rate) with the corner times factor
    a["rec.bias_ih_l0"][UNITS + unit] = np.log(moved / (1 - moved))
    a["rec.weight_ih_l0"][2 * UNITS + unit, 0] *= (1 - moved) / (1 - forget)
    return a


def retuned(arrays, variant, limit_db=0.07, low=88200, high=192000, f=20.0):
    """After training the other units shape the bass too, and the corner left
    where the circuit's phase says no longer serves the rates alike. The
    corner is set as high as the gain errors at f (the lowest frequency the
    response target covers) allow, at most limit_db at the lowest and the
    highest rate: the higher it is, the sooner the unit lets go of what a
    loud signal left in it when that signal stops. Returns (arrays, factor)."""
    unit = corner_unit(arrays)
    circuit_db = 20 * np.log10(abs(circuit_transfer(variant, f)))

    def errors(factor):
        moved = with_corner_moved(arrays, unit, factor)
        return [20 * np.log10(abs(model_transfer(moved, f, rate))) - circuit_db for rate in (low, high)]

    def bisect(lo, hi, above):  # above(lo) is true, above(hi) false
        for _ in range(12):
            mid = np.sqrt(lo * hi)
            lo, hi = (mid, hi) if above(mid) else (lo, mid)
        return np.sqrt(lo * hi)

    # Both errors fall as the corner rises: first where they are equal and
    # opposite, then up from there while both stay within the limit.
    least, most = 0.25, 4.0
    if not sum(errors(least)) > 0 > sum(errors(most)):
        raise ValueError("the gain errors at %g Hz cannot be balanced by the corner" % f)
    balanced = bisect(least, most, lambda k: sum(errors(k)) > 0)
    if max(abs(e) for e in errors(balanced)) > limit_db:
        raise ValueError("no corner keeps the gain errors at %g Hz within %g dB" % (f, limit_db))
    if max(abs(e) for e in errors(most)) <= limit_db:
        factor = most
    else:
        factor = bisect(balanced, most, lambda k: max(abs(e) for e in errors(k)) <= limit_db)
    return with_corner_moved(arrays, unit, factor), factor


def main():
    ap = common.model_file_parser()
    ap.add_argument("--retune", action="store_true",
                    help="set the corner of the model's corner unit anew, after training")
    args, source, arrays = common.open_model_file(ap)
    out = args.out or source

    if args.retune:
        moved, factor = retuned(arrays, args.variant)
        export.write_model(moved, out)
        print(f"{args.variant}: corner unit's corner moved by x {factor:.3f}")
        return

    corner = circuit_corner_hz(args.variant) * np.sqrt(96000.0 / 176400.0)
    x, y = calibration_excerpt(args.variant)
    order, h = units_by_use(arrays, x)
    before = common.esr(y[common.WARMUP:], run(arrays, x)[common.WARMUP:], True)
    best = None
    for unit in order[:CANDIDATES]:
        candidate = with_bass_unit(arrays, unit, corner, float(np.mean(h[:, unit])))
        e = common.esr(y[common.WARMUP:], run(candidate, x)[common.WARMUP:], True)
        if best is None or e < best[0]:
            best = (e, unit, candidate)
    export.write_model(best[2], out)
    print(f"{args.variant}: unit {best[1]} follows the input below {corner:.2f} Hz (at 96 kHz); "
          f"pre-emphasised ESR on a calibration clip {100 * before:.4f} % -> {100 * best[0]:.4f} %")


if __name__ == "__main__":
    sys.exit(main())
