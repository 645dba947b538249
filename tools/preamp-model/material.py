"""Renders the training material: generated MIDI phrases through fluidsynth,
espeak-ng speech and sox test signals, cut into clips of CLIP_SECONDS at
96 kHz and scaled to the levels the model stage sees.

Writes work/material/clips.npz: a (num_clips, samples) float32 array of
model-stage input at 96 kHz plus the split (train or held-out) and a label.
"""

import os
import struct
import subprocess
import sys
import tempfile

import numpy as np
from scipy.io import wavfile

HERE = os.path.dirname(os.path.abspath(__file__))
WORK = os.path.join(HERE, "work", "material")
RATE = 96000
CLIP_SECONDS = 4.0
SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
SEED = 20261213

NUM_MUSIC = 30
NUM_SPEECH = 8
NUM_TEST = 12
# Every HELD_OUT_EVERY-th clip of each kind is never trained on.
HELD_OUT_EVERY = 5

SENTENCES = [
    "The quick brown fox jumps over the lazy dog near the quiet river bank.",
    "Check one two, check one two, testing the microphone before the show.",
    "Every morning the baker opens the shop and the street smells of bread.",
    "She sells sea shells by the sea shore, and the shells she sells are real.",
    "Turn the gain down a little, the vocal is clipping on the loud chorus.",
    "A small boat drifted slowly past the lighthouse as the sun went down.",
    "Numbers: seven, eleven, forty two, one hundred and twelve, and ninety.",
    "Please leave a message after the tone and we will call you back soon.",
    "Loud voices and soft whispers both pass through the same amplifier.",
    "Winter came early that year, and the lake froze before December.",
]


# ----------------------------------------------------------------- MIDI

