"""Writes a trained checkpoint as the plug-in's model file: one line of JSON
with "model_data" and the six "state_dict" arrays, PyTorch gate order.

The dense layer's bias is set so that the network rests at 0 on silence,
as the circuit does behind its output coupling: training leaves a constant
offset there that no term of the loss weighs much.

Usage: export.py VARIANT [--out resources/VARIANT.json] [--from-model FILE]
"""

import argparse
import json
import os
import sys

import numpy as np
import torch

import common
import train

REPO = os.path.abspath(os.path.join(common.HERE, "..", ".."))

MODEL_DATA = {
    "model": "SimpleRNN",
    "input_size": 1,
    "skip": 1,
    "output_size": 1,
    "unit_type": "LSTM",
    "num_layers": 1,
    "hidden_size": 40,
    "bias_fl": True,
}


def to_lists(array):
    # float32 values, written as the shortest decimal that reads back to the
    # same double; the loader converts each to float.
    return np.asarray(array, dtype=np.float32).astype(np.float64).tolist()


# Zeros run to find the network's rest: far longer than it takes to settle.
REST_SAMPLES = 32768


def export(variant, out_path, from_model=None, checkpoint=None):
    net = common.PreampNet()
    if from_model:
        train.load_model_file(net, from_model)
        ck = {"steps": 0}
    else:
        ck = torch.load(checkpoint or train.checkpoint_path(variant))
        net.load_state_dict(ck["net"])
    size = write_model(net.export_dict(), out_path)
    print(f"{out_path}: {size} bytes, {ck['steps']} steps, {ck.get('seconds', 0) / 60:.1f} min trained")


def write_model(arrays, out_path):
    """Writes the plain network's arrays (export_dict's form) as a model
    file, its dense bias set so that it rests at 0 on silence; returns the
    file's size."""
    net = common.plain_network(arrays)
    arrays = dict(arrays)
    rest = common.run_net(net, np.zeros(REST_SAMPLES))[-1]
    arrays["lin.bias"] = arrays["lin.bias"] - rest
    state_dict = {
        "rec.weight_ih_l0": to_lists(arrays["rec.weight_ih_l0"]),   # 160 x 1
        "rec.weight_hh_l0": to_lists(arrays["rec.weight_hh_l0"]),   # 160 x 40
        "rec.bias_ih_l0": to_lists(arrays["rec.bias_ih_l0"]),       # 160
        "rec.bias_hh_l0": to_lists(arrays["rec.bias_hh_l0"]),       # 160
        "lin.weight": to_lists(arrays["lin.weight"]),               # 1 x 40
        "lin.bias": to_lists(arrays["lin.bias"]),                   # 1
    }
    shapes = {k: np.asarray(v).shape for k, v in state_dict.items()}
    expected = {"rec.weight_ih_l0": (160, 1), "rec.weight_hh_l0": (160, 40), "rec.bias_ih_l0": (160,),
                "rec.bias_hh_l0": (160,), "lin.weight": (1, 40), "lin.bias": (1,)}
    if shapes != expected:
        raise RuntimeError(f"unexpected shapes {shapes}")
    text = json.dumps({"model_data": MODEL_DATA, "state_dict": state_dict}, separators=(", ", ": "))
    with open(out_path + ".tmp", "w") as f:
        f.write(text)
    os.replace(out_path + ".tmp", out_path)
    return len(text)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("variant")
    ap.add_argument("--out")
    ap.add_argument("--from-model", help="re-export this model file instead of the checkpoint")
    ap.add_argument("--checkpoint", help="export this checkpoint (default work/checkpoints/VARIANT.pt)")
    args = ap.parse_args()
    out = args.out or os.path.join(REPO, "resources", args.variant + ".json")
    export(args.variant, out, args.from_model, args.checkpoint)


if __name__ == "__main__":
    sys.exit(main())
