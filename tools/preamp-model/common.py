"""Shared pieces of the training pipeline: the plug-in's gains at its
defaults, the data set of simulated clips, the network as the runtime runs
it, and the error measures."""

import argparse
import json
import os

import numpy as np
import torch

import simulate
import spice

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.abspath(os.path.join(HERE, "..", ".."))
WORK = os.path.join(HERE, "work")
RATES = simulate.RATES
VARIANTS = list(spice.VARIANTS)

# The chain around the model stage at the plug-in's defaults: drive 0.1
# (a gain of 0.05 before the model), auto gain 0.5 / 0.05^0.7 after it, then
# the level compensation of the variant's switch combination.
DRIVE_GAIN = np.float32(0.1) * np.float32(0.5)
AUTO_GAIN = float(np.float32(0.5) / np.power(np.float32(0.05), np.float32(0.7)))
COMPENSATION_DB = {
    "HV_Mic": -4.20041,
    "HV_Mic_Z": -0.742045,
    "HV_Mic_Ovd": -22.4951,
    "HV_Mic_Z_Ovd": -17.7065,
}
# The model's level gain on -18 dBFS RMS program that leaves the whole chain
# at unity.
TARGET_GAIN = {v: 1.0 / (float(DRIVE_GAIN) * AUTO_GAIN * 10 ** (c / 20)) for v, c in COMPENSATION_DB.items()}

# Zeros run through model and circuit before every clip: the circuit sits at
# its operating point, the network settles from its cleared state (the
# plug-in likewise runs silence through the chain after preparing).
WARMUP = 4096
PRE_EMPHASIS = 0.85


def load_material():
    return dict(np.load(os.path.join(WORK, "material", "clips.npz")))


def output_scale(variant):
    """Digital units per output volt, chosen so that the model's gain on the
    calibration program equals the variant's target gain."""
    path = os.path.join(WORK, "calibration.json")
    if os.path.exists(path):
        cal = json.load(open(path))
        if variant in cal:
            return cal[variant]
    material = load_material()
    num = den = 0.0
    for k, x in enumerate(simulate.calibration_clips(material)):
        y = np.load(simulate.sim_path(variant, simulate.MATERIAL_RATE, f"cal{k}")).astype(np.float64)
        num += np.sum(x ** 2)
        den += np.sum(y ** 2)
    scale = TARGET_GAIN[variant] * np.sqrt(num / den)
    cal = json.load(open(path)) if os.path.exists(path) else {}
    cal[variant] = float(scale)
    with open(path, "w") as f:
        json.dump(cal, f, indent=1)
    return float(scale)


def clip_names(material, split, rate):
    names = []
    for i in range(len(material["clips"])):
        if str(material["split"][i]) != split:
            continue
        name = f"clip{i:03d}"
        if os.path.exists(simulate.sim_path(VARIANTS[0], rate, name)):
            names.append((i, name))
    return names


def load_pairs(variant, split, rate, material=None, resampled=False):
    """(input, target) pairs with the warm-up zeros in front, float32.
    resampled: clips not simulated at this rate take the 96 kHz run
    resampled (the material is band-limited to 48 kHz; what the circuit
    adds above that is missing from such a target)."""
    material = material or load_material()
    scale = output_scale(variant)
    pairs = []
    names = clip_names(material, split, simulate.MATERIAL_RATE if resampled else rate)
    for i, name in names:
        path = simulate.sim_path(variant, rate, name)
        x = simulate.clip_at_rate(material["clips"][i], rate)
        if os.path.exists(path):
            y = np.load(path).astype(np.float64) * scale
        elif resampled and os.path.exists(simulate.sim_path(variant, simulate.MATERIAL_RATE, name)):
            y = simulate.clip_at_rate(np.load(simulate.sim_path(variant, simulate.MATERIAL_RATE, name)), rate) * scale
        else:
            continue
        n = min(len(x), len(y))
        z = np.zeros(WARMUP)
        pairs.append((np.concatenate([z, x[:n]]).astype(np.float32),
                      np.concatenate([z, y[:n]]).astype(np.float32)))
    return pairs


def load_calibration_pairs(variant, rate, material=None, resampled=False):
    """The calibration program (training music at -18 dBFS RMS) as training
    pairs, like load_pairs."""
    material = material or load_material()
    scale = output_scale(variant)
    pairs = []
    for k, clip in enumerate(simulate.calibration_clips(material)):
        path = simulate.sim_path(variant, rate, f"cal{k}")
        if not os.path.exists(path):
            path = simulate.sim_path(variant, simulate.MATERIAL_RATE, f"cal{k}") if resampled else None
            if path is None or not os.path.exists(path):
                continue
            y = simulate.clip_at_rate(np.load(path), rate) * scale
        else:
            y = np.load(path).astype(np.float64) * scale
        x = simulate.clip_at_rate(clip, rate)
        n = min(len(x), len(y))
        z = np.zeros(WARMUP)
        pairs.append((np.concatenate([z, x[:n]]).astype(np.float32),
                      np.concatenate([z, y[:n]]).astype(np.float32)))
    return pairs


