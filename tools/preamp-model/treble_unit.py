"""Gives a model file two linear units that set its top octave right at
every rate.

The trained networks realise the circuit's treble delay (some 1.6 us clean,
4 us with Overdrive) the way a short filter does, as a blend of this sample
and the last: the phase comes out right at 88.2 and 96 kHz, but the blend is
a low-pass, 0.6 to 1.4 dB short at 20 kHz there, and at the 4x rates the
phase leads. A delay of a fraction of a sample with a flat magnitude needs a
pole on the negative axis, which gradient descent never found.

Here one unit becomes a first-order filter of the input with a fitted pole
(input and output gates held open, the forget gate shut, its own output fed
back into its cell input), another a plain gain of the input, both small
enough for their tanh to stay linear, both read by the dense layer alone;
the other units' share of the dense layer is taken down to make room. The
pole and the three shares are fitted by weighted least squares to the
circuit's response on synthetic.py's multitones at every rate: gain errors
weighed by the 0.1 dB target over the whole band, phase errors by the 2
degree target to 10 kHz and by what one set of weights can reach above;
a pole that would lift the response above the band, towards the Nyquist
frequency, more than 5 dB over the band's top is passed over.
With the corner unit (bass_unit.py) in the model, the two read the input
high-passed as the other units do. The least used units get the roles;
fine-tuning (train.py --from-model --keep-fixed-units) then lets the
network take up what they did before.

The trained units' share is the fit's to choose, within --min-share and
--max-share: the response hardly asks for much of it, and whatever the
trained units keep, they keep their distortion and their intermodulation in
the top octave, which the clean circuit has not.

--minimax fits the worst errors instead, by linear programme, with the
19 kHz rule met and the level held: an Overdrive model keeps its trained
units' share (and so its distortion) near whole, and the two units then
mend its top octave's gain and treble phase.

Usage: treble_unit.py VARIANT [--model FILE] [--out FILE] [--dry-run]
                      [--min-share S] [--max-share S] [--minimax LEVEL_DB]
       (defaults: resources/VARIANT.json, rewritten in place)
"""

import sys

import numpy as np
import torch
from scipy.optimize import linprog

import bass_unit
import common
import eval_signals
import export
import simulate
import synthetic

UNITS = bass_unit.UNITS
GATE = bass_unit.GATE
# The cell input per unit of model input: keeps the unit's tanh linear
# (products some 140 dB down) at the loudest input the model stage gets.
INPUT_WEIGHT = 0.02
# Tones below this do not enter the fit: the corner unit and the circuit's
# input transformer decide them.
FIT_FROM_HZ = 200.0
# Above the band, at 96 kHz: the gain held near the top of the band's.
ABOVE_BAND_HZ = [24000, 28000, 32000, 36000, 40000, 44000, 47000]
ABOVE_BAND_DB = 5.0
# The trained units keep at least this share of their part of the output.
MIN_SHARE = 0.1
# The response targets the fit weighs the gain and phase errors by.
GAIN_TARGET_DB = 0.1
PHASE_TARGET_DEG = 2.0
CANDIDATES = 6
# The response's band (the multitones' top tone) and the poles tried.
BAND_TOP_HZ = 20500
POLES = np.linspace(-0.95, 0.95, 191)
# --minimax: the band whose gain sets the model's level, and the multitones'
# tones nearest 19 kHz, where the errors at the 2x and 4x rates must be of
# opposite sign and each within a third of the circuit's phase plus 1 degree
# (less a margin for what the fit does not see: the units it releases).
LEVEL_BAND_HZ = (100.0, 5000.0)
RULE_BAND_HZ = (18500.0, 20000.0)
RULE_MARGIN_DEG = 0.3


def output_of(net, x):
    """The network's output on x, after the warm-up zeros."""
    padded = np.concatenate([np.zeros(common.WARMUP), x])
    with torch.no_grad():
        y, _ = net(torch.from_numpy(padded).reshape(1, -1, 1))
    return y[0, common.WARMUP:, 0].numpy()


