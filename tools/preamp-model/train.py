"""Trains one variant's network on the simulated clips of several rates.

Truncated back-propagation: each batch holds segments cut at random places
(sometimes at a clip's start, where both circuit and network begin from
rest); the first BURN_IN samples only set the recurrent state, then the loss
is taken and the weights stepped every CHUNK samples, the state carried on.
Loss: error-to-signal ratio after first-order pre-emphasis, taken per
segment and averaged, so quiet passages count as well as loud ones; below
FLOOR_RMS at the output a segment's error counts against that level rather
than its own, so near-silence and the last bits of slow bass the network
cannot hold do not dominate.

Fine-tuning adds terms the ratio cannot weigh (see the README): the
differenced even part of the output on quiet segments (clean variants,
whose circuit is symmetric), a log-spectral term on the synthetic sines and
twin tones of synthetic.py, the nonlinear part output(x) - 2 output(x/2)
on those segments (clean variants), and the error's mean per chunk (DC and
the lowest frequencies). The synthetic multitones' ratio is taken without
pre-emphasis and may be weighed apart: every tone of the response counts
alike. At the 4x rates the error may count only up to a given frequency:
one set of weights runs at 2x and 4x, so a 4x error at 40 kHz is a 2x
error at 20 kHz, and the circuit's response above the audio band would
otherwise pull the 2x rates' top octave. The pre-emphasis is the same
analogue filter at every rate: its zero sits where 1 - 0.85 z^-1 puts it at
96 kHz.

Usage: train.py VARIANT --minutes M [--resume | --from-model FILE] [--threads T] [--seed S] [--lr X]
       [--rate-weights 88200:0.4,96000:0.2,...] [--chunk N --chunks K --burn-in B]
       [--synthetic-share F --spectral-weight W --symmetry-weight W --linearity-weight W --dc-weight W]
       [--synthetic-esr-weight W --response-weight W --band-4x HZ]
       [--checkpoint FILE]
"""

import argparse
import json
import os
import sys
import time

import numpy as np
import torch

import common
import synthetic

BURN_IN = 2048
CHUNK = 512
CHUNKS_PER_SEGMENT = 8
BATCH = 16
# New simulation results are picked up while training runs.
RELOAD_SECONDS = 300
# Segment target energies below this RMS (about 20 dB under the output at
# the calibration level) count as this RMS.
FLOOR_RMS = 0.005
# Every rate counts alike: the plug-in runs the same weights at all four.
RATE_WEIGHTS = {96000: 0.25, 88200: 0.25, 176400: 0.25, 192000: 0.25}
# The plug-in runs the model four times oversampled only from a 44.1 or 48 kHz
# host, whose content ends at the host's Nyquist frequency.
FOUR_TIMES_RATE = 176400


def checkpoint_path(variant):
    return os.path.join(common.WORK, "checkpoints", variant + ".pt")


def parse_rate_weights(text):
    """"88200:0.4,96000:0.2" -> {88200: 0.4, 96000: 0.2}; empty keeps RATE_WEIGHTS.
    Only the rates named are trained on."""
    if not text:
        return dict(RATE_WEIGHTS)
    weights = {}
    for item in text.split(","):
        rate, weight = item.split(":")
        weights[int(rate)] = float(weight)
    if not weights or min(weights.values()) <= 0:
        raise ValueError("every rate named needs a weight above zero")
    return weights


def pre_emphasis_coefficient(rate):
    """1 - a z^-1 with its zero at the same frequency at every rate."""
    return common.PRE_EMPHASIS ** (96000.0 / rate)


class Batch:
    """Segments (batch, length, 1) with, per segment, the pre-emphasis
    coefficient of its rate (none on the multitones: every tone of the
    response counts alike), whether it is synthetic and whether it is one
    of the multitones."""

    def __init__(self, x, y, coefficient, synthetic_segment, response_segment, band=None):
        self.x, self.y = x, y
        self.coefficient = torch.tensor(coefficient, dtype=torch.float32).unsqueeze(1)
        # the highest frequency each segment's error counts at, as a fraction of its rate
        self.band = None if band is None else torch.tensor(band, dtype=torch.float32)
        self.synthetic = torch.tensor(synthetic_segment)
        self.response = torch.tensor(response_segment)


