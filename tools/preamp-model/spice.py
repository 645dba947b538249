"""Runs the reference preamplifier netlist in ngspice on a block of samples."""

import os
import subprocess
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
NETLIST = os.path.join(HERE, "circuit", "preamp.cir")

# Switch combinations of the plug-in: secondary termination (input impedance
# times 25) and the feedback foot resistor.
VARIANTS = {
    "HV_Mic": {"zload": "30k", "rgain": "240"},
    "HV_Mic_Z": {"zload": "7.5k", "rgain": "240"},
    "HV_Mic_Ovd": {"zload": "30k", "rgain": "18"},
    "HV_Mic_Z_Ovd": {"zload": "7.5k", "rgain": "18"},
}

# Silence fed before every clip so the transient of starting the input file
# is not part of the result; the operating point is solved before that.
LEAD_IN_SECONDS = 0.05


def read_raw(path):
    """Reads an ngspice binary raw file; returns {name: array}."""
    with open(path, "rb") as f:
        data = f.read()
    marker = data.index(b"Binary:\n") + len(b"Binary:\n")
    header = data[:marker].decode("ascii", "replace").splitlines()
    num_vars = num_points = 0
    names = []
    in_vars = False
    for line in header:
        if line.startswith("No. Variables:"):
            num_vars = int(line.split(":")[1])
        elif line.startswith("No. Points:"):
            num_points = int(line.split(":")[1])
        elif line.startswith("Variables:"):
            in_vars = True
        elif in_vars and line.startswith("\t"):
            names.append(line.split()[1])
        elif line.startswith("Binary:"):
            break
    values = np.frombuffer(data[marker:marker + 8 * num_vars * num_points], dtype="<f8")
    values = values.reshape(num_points, num_vars)
    return {name: values[:, i] for i, name in enumerate(names)}


def simulate(x, rate, variant, node="out"):
    """Circuit response to the microphone EMF x (volts) sampled at rate."""
    return simulate_grid(x, rate, rate, variant, node)


def simulate_grid(x, input_rate, output_rate, variant, node="out"):
    """Circuit response to the microphone EMF x (volts, sampled at
    input_rate and joined by straight lines), returned as the voltage at
    `node` sampled at output_rate from the first input sample on."""
    params = VARIANTS[variant]
    lead_out = int(round(LEAD_IN_SECONDS * output_rate))
    ratio = input_rate // output_rate
    lead_in = lead_out * ratio
    drive = np.concatenate([np.zeros(lead_in), np.asarray(x, dtype=np.float64)])
    n = len(drive)
    num_out = (n - 1) // ratio + 1
    with tempfile.TemporaryDirectory(prefix="halvane-spice-") as tmp:
        src = os.path.join(tmp, "in.txt")
        t = np.arange(n) / input_rate
        np.savetxt(src, np.c_[t, drive], fmt="%.10g")
        netlist = open(NETLIST).read()
        netlist = netlist.replace("INPUTFILE", src)
        netlist = netlist.replace(".param zload=30k", ".param zload=" + params["zload"])
        netlist = netlist.replace(".param rgain=240", ".param rgain=" + params["rgain"])
        out = os.path.join(tmp, "out.raw")
        # The file source sets no breakpoints, so the solver only sees the
        # input at its own time points: its step must not exceed the input's
        # sample spacing. With the output period as the limit, the results
        # at the four rates disagreed by 0.1 to 0.5 % ESR and carried a
        # rate-dependent phase error; at this limit they agree within
        # 0.001 %, and halving it again changes the result by less than that.
        control = (
            ".options interp\n.control\nset filetype=binary\n"
            f"tran {1.0 / output_rate!r} {(num_out - 1) / output_rate!r} 0 {1.0 / input_rate!r}\n"
            f"write {out} v({node})\nquit\n.endc\n.end\n"
        )
        netlist = netlist.replace("\n.end\n", "\n" + control)
        cir = os.path.join(tmp, "run.cir")
        with open(cir, "w") as f:
            f.write(netlist)
        proc = subprocess.run(["ngspice", "-b", cir], capture_output=True, text=True)
        if proc.returncode != 0 or not os.path.exists(out):
            raise RuntimeError("ngspice failed:\n" + proc.stdout[-2000:] + proc.stderr[-2000:])
        y = read_raw(out)["v(" + node + ")"]
    if abs(len(y) - num_out) > 1:
        raise RuntimeError(f"ngspice returned {len(y)} points for {num_out} samples")
    return y[lead_out:num_out]
