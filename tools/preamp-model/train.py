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

Usage: train.py VARIANT --minutes M [--resume] [--threads T] [--seed S] [--lr X]
       [--rate-weights 88200:0.4,96000:0.2,...]
"""

import argparse
import json
import os
import sys
import time

import numpy as np
import torch

import common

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


def make_batch(data, rng, rate_weights):
    """data: {rate: [(x, y)]} -> tensors (BATCH, length, 1)."""
    length = BURN_IN + CHUNK * CHUNKS_PER_SEGMENT
    rates = [r for r in data if data[r]]
    weights = np.array([rate_weights[r] for r in rates])
    weights /= weights.sum()
    xs, ys = [], []
    for b in range(BATCH):
        pairs = data[rates[rng.choice(len(rates), p=weights)]]
        x, y = pairs[rng.integers(len(pairs))]
        if rng.random() < 0.1:
            start = common.WARMUP - BURN_IN - int(rng.integers(0, CHUNK))
        else:
            start = int(rng.integers(0, len(x) - length))
        xs.append(x[start:start + length])
        ys.append(y[start:start + length])
    x = torch.from_numpy(np.stack(xs)).unsqueeze(-1)
    y = torch.from_numpy(np.stack(ys)).unsqueeze(-1)
    return x, y


def segment_esr_loss(out, target):
    o = out[:, 1:, 0] - common.PRE_EMPHASIS * out[:, :-1, 0]
    t = target[:, 1:, 0] - common.PRE_EMPHASIS * target[:, :-1, 0]
    num = torch.sum((t - o) ** 2, dim=1)
    floor = (FLOOR_RMS * (1 - common.PRE_EMPHASIS)) ** 2 * t.shape[1]
    den = torch.clamp(torch.sum(t ** 2, dim=1), min=floor)
    return torch.mean(num / den)


def save(path, net, opt, steps, seconds):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    torch.save({"net": net.state_dict(), "opt": opt.state_dict(), "steps": steps, "seconds": seconds},
               path + ".tmp")
    os.replace(path + ".tmp", path)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("variant")
    ap.add_argument("--minutes", type=float, required=True)
    ap.add_argument("--resume", action="store_true")
    ap.add_argument("--threads", type=int, default=1)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--lr", type=float, default=4e-3)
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
    data = {r: common.load_pairs(args.variant, "train", r, material) for r in rates}
    print(args.variant, {r: len(p) for r, p in data.items()}, flush=True)

    net = common.PreampNet()
    opt = torch.optim.Adam(net.parameters(), lr=args.lr)
    path = checkpoint_path(args.variant)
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
    best = None
    step = 0
    recent = []
    last_reload = time.time()
    while time.time() < deadline:
        if time.time() - last_reload > RELOAD_SECONDS:
            data = {r: common.load_pairs(args.variant, "train", r, material) for r in rates}
            last_reload = time.time()
            print(args.variant, {r: len(p) for r, p in data.items()}, flush=True)
        x, y = make_batch(data, rng, rate_weights)
        with torch.no_grad():
            _, state = net(x[:, :BURN_IN])
        for c in range(CHUNKS_PER_SEGMENT):
            a = BURN_IN + c * CHUNK
            out, state = net(x[:, a:a + CHUNK], state)
            loss = segment_esr_loss(out, y[:, a:a + CHUNK])
            opt.zero_grad()
            loss.backward()
            torch.nn.utils.clip_grad_norm_(net.parameters(), 1.0)
            opt.step()
            state = tuple(s.detach() for s in state)
            recent.append(loss.item())
            step += 1
        if step % 200 == 0:
            # cosine decay of the learning rate over the run
            frac = min(1.0, (time.time() - start_time) / (deadline - start_time))
            for group in opt.param_groups:
                group["lr"] = args.lr * (0.05 + 0.95 * 0.5 * (1 + np.cos(np.pi * frac)))
            print(f"{args.variant} step {steps_done + step} loss {np.mean(recent):.5f} "
                  f"lr {opt.param_groups[0]['lr']:.2e}", flush=True)
            recent = []

            save(path, net, opt, steps_done + step, seconds_done + time.time() - start_time)

    seconds_done += time.time() - start_time
    save(path, net, opt, steps_done + step, seconds_done)
    result = common.evaluate(net, args.variant, material=material)
    for rate, (plain, emph) in result.items():
        print(f"{args.variant} {rate} Hz held-out ESR {100 * plain:.3f} % (pre-emphasised {100 * emph:.3f} %)")
    with open(os.path.join(common.WORK, "checkpoints", args.variant + ".eval.json"), "w") as f:
        json.dump({"steps": steps_done + step, "train_seconds": seconds_done,
                   "esr": {str(r): v for r, v in result.items()}}, f, indent=1)


if __name__ == "__main__":
    sys.exit(main())