def make_batch(data, rng, rate_weights, synth=None, synthetic_share=0.0,
               burn_in=BURN_IN, chunk=CHUNK, chunks=CHUNKS_PER_SEGMENT, batch_size=BATCH, synth_kinds=None,
               band_4x=None):
    """data, synth: {rate: [(x, y)]}; synth_kinds: each synthetic pair's kind;
    band_4x: at the 4x rates the error counts only up to this frequency -> Batch."""
    length = burn_in + chunk * chunks
    rates = [r for r in data if data[r]]
    weights = np.array([rate_weights[r] for r in rates])
    weights /= weights.sum()
    num_synthetic = int(round(batch_size * synthetic_share)) if synth and any(synth.values()) else 0
    xs, ys, coefficients, flags, response, band = [], [], [], [], [], []
    for b in range(batch_size):
        rate = rates[rng.choice(len(rates), p=weights)]
        from_synth = b < num_synthetic and synth.get(rate)
        pairs = synth[rate] if from_synth else data[rate]
        index = int(rng.integers(len(pairs)))
        x, y = pairs[index]
        multitone = bool(from_synth and synth_kinds and synth_kinds[index] == "response")
        if from_synth:
            start = int(rng.integers(0, max(1, len(x) - length)))
        elif rng.random() < 0.1:
            start = max(0, common.WARMUP - burn_in - int(rng.integers(0, chunk)))
        else:
            start = int(rng.integers(0, len(x) - length))
        xs.append(np.pad(x[start:start + length], (0, max(0, start + length - len(x)))))
        ys.append(np.pad(y[start:start + length], (0, max(0, start + length - len(y)))))
        coefficients.append(0.0 if multitone else pre_emphasis_coefficient(rate))
        flags.append(bool(from_synth))
        response.append(multitone)
        band.append(min(0.5, band_4x / rate) if band_4x and rate >= FOUR_TIMES_RATE else 0.5)
    x = torch.from_numpy(np.stack(xs)).unsqueeze(-1)
    y = torch.from_numpy(np.stack(ys)).unsqueeze(-1)
    return Batch(x, y, coefficients, flags, response, band if band_4x else None)