def _varlen(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append((value & 0x7F) | 0x80)
        value >>= 7
    return bytes(reversed(out))


def write_midi(path, events, ticks_per_beat=480, tempo_us=500000):
    """events: list of (tick, bytes) on one track."""
    events = sorted(events, key=lambda e: e[0])
    track = bytearray(b"\x00\xff\x51\x03" + tempo_us.to_bytes(3, "big"))
    last = 0
    for tick, msg in events:
        track += _varlen(tick - last) + msg
        last = tick
    track += b"\x00\xff\x2f\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, ticks_per_beat))
        f.write(b"MTrk" + struct.pack(">I", len(track)) + track)


PROGRAMS = [0, 4, 16, 24, 25, 27, 29, 30, 33, 38, 48, 52, 56, 61, 65, 71, 73, 81, 88, 105]
SCALES = [[0, 2, 4, 5, 7, 9, 11], [0, 2, 3, 5, 7, 8, 10], [0, 3, 5, 7, 10]]


def music_phrase(rng):
    """A few bars of melody, chords, bass and sometimes drums."""
    tpb = 480
    tempo = int(60e6 / rng.uniform(70, 160))
    root = int(rng.integers(40, 56))
    scale = SCALES[rng.integers(len(SCALES))]
    events = []
    lead, pad, bass = (int(p) for p in rng.choice(PROGRAMS, 3, replace=False))
    for ch, prog in ((0, lead), (1, pad), (2, bass)):
        events.append((0, bytes([0xC0 | ch, prog])))
    beats = 16
    # melody: random walk on the scale
    step = 0
    t = 0
    while t < beats * tpb:
        dur = int(rng.choice([tpb // 4, tpb // 2, tpb, tpb * 3 // 2]))
        step = int(np.clip(step + rng.integers(-3, 4), -7, 14))
        note = root + 12 + 12 * (step // len(scale)) + scale[step % len(scale)]
        vel = int(rng.integers(40, 127))
        events += [(t, bytes([0x90, note, vel])), (t + int(dur * 0.9), bytes([0x80, note, 0]))]
        t += dur
    # chords and bass, one per bar
    for bar in range(beats // 4):
        degree = int(rng.integers(0, len(scale)))
        chord = [root + scale[(degree + k) % len(scale)] + 12 * ((degree + k) // len(scale)) for k in (0, 2, 4)]
        t0, t1 = bar * 4 * tpb, (bar + 1) * 4 * tpb - 10
        vel = int(rng.integers(30, 110))
        for n in chord:
            events += [(t0, bytes([0x91, n, vel])), (t1, bytes([0x81, n, 0]))]
        for b in range(4):
            n = chord[0] - 12
            events += [(t0 + b * tpb, bytes([0x92, n, int(rng.integers(60, 127))])),
                       (t0 + b * tpb + tpb - 20, bytes([0x82, n, 0]))]
    if rng.random() < 0.6:
        for b in range(beats * 2):
            t0 = b * tpb // 2
            if b % 4 == 0:
                events += [(t0, bytes([0x99, 36, int(rng.integers(90, 127))])), (t0 + 100, bytes([0x89, 36, 0]))]
            if b % 4 == 2:
                events += [(t0, bytes([0x99, 38, int(rng.integers(80, 127))])), (t0 + 100, bytes([0x89, 38, 0]))]
            events += [(t0, bytes([0x99, 42, int(rng.integers(40, 100))])), (t0 + 60, bytes([0x89, 42, 0]))]
    return events, tpb, tempo


def render_music(rng, tmp, index):
    events, tpb, tempo = music_phrase(rng)
    mid = os.path.join(tmp, f"m{index}.mid")
    wav = os.path.join(tmp, f"m{index}.wav")
    write_midi(mid, events, tpb, tempo)
    subprocess.run(["fluidsynth", "-ni", "-q", "-g", "0.6", "-r", str(RATE), "-o", "synth.reverb.active=0",
                    "-F", wav, SOUNDFONT, mid], check=True, capture_output=True)
    return read_mono(wav)


def render_speech(rng, tmp, index):
    raw = os.path.join(tmp, f"s{index}.wav")
    wav = os.path.join(tmp, f"s{index}r.wav")
    voice = str(rng.choice(["en", "en-us", "en+f3", "en+m3", "en+f2", "en-gb"]))
    text = SENTENCES[index % len(SENTENCES)] + " " + SENTENCES[(index + 3) % len(SENTENCES)]
    subprocess.run(["espeak-ng", "-v", voice, "-s", str(int(rng.integers(130, 190))), "-w", raw, text],
                   check=True, capture_output=True)
    subprocess.run(["sox", raw, "-r", str(RATE), "-b", "32", "-e", "floating-point", wav, "rate", "-v"],
                   check=True, capture_output=True)
    return read_mono(wav)


def render_test_signal(rng, tmp, index):
    """Sweeps, noise bursts and tones with level ramps, from sox."""
    wav = os.path.join(tmp, f"t{index}.wav")
    kind = index % 4
    d = str(CLIP_SECONDS)
    if kind == 0:
        effect = ["synth", d, "sine", "20-20000"]
    elif kind == 1:
        effect = ["synth", d, str(rng.choice(["pinknoise", "whitenoise", "brownnoise"])), "trapezium", "0.5", "0.02"]
    elif kind == 2:
        f = int(rng.choice([40, 80, 110, 220, 440, 1000, 3000]))
        effect = ["synth", d, str(rng.choice(["sine", "square", "sawtooth", "triangle"])), str(f),
                  "fade", "t", "1.5", d, "1.5"]
    else:
        effect = ["synth", d, "sine", "30-8000", "synth", d, "pinknoise", "mix", "tremolo", "3", "60"]
    subprocess.run(["sox", "-n", "-r", str(RATE), "-b", "32", "-e", "floating-point", "-c", "1", wav] + effect,
                   check=True, capture_output=True)
    return read_mono(wav)


def read_mono(path):
    rate, data = wavfile.read(path)
    if rate != RATE:
        raise RuntimeError(f"{path}: rate {rate}")
    data = data.astype(np.float64)
    if data.dtype.kind == "i" or np.max(np.abs(data)) > 2:
        data = data / 32768.0
    if data.ndim == 2:
        data = data.mean(axis=1)
    return data


def take_clip(signal, rng):
    n = int(CLIP_SECONDS * RATE)
    if len(signal) < n:
        signal = np.concatenate([signal, np.zeros(n - len(signal))])
    start = int(rng.integers(0, len(signal) - n + 1))
    clip = signal[start:start + n]
    # short fades so a clip starts and ends quietly like a real take
    fade = int(0.01 * RATE)
    ramp = np.linspace(0, 1, fade)
    clip = clip.copy()
    clip[:fade] *= ramp
    clip[-fade:] *= ramp[::-1]
    return clip


def scale_to_model_stage(clip, rng, index):
    """Host peak level from -40 to 0 dBFS times a drive gain of 0.05 to 0.5.

    Half of the clips sit at the default drive gain (0.05), where the level
    match of the plug-in is measured; some clips get a level ramp over their
    length."""
    peak = np.max(np.abs(clip)) + 1e-12
    host_db = rng.uniform(-40, 0)
    drive = 0.05 if index % 2 == 0 else float(np.exp(rng.uniform(np.log(0.05), np.log(0.5))))
    clip = clip / peak * 10 ** (host_db / 20) * drive
    if index % 3 == 1:
        ramp_db = np.linspace(rng.uniform(-30, 0), rng.uniform(-30, 0), len(clip))
        clip = clip * 10 ** (ramp_db / 20) / np.max(10 ** (ramp_db / 20))
    return clip, host_db, drive


# The plug-in's high-pass and low-pass knobs sit in front of the model stage;
# at their outermost settings they are one-pole filters at 20 Hz and 20 kHz,
# so the model stage never sees the material without them.
INPUT_HIGH_PASS_HZ = 20.0
INPUT_LOW_PASS_HZ = 20000.0


def model_stage_filters(clip):
    """The chain's one-pole (trapezoidal) high-pass and low-pass, in series."""
    g_hp = np.tan(np.pi * INPUT_HIGH_PASS_HZ / RATE)
    g_lp = np.tan(np.pi * INPUT_LOW_PASS_HZ / RATE)
    out = np.empty_like(clip)
    hp_state = lp_state = 0.0
    for i, x in enumerate(clip):
        high = (x - hp_state) / (g_hp + 1.0)
        hp_state = 2.0 * (x - high) - hp_state
        low = (high * g_lp + lp_state) / (g_lp + 1.0)
        lp_state = 2.0 * low - lp_state
        out[i] = low
    return out


def main():
    os.makedirs(WORK, exist_ok=True)
    rng = np.random.default_rng(SEED)
    clips, labels, split = [], [], []
    with tempfile.TemporaryDirectory(prefix="halvane-material-") as tmp:
        jobs = [("music", render_music, NUM_MUSIC), ("speech", render_speech, NUM_SPEECH),
                ("test", render_test_signal, NUM_TEST)]
        for kind, render, count in jobs:
            for i in range(count):
                source = render(rng, tmp, i)
                clip = take_clip(source, rng)
                clip, host_db, drive = scale_to_model_stage(clip, rng, len(clips))
                clip = model_stage_filters(clip)
                clips.append(clip.astype(np.float32))
                labels.append(f"{kind}{i:02d} host {host_db:+.1f} dBFS drive {drive:.3f}")
                split.append("held-out" if i % HELD_OUT_EVERY == HELD_OUT_EVERY - 1 else "train")
                print(labels[-1], split[-1], flush=True)
    np.savez(os.path.join(WORK, "clips.npz"), clips=np.stack(clips), labels=np.array(labels),
             split=np.array(split), rate=RATE)
    print(f"{len(clips)} clips, {len(clips) * CLIP_SECONDS:.0f} s at {RATE} Hz, "
          f"{split.count('held-out')} held out")


if __name__ == "__main__":
    sys.exit(main())