class PreampNet(torch.nn.Module):
    """One LSTM layer of 40 units, a dense 40-to-1 output and the skip
    connection: y = dense(lstm(x)) + x.

    Fixed input and output scales condition the optimisation (microphone
    level in, line level out); export folds them into the input weights and
    the dense layer, so the file holds the plain network."""

    def __init__(self, input_scale=20.0, output_scale=2.0):
        super().__init__()
        self.rec = torch.nn.LSTM(1, 40, batch_first=True)
        self.lin = torch.nn.Linear(40, 1)
        self.input_scale = input_scale
        self.output_scale = output_scale

    def forward(self, x, state=None):
        h, state = self.rec(x * self.input_scale, state)
        return self.lin(h) * self.output_scale + x, state

    def export_dict(self):
        sd = {k: v.detach().double().numpy() for k, v in self.state_dict().items()}
        return {
            "rec.weight_ih_l0": sd["rec.weight_ih_l0"] * self.input_scale,
            "rec.weight_hh_l0": sd["rec.weight_hh_l0"],
            "rec.bias_ih_l0": sd["rec.bias_ih_l0"],
            "rec.bias_hh_l0": sd["rec.bias_hh_l0"],
            "lin.weight": sd["lin.weight"] * self.output_scale,
            "lin.bias": sd["lin.bias"] * self.output_scale,
        }


def plain_network(state_dict, dtype=torch.float32):
    """The network of a model file's arrays (export_dict's form: the fixed
    scales folded in), in float32 or float64."""
    net = PreampNet(1.0, 1.0).to(dtype)
    np_dtype = np.float64 if dtype == torch.float64 else np.float32
    net.load_state_dict({k: torch.tensor(np.asarray(v, dtype=np_dtype)) for k, v in state_dict.items()})
    return net


def model_file_parser():
    """Arguments of a script that rewrites one variant's model file:
    VARIANT [--model FILE] [--out FILE]; open_model_file reads them."""
    ap = argparse.ArgumentParser()
    ap.add_argument("variant")
    ap.add_argument("--model")
    ap.add_argument("--out")
    return ap


def open_model_file(parser):
    """Parses a model_file_parser's arguments and reads the model file:
    (arguments, the file read, its arrays). The file is --model, or else the
    variant's shipped file, which --out left out rewrites in place. The
    scripts run their network on one thread."""
    args = parser.parse_args()
    torch.set_num_threads(1)
    source = args.model or os.path.join(REPO, "resources", args.variant + ".json")
    return args, source, read_model_file(source)


def read_model_file(path):
    """A model file's six arrays, float64."""
    with open(path) as f:
        return {k: np.array(v, dtype=np.float64) for k, v in json.load(f)["state_dict"].items()}


def fixed_units(weight_hh):
    """Units set up by hand (bass_unit.py, treble_unit.py,
    difference_tone.py) in a recurrent weight array (4 x units rows: input,
    forget, cell, output gates): their gates read no unit, which no trained
    unit's do."""
    units = weight_hh.shape[1]
    return [u for u in range(units) if not np.asarray(weight_hh)[[u, units + u, 3 * units + u]].any()]


def pre_emphasis(x):
    return x[..., 1:] - PRE_EMPHASIS * x[..., :-1]


def esr(target, output, emphasis):
    target = np.asarray(target, dtype=np.float64)
    output = np.asarray(output, dtype=np.float64)
    if emphasis:
        target, output = pre_emphasis(target), pre_emphasis(output)
    return float(np.sum((target - output) ** 2) / np.sum(target ** 2))


def run_net(net, x):
    return run_net_batch(net, [x])[0]


def run_net_batch(net, xs, block=16384):
    """Runs equal-length inputs side by side (one batch), block by block
    with the state carried, so memory stays small."""
    x = torch.from_numpy(np.stack(xs).astype(np.float32)).unsqueeze(-1)
    out = np.zeros(x.shape[:2], dtype=np.float32)
    state = None
    with torch.no_grad():
        for a in range(0, x.shape[1], block):
            y, state = net(x[:, a:a + block], state)
            out[:, a:a + block] = y[:, :, 0].numpy()
    return list(out)


def evaluate(net, variant, rates=RATES, material=None):
    """ESR on the held-out clips per rate: (plain, pre-emphasised)."""
    result = {}
    for rate in rates:
        pairs = load_pairs(variant, "held-out", rate, material)
        if not pairs:
            continue
        n = min(len(x) for x, _ in pairs)
        outs = run_net_batch(net, [x[:n] for x, _ in pairs])
        t = np.concatenate([y[WARMUP:n] for _, y in pairs])
        o = np.concatenate([out[WARMUP:] for out in outs])
        result[rate] = (esr(t, o, False), esr(t, o, True))
    return result