def tone_amplitudes(signals, freqs, rate, start, drift):
    """Complex amplitude of every tone in each of signals, from one least-
    squares fit of all the tones (and, with drift, a slow drift) from
    sample start on: the tones need not fall on a DFT bin."""
    t = np.arange(start, len(signals[0])) / rate
    columns = [np.cos(2 * np.pi * np.outer(t, freqs)), np.sin(2 * np.pi * np.outer(t, freqs))]
    if drift:
        columns.append(np.stack([np.ones_like(t), t], axis=1))
    basis = np.concatenate(columns, axis=1)
    n = len(freqs)
    c = np.linalg.lstsq(basis, np.stack([np.asarray(v)[start:] for v in signals], axis=1), rcond=None)[0]
    return list((c[:n] - 1j * c[n:2 * n]).T)


def transfers(arrays, variant):
    """(normalised frequency, network transfer, circuit transfer) of every
    tone of every multitone at every rate, from a least-squares fit of all
    the tones (and a slow drift) over the last two thirds of each signal."""
    net = common.plain_network(arrays, torch.float64)
    signals = synthetic.make_signals()
    runs = np.load(synthetic.synth_path(variant))
    scale = common.output_scale(variant)
    rows = []
    for signal, run in zip(signals, runs):
        if signal["kind"] != "response":
            continue
        freqs = np.array([t[0] for t in signal["tones"]])
        for rate in common.RATES:
            x = eval_signals.render(signal, rate)
            target = simulate.resample(run.astype(np.float64), synthetic.SIM_RATE, rate)[:len(x)] * scale
            ax, ay, at = tone_amplitudes([x, output_of(net, x), target], freqs, rate, len(x) // 3, drift=True)
            for f, i, o, c in zip(freqs, ax, ay, at):
                if f >= FIT_FROM_HZ:
                    rows.append((f / rate, o / i, c / i, f, rate))
    return rows + above_band(net, rows)


def above_band(net, rows):
    """Rows above the audio band at 96 kHz, the circuit's gain there taken
    as its gain at the band's top: a pole near the negative end would lift
    the response towards the Nyquist frequency many decibels over it."""
    rate = 96000
    freqs = np.array(ABOVE_BAND_HZ)
    t = np.arange(rate) / rate
    x = 1e-3 * np.sum(np.sin(2 * np.pi * np.outer(t, freqs) + np.arange(len(freqs))), axis=1)
    ax, ay = tone_amplitudes([x, output_of(net, x)], freqs, rate, len(x) // 2, drift=False)
    top = np.mean([abs(r[2]) for r in rows if r[3] >= 19000])
    model = ay / ax
    return [(f / rate, m, m / abs(m) * top, f, rate) for f, m in zip(freqs, model)]


def unit_responses(nu, pole):
    """The two units' responses at normalised frequencies nu: a pole and a flat gain."""
    return [1.0 / (1.0 - pole * np.exp(-2j * np.pi * nu)), np.ones_like(nu, dtype=complex)]


def corrected(row, pole, shares, eps):
    nu, model = row[0], row[1]
    return model - eps * (model - 1.0) + sum(s * r for s, r in zip(shares, unit_responses(np.array(nu), pole)))


def band_arrays(rows):
    """The rows in the band as arrays (normalised frequency, network
    transfer, circuit transfer, frequency, rate), and the rows above it."""
    band = [r for r in rows if r[3] <= BAND_TOP_HZ]
    above = [r for r in rows if r[3] > BAND_TOP_HZ]
    return [np.array([r[i] for r in band]) for i in range(5)], above


def lift_db(above, pole, shares, eps):
    """How far the corrected response rises above the band over the band's top."""
    return max((20 * np.log10(abs(corrected(r, pole, shares, eps)) / abs(r[2])) for r in above), default=0.0)


def fit(rows, min_share=MIN_SHARE, max_share=1.0):
    """Pole, the two units' shares and eps, the other units' share taken
    away, that bring model - eps (model - 1) + shares . units nearest the
    circuit in the band. The relative error's real part is the gain error
    (nepers), its imaginary part the phase error (radians): each is weighed
    by its target, the phase above 10 kHz by what one set of weights can
    reach. Poles that lift the response above the band more than
    ABOVE_BAND_DB over the band's top, or leave the trained units less than
    min_share of their part or more than max_share of it (their distortion
    with it), are passed over."""
    (nu, model, circuit, f, _), above = band_arrays(rows)
    gain_weight = 1.0 / (GAIN_TARGET_DB / 20 * np.log(10))
    phase_weight = np.where(f <= 10000, 1.0 / np.radians(PHASE_TARGET_DEG),
                            1.0 / (np.abs(np.angle(circuit)) / 3 + np.radians(1.0)))
    rhs = -(model - circuit) / circuit
    b = np.concatenate([rhs.real * gain_weight, rhs.imag * phase_weight])
    best = None
    for pole in POLES:
        columns = [-(model - 1.0)] + unit_responses(nu, pole)
        a = np.stack([np.concatenate([(c / circuit).real * gain_weight, (c / circuit).imag * phase_weight])
                      for c in columns], axis=1)
        coefficients = np.linalg.lstsq(a, b, rcond=None)[0]
        eps, shares = coefficients[0], coefficients[1:]
        if lift_db(above, pole, shares, eps) > ABOVE_BAND_DB or not min_share <= 1.0 - eps <= max_share:
            continue
        residual = np.sum((a @ coefficients - b) ** 2)
        if best is None or residual < best[0]:
            best = (residual, pole, shares, eps)
    if best is None:
        raise ValueError("no pole keeps the response above the band down")
    return best[1:]


def minimax_fit(rows, min_share, max_share, level_db):
    """As fit(), but by linear programme: the worst phase error to 10 kHz
    (against 2 degrees) plus the worst gain error (against 0.1 dB) is made
    least, with the gain from 100 Hz to 5 kHz held within level_db of the
    circuit's and the 19 kHz rule met. Least squares spreads the error over
    every rate; where one set of weights can only trade the 2x rates'
    treble phase against the 4x rates', this puts it where the rule wants
    it."""
    (nu, model, circuit, f, rate), above = band_arrays(rows)
    fourfold = rate > 150000
    miss = (model - circuit) / circuit  # the relative error: gain in nepers (real), phase in radians (imaginary)
    level = level_db / 20 * np.log(10)
    cost = [0.0, 0.0, 0.0, 1.0 / np.radians(PHASE_TARGET_DEG), 20 / np.log(10) / GAIN_TARGET_DB]
    best = None
    for pole in POLES:
        # variables: eps, the two shares, worst phase error, worst gain error
        a = np.stack([c / circuit for c in [-(model - 1.0)] + unit_responses(nu, pole)], axis=1)
        rows_ub, bounds_ub = [], []

        def at_most(coefficients, bound):
            rows_ub.append(coefficients)
            bounds_ub.append(bound)

        for i in range(len(f)):
            re, im = list(a[i].real), list(a[i].imag)
            at_most(re + [0, -1], -miss[i].real)
            at_most([-v for v in re] + [0, -1], miss[i].real)
            if LEVEL_BAND_HZ[0] <= f[i] <= LEVEL_BAND_HZ[1]:
                at_most(re + [0, 0], level - miss[i].real)
                at_most([-v for v in re] + [0, 0], level + miss[i].real)
            if f[i] <= 10000:
                at_most(im + [-1, 0], -miss[i].imag)
                at_most([-v for v in im] + [-1, 0], miss[i].imag)
            if RULE_BAND_HZ[0] <= f[i] <= RULE_BAND_HZ[1]:
                bound = abs(np.angle(circuit[i])) / 3 + np.radians(1.0 - RULE_MARGIN_DEG)
                sign = 1.0 if fourfold[i] else -1.0  # the 4x rates lead, the 2x rates lag
                at_most([sign * v for v in im] + [0, 0], bound - sign * miss[i].imag)
                at_most([-sign * v for v in im] + [0, 0], sign * miss[i].imag)
        at_most([1, 0, 0, 0, 0], 1.0 - min_share)
        at_most([-1, 0, 0, 0, 0], max_share - 1.0)
        result = linprog(cost, A_ub=np.array(rows_ub), b_ub=np.array(bounds_ub),
                         bounds=[(None, None)] * 3 + [(0, None)] * 2, method="highs")
        if result.status != 0:
            continue
        eps, shares = result.x[0], result.x[1:3]
        if lift_db(above, pole, shares, eps) <= ABOVE_BAND_DB and (best is None or result.fun < best[0]):
            best = (result.fun, pole, shares, eps)
    if best is None:
        raise ValueError("no pole meets the 19 kHz rule with the level held")
    return best[1:]


def errors(rows, pole=0.0, shares=(0.0, 0.0), eps=0.0):
    """Worst gain (dB, whole band) and phase (degrees, to 10 kHz) error per rate."""
    out = {}
    for row in rows:
        f, rate = row[3], row[4]
        if f > BAND_TOP_HZ:
            continue
        e = corrected(row, pole, shares, eps) / row[2]
        g, ph = out.get(rate, (0.0, 0.0))
        out[rate] = (max(g, abs(20 * np.log10(abs(e)))), max(ph, abs(np.degrees(np.angle(e))) if f <= 10000 else 0.0))
    return out


def with_linear_units(arrays, units, mean_outputs, pole, shares, eps):
    """units[0] becomes the pole, units[1] the flat gain; the other units'
    share of the dense layer (the fixed ones' aside) is taken down by eps."""
    a = {k: v.copy() for k, v in arrays.items()}
    keep = common.fixed_units(arrays["rec.weight_hh_l0"])
    corner = bass_unit.corner_unit(arrays)
    for unit, mean_output in zip(units, mean_outputs):
        bass_unit.release(a, unit, mean_output)
    scaled = [u for u in range(UNITS) if u not in units and u not in keep]
    a["lin.weight"][0, scaled] *= 1.0 - eps
    for unit, feedback, share in zip(units, (pole, 0.0), shares):
        # h = o tanh(i tanh(w x + U h')) -> gate^2 (w x + U h') while linear
        bass_unit.set_up(a, unit, INPUT_WEIGHT)
        a["rec.weight_hh_l0"][2 * UNITS + unit, unit] = feedback / GATE ** 2
        if corner is not None:
            # the input high-passed at the transformer's corner, as the other units see it
            a["rec.weight_hh_l0"][2 * UNITS + unit, corner] = -INPUT_WEIGHT / bass_unit.UNIT_GAIN
        a["lin.weight"][0, unit] = share / (INPUT_WEIGHT * GATE ** 2)
    return a


def report(label, table):
    print(label + "  " + "  ".join(f"{r}: {g:.3f} dB {ph:.2f} deg" for r, (g, ph) in sorted(table.items())))


def main():
    ap = common.model_file_parser()
    ap.add_argument("--dry-run", action="store_true")
    ap.add_argument("--min-share", type=float, default=MIN_SHARE,
                    help="least share of their part of the output the trained units keep")
    ap.add_argument("--max-share", type=float, default=1.0,
                    help="most share the trained units keep: their distortion, which the circuit "
                         "has not, falls with it")
    ap.add_argument("--minimax", type=float, metavar="LEVEL_DB",
                    help="fit the worst errors by linear programme, with the 19 kHz rule met and the "
                         "gain from 100 Hz to 5 kHz within LEVEL_DB of the circuit's")
    args, source, arrays = common.open_model_file(ap)

    rows = transfers(arrays, args.variant)
    if args.minimax is None:
        pole, shares, eps = fit(rows, args.min_share, args.max_share)
    else:
        pole, shares, eps = minimax_fit(rows, args.min_share, args.max_share, args.minimax)
    report("before        ", errors(rows))
    report("fitted, linear", errors(rows, pole, shares, eps))
    print(f"pole {pole:+.3f}, shares {shares[0]:+.4f} {shares[1]:+.4f}, other units x {1 - eps:.4f}")
    if args.dry_run:
        return

    x, y = bass_unit.calibration_excerpt(args.variant)
    order, h = bass_unit.units_by_use(arrays, x)
    before = common.esr(y[common.WARMUP:], bass_unit.run(arrays, x)[common.WARMUP:], True)
    keep = common.fixed_units(arrays["rec.weight_hh_l0"])
    free = [u for u in order if u not in keep][:CANDIDATES]
    best = None
    for first in free:
        for second in free:
            if first == second:
                continue
            units = (first, second)
            candidate = with_linear_units(arrays, units, [float(np.mean(h[:, u])) for u in units], pole, shares, eps)
            e = common.esr(y[common.WARMUP:], bass_unit.run(candidate, x)[common.WARMUP:], True)
            if best is None or e < best[0]:
                best = (e, units, candidate)
    report("with the units ", errors(transfers(best[2], args.variant)))
    out = args.out or source
    export.write_model(best[2], out)
    print(f"{args.variant}: units {best[1]} shape the top octave; pre-emphasised ESR on a calibration clip "
          f"{100 * before:.4f} % -> {100 * best[0]:.4f} %")


if __name__ == "__main__":
    sys.exit(main())