def band_energy(x, band):
    """Energy of each row of x (BATCH, N) up to band (BATCH,), a fraction
    of the sample rate, from its DFT (Parseval: the time-domain energy when
    band is 0.5)."""
    n = x.shape[1]
    k = torch.arange(n // 2 + 1, dtype=torch.float32) / n
    both_sides = torch.full_like(k, 2.0)
    both_sides[0] = 1.0
    if n % 2 == 0:
        both_sides[-1] = 1.0
    mask = (k.unsqueeze(0) <= band.unsqueeze(1)).float() * both_sides / n
    return torch.sum(mask * torch.abs(torch.fft.rfft(x, dim=1)) ** 2, dim=1)


def segment_esr_loss(out, target, coefficient=common.PRE_EMPHASIS, weight=None, band=None):
    """coefficient: a number or a (BATCH, 1) tensor, one per segment;
    weight: None or a (BATCH,) tensor, each segment's ratio multiplied by
    it before the mean; band: None or a (BATCH,) tensor, the highest
    frequency each segment's error and energy count at."""
    o = out[:, 1:, 0] - coefficient * out[:, :-1, 0]
    t = target[:, 1:, 0] - coefficient * target[:, :-1, 0]
    if band is None:
        num = torch.sum((t - o) ** 2, dim=1)
        energy = torch.sum(t ** 2, dim=1)
    else:
        num = band_energy(t - o, band)
        energy = band_energy(t, band)
    floor = (FLOOR_RMS * (1 - coefficient)) ** 2 * t.shape[1]
    den = torch.maximum(energy, torch.as_tensor(floor).reshape(-1))
    if weight is not None:
        return torch.mean(weight * num / den)
    return torch.mean(num / den)


def symmetry_loss(out, out_mirrored, target):
    """Even part of the network, output(x) + output(-x), first-differenced
    so that its rest offset and slow even content do not dominate, against
    the target's differenced energy (quiet segments: the circuit is
    symmetric there)."""
    if out.shape[0] == 0:
        return out.new_zeros(())
    even = out[:, :, 0] + out_mirrored[:, :, 0]
    d = even[:, 1:] - even[:, :-1]
    t = target[:, 1:, 0] - target[:, :-1, 0]
    floor = (FLOOR_RMS * 0.1) ** 2 * t.shape[1]
    return torch.mean(torch.sum(d ** 2, dim=1) / torch.clamp(torch.sum(t ** 2, dim=1), min=floor))


def linearity_loss(out, out_halved, target):
    """Nonlinear part of the network, output(x) - 2 output(x / 2), first-
    differenced, against the target's differenced energy (clean variants on
    the synthetic segments: the circuit's own part lies 60 dB and more under
    the signal there, the treble products of a network's far less)."""
    n = out[:, :, 0] - 2.0 * out_halved[:, :, 0]
    d = n[:, 1:] - n[:, :-1]
    t = target[:, 1:, 0] - target[:, :-1, 0]
    floor = (FLOOR_RMS * 0.1) ** 2 * t.shape[1]
    return torch.mean(torch.sum(d ** 2, dim=1) / torch.clamp(torch.sum(t ** 2, dim=1), min=floor))


def spectral_loss(out, target):
    """Squared log-spectral error (bels) under a Blackman-Harris window, with
    a floor 120 dB under the segment's energy: low-level harmonics and
    intermodulation weigh as much as the fundamental."""
    n = out.shape[1]
    k = torch.arange(n, dtype=torch.float32) / n * 2 * np.pi
    window = 0.35875 - 0.48829 * torch.cos(k) + 0.14128 * torch.cos(2 * k) - 0.01168 * torch.cos(3 * k)
    po = torch.abs(torch.fft.rfft(out[:, :, 0] * window, dim=1)) ** 2
    pt = torch.abs(torch.fft.rfft(target[:, :, 0] * window, dim=1)) ** 2
    eps = 1e-12 * torch.sum(pt, dim=1, keepdim=True) + 1e-30
    return torch.mean((torch.log10(po + eps) - torch.log10(pt + eps)) ** 2)


def dc_loss(out, target):
    """The chunk's mean error against the target's energy: DC and the
    lowest frequencies, which a chunk of pre-emphasised error hardly sees."""
    n = out.shape[1]
    e = torch.mean(out[:, :, 0] - target[:, :, 0], dim=1)
    den = torch.clamp(torch.mean(target[:, :, 0] ** 2, dim=1), min=FLOOR_RMS ** 2)
    return torch.mean(e ** 2 / den) * min(1.0, n / 4096)


def save(path, net, opt, steps, seconds):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    torch.save({"net": net.state_dict(), "opt": opt.state_dict(), "steps": steps, "seconds": seconds},
               path + ".tmp")
    os.replace(path + ".tmp", path)


def training_pairs(args, rate, material):
    pairs = common.load_pairs(args.variant, "train", rate, material, args.resampled_targets)
    if args.with_calibration:
        pairs += common.load_calibration_pairs(args.variant, rate, material, args.resampled_targets)
    return pairs


def keep_fixed_units(net):
    """Holds the units that bass_unit.py, treble_unit.py and
    difference_tone.py set up (their gates read no unit, which no trained
    unit's do) as they are: their input weights are small (some 1e-5 for the
    corner unit), and one step of Adam would change them many times over.
    Their readers' weights still train."""
    units = net.rec.hidden_size
    fixed = common.fixed_units(net.rec.weight_hh_l0.detach().numpy())
    if not fixed:
        raise ValueError("the model has no fixed units")
    rows = torch.tensor([g * units + u for u in fixed for g in range(4)])

    def hold(grad):
        grad = grad.clone()
        grad[rows] = 0
        return grad

    for p in (net.rec.weight_ih_l0, net.rec.weight_hh_l0, net.rec.bias_ih_l0, net.rec.bias_hh_l0):
        p.register_hook(hold)
    print("units", fixed, "held", flush=True)


def load_model_file(net, path):
    """Starts from a model file (export.py's format): the fixed scales are
    taken back out of the weights."""
    arrays = common.read_model_file(path)
    arrays["rec.weight_ih_l0"] /= net.input_scale
    arrays["lin.weight"] /= net.output_scale
    arrays["lin.bias"] /= net.output_scale
    net.load_state_dict({k: torch.tensor(v, dtype=torch.float32) for k, v in arrays.items()})


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("variant")
    ap.add_argument("--minutes", type=float, required=True)
    ap.add_argument("--resume", action="store_true")
    ap.add_argument("--from-model", help="start from this model file's weights")
    ap.add_argument("--burn-in", type=int, default=BURN_IN)
    ap.add_argument("--chunk", type=int, default=CHUNK)
    ap.add_argument("--chunks", type=int, default=CHUNKS_PER_SEGMENT)
    ap.add_argument("--batch", type=int, default=BATCH)
    ap.add_argument("--synthetic-share", type=float, default=0.0,
                    help="share of each batch drawn from synthetic.py's signals")
    ap.add_argument("--spectral-weight", type=float, default=0.0)
    ap.add_argument("--symmetry-weight", type=float, default=0.0,
                    help="differenced even-part penalty on quiet segments (clean variants)")
    ap.add_argument("--symmetry-rms", type=float, default=0.005,
                    help="segments whose input RMS is below this count as quiet")
    ap.add_argument("--dc-weight", type=float, default=0.0)
    ap.add_argument("--synthetic-esr-weight", type=float, default=1.0,
                    help="the synthetic segments' weight in the ratio against the music's: their "
                         "gain and phase, top octave included, which the spectral term hardly weighs")
    ap.add_argument("--response-weight", type=float, default=None,
                    help="the multitones' weight in the ratio, unemphasised (default: the "
                         "synthetic segments' weight): the response's gain and phase, tone by tone")
    ap.add_argument("--band-4x", type=float, default=None,
                    help="at the 4x rates the error counts only up to this frequency (Hz): above "
                         "it the circuit's response at twice the frequency would pull the 2x "
                         "rates' treble, and a 4x-oversampled host signal has no content there")
    ap.add_argument("--linearity-weight", type=float, default=0.0,
                    help="penalty on output(x) - 2 output(x/2) on the synthetic segments (clean variants)")
    ap.add_argument("--resampled-targets", action="store_true",
                    help="clips not yet simulated at a rate train on the 96 kHz run resampled")
    ap.add_argument("--with-calibration", action="store_true",
                    help="the calibration program (training clips) is trained on too")
    ap.add_argument("--threads", type=int, default=1)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--lr", type=float, default=4e-3)
    ap.add_argument("--keep-fixed-units", action="store_true",
                    help="the units set up by hand (bass_unit.py, treble_unit.py, "
                         "difference_tone.py) do not train")
    ap.add_argument("--checkpoint", help="checkpoint file (default work/checkpoints/VARIANT.pt); "
                    "runs of one variant side by side need one each")
    ap.add_argument("--rate-weights", default="",
                    help="the rates trained on and how often each is drawn, "
                         "e.g. 88200:0.4,96000:0.2,176400:0.2,192000:0.2")
    args = ap.parse_args()

    torch.set_num_threads(args.threads)
    torch.manual_seed(args.seed)
    rng = np.random.default_rng(args.seed)
    material = common.load_material()
    rate_weights = parse_rate_weights(args.rate_weights)
    # in the simulation's order, so a seed draws the same batches however the
    # option is written
    rates = sorted(rate_weights, key=common.RATES.index)
    data = {r: training_pairs(args, r, material) for r in rates}
    synth = synthetic.load(args.variant, rates) if args.synthetic_share > 0 else {}
    synth_kinds = synthetic.kinds()
    print(args.variant, {r: len(p) for r, p in data.items()}, {r: len(p) for r, p in synth.items()}, flush=True)

    net = common.PreampNet()
    if args.from_model:
        load_model_file(net, args.from_model)
    if args.keep_fixed_units:
        keep_fixed_units(net)
    opt = torch.optim.Adam(net.parameters(), lr=args.lr)
    path = args.checkpoint or checkpoint_path(args.variant)
    steps_done = 0
    seconds_done = 0.0
    if args.resume and os.path.exists(path):
        ck = torch.load(path)
        net.load_state_dict(ck["net"])
        opt.load_state_dict(ck["opt"])
        steps_done = ck["steps"]
        seconds_done = ck.get("seconds", 0.0)
    for group in opt.param_groups:
        group["lr"] = args.lr

    deadline = time.time() + args.minutes * 60
    start_time = time.time()
    step = 0
    recent = []
    batches = 0
    last_reload = time.time()
    while time.time() < deadline:
        if time.time() - last_reload > RELOAD_SECONDS:
            data = {r: training_pairs(args, r, material) for r in rates}
            if args.synthetic_share > 0:
                synth = synthetic.load(args.variant, rates)
            last_reload = time.time()
            print(args.variant, {r: len(p) for r, p in data.items()}, {r: len(p) for r, p in synth.items()},
                  flush=True)
        batch = make_batch(data, rng, rate_weights, synth, args.synthetic_share,
                           args.burn_in, args.chunk, args.chunks, args.batch, synth_kinds, args.band_4x)
        x, y = batch.x, batch.y
        segment_weight = 1.0 + (args.synthetic_esr_weight - 1.0) * batch.synthetic.float()
        if args.response_weight is not None:
            segment_weight[batch.response] = args.response_weight
        mirrored = args.symmetry_weight > 0
        if mirrored:
            # the network runs on the quiet segments' -x beside the batch
            quiet = (torch.sqrt(torch.mean(batch.x[:, :, 0] ** 2, dim=1)) < args.symmetry_rms)
            x = torch.cat([x, -x[quiet]])
        halved = args.linearity_weight > 0 and bool(batch.synthetic.any())
        if halved:
            # ... and on the synthetic segments' x / 2
            x = torch.cat([x, 0.5 * batch.x[batch.synthetic]])
        with torch.no_grad():
            _, state = net(x[:, :args.burn_in])
        for c in range(args.chunks):
            a = args.burn_in + c * args.chunk
            out, state = net(x[:, a:a + args.chunk], state)
            target = y[:, a:a + args.chunk]
            extra = out[args.batch:]
            out = out[:args.batch]
            if mirrored:
                out_mirrored, extra = extra[:int(quiet.sum())], extra[int(quiet.sum()):]
            if halved:
                out_halved = extra
            loss = segment_esr_loss(out, target, batch.coefficient, segment_weight, batch.band)
            # logged: ESR, DC, symmetry, spectral, linearity
            terms = [loss.item(), 0.0, 0.0, 0.0, 0.0]
            if args.dc_weight > 0 and bool((~batch.synthetic).any()):
                term = args.dc_weight * dc_loss(out[~batch.synthetic], target[~batch.synthetic])
                loss = loss + term
                terms[1] = term.item()
            if mirrored:
                term = args.symmetry_weight * symmetry_loss(out[quiet], out_mirrored, target[quiet])
                loss = loss + term
                terms[2] = term.item()
            if halved:
                term = args.linearity_weight * linearity_loss(out[batch.synthetic], out_halved,
                                                              target[batch.synthetic])
                loss = loss + term
                terms[4] = term.item()
            if args.spectral_weight > 0 and bool(batch.synthetic.any()):
                term = args.spectral_weight * spectral_loss(out[batch.synthetic], target[batch.synthetic])
                loss = loss + term
                terms[3] = term.item()
            opt.zero_grad()
            loss.backward()
            torch.nn.utils.clip_grad_norm_(net.parameters(), 1.0)
            opt.step()
            state = tuple(s.detach() for s in state)
            recent.append(terms)
            step += 1
        batches += 1
        # about every 200 steps of the default chunk's length
        if batches % max(1, 200 // (args.chunks * max(1, args.chunk // CHUNK))) == 0:
            # cosine decay of the learning rate over the run
            frac = min(1.0, (time.time() - start_time) / (deadline - start_time))
            for group in opt.param_groups:
                group["lr"] = args.lr * (0.05 + 0.95 * 0.5 * (1 + np.cos(np.pi * frac)))
            parts = " ".join(f"{v:.5f}" for v in np.mean(recent, axis=0))
            print(f"{args.variant} step {steps_done + step} loss {parts} "
                  f"lr {opt.param_groups[0]['lr']:.2e}", flush=True)
            recent = []

            save(path, net, opt, steps_done + step, seconds_done + time.time() - start_time)

    seconds_done += time.time() - start_time
    save(path, net, opt, steps_done + step, seconds_done)
    result = common.evaluate(net, args.variant, material=material)
    for rate, (plain, emph) in result.items():
        print(f"{args.variant} {rate} Hz held-out ESR {100 * plain:.3f} % (pre-emphasised {100 * emph:.3f} %)")
    with open(os.path.splitext(path)[0] + ".eval.json", "w") as f:
        json.dump({"steps": steps_done + step, "train_seconds": seconds_done,
                   "esr": {str(r): v for r, v in result.items()}}, f, indent=1)


if __name__ == "__main__":
    sys.exit(main())
