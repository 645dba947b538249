"""Runs every clip of the material through the reference circuit, for each
variant and model-stage rate, in parallel ngspice processes.

Results (output volts, float32) are cached in work/sim/<variant>/<rate>/;
a job whose file exists is skipped, so an interrupted run resumes.

Usage: simulate.py [--procs N] [--only-96k]
"""

import argparse
import os
import sys
from multiprocessing import Pool

import numpy as np
from scipy.signal import resample_poly

import spice

HERE = os.path.dirname(os.path.abspath(__file__))
WORK = os.path.join(HERE, "work")
MATERIAL_RATE = 96000
RATES = [96000, 88200, 176400, 192000]
# ngspice reads the input as straight lines between points: feed it an
# oversampled copy (about 370 kHz) so that this reconstruction does not droop
# in the audio band or differ between the rates.
SPICE_OVERSAMPLING = {88200: 4, 96000: 4, 176400: 2, 192000: 2}
# Every clip is simulated at 96 kHz; at the other rates every held-out clip
# and every OTHER_RATE_EVERY-th training clip.
OTHER_RATE_EVERY = 2
# Calibration: host program at -18 dBFS RMS times the default drive gain.
CAL_HOST_RMS_DB = -18.0
CAL_DRIVE = 0.05
CAL_CLIPS = 4


def resample(x, from_rate, to_rate):
    if from_rate == to_rate:
        return np.asarray(x, dtype=np.float64)
    g = np.gcd(int(from_rate), int(to_rate))
    return resample_poly(np.asarray(x, dtype=np.float64), int(to_rate) // g, int(from_rate) // g)


def clip_at_rate(clip, rate):
    return resample(clip, MATERIAL_RATE, rate)


def sim_path(variant, rate, name):
    return os.path.join(WORK, "sim", variant, str(rate), name + ".npy")


_material = None


def job_input(rate, name):
    """The model-stage input of a job, rebuilt in the worker so that the job
    list stays small."""
    global _material
    if _material is None:
        _material = dict(np.load(os.path.join(WORK, "material", "clips.npz")))
    if name.startswith("cal"):
        return clip_at_rate(calibration_clips(_material)[int(name[3:])], rate)
    return clip_at_rate(_material["clips"][int(name[4:])], rate)


def run_job(job):
    variant, rate, name = job[:3]
    x = job[3] if len(job) > 3 else job_input(rate, name)
    path = sim_path(variant, rate, name)
    if os.path.exists(path):
        return path
    up = SPICE_OVERSAMPLING[rate]
    drive = resample(x, rate, rate * up)
    y = spice.simulate_grid(drive, rate * up, rate, variant)
    y = y[:len(x)]
    os.makedirs(os.path.dirname(path), exist_ok=True)
    np.save(path + ".tmp.npy", y.astype(np.float32))
    os.replace(path + ".tmp.npy", path)
    print("done", variant, rate, name, flush=True)
    return path


def calibration_clips(material):
    """Training music clips brought to -18 dBFS RMS at the host and the
    default drive gain."""
    out = []
    for i in range(len(material["clips"])):
        if str(material["split"][i]) == "train" and str(material["labels"][i]).startswith("music"):
            clip = material["clips"][i].astype(np.float64)
            rms = np.sqrt(np.mean(clip ** 2))
            out.append(clip / rms * 10 ** (CAL_HOST_RMS_DB / 20) * CAL_DRIVE)
        if len(out) == CAL_CLIPS:
            break
    return out


def jobs_for(material, only_96k):
    clips = material["clips"]
    split = material["split"]
    variants = list(spice.VARIANTS)
    jobs = []
    train = [i for i in range(len(clips)) if split[i] == "train"]
    held = [i for i in range(len(clips)) if split[i] != "train"]
    for k in range(len(calibration_clips(material))):
        for v in variants:
            jobs.append((v, MATERIAL_RATE, f"cal{k}"))
    # everything at 96 kHz first, so training can start, then the other rates
    for i in held + train:
        for v in variants:
            jobs.append((v, MATERIAL_RATE, f"clip{i:03d}"))
    if not only_96k:
        for i in held + train[::OTHER_RATE_EVERY]:
            for rate in RATES[1:]:
                for v in variants:
                    jobs.append((v, rate, f"clip{i:03d}"))
    return [j for j in jobs if not os.path.exists(sim_path(j[0], j[1], j[2]))]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--procs", type=int, default=4)
    ap.add_argument("--only-96k", action="store_true")
    args = ap.parse_args()
    material = dict(np.load(os.path.join(WORK, "material", "clips.npz")))
    jobs = jobs_for(material, args.only_96k)
    print(f"{len(jobs)} simulations to run", flush=True)
    with Pool(args.procs) as pool:
        for _ in pool.imap_unordered(run_job, jobs):
            pass


if __name__ == "__main__":
    sys.exit(main())
