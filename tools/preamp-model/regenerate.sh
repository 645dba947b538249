#!/bin/sh
# Regenerates the four preamp models from scratch: training material, circuit
# simulation, calibration, training, export to resources/, held-out data for
# the evaluation tool and the unit test's clips, and the evaluation itself.
#
# Usage: tools/preamp-model/regenerate.sh [TRAIN_MINUTES [TUNE_MINUTES [POLISH_MINUTES]]]
#   TRAIN_MINUTES  training time per model (default 60); the four models
#                  train side by side, one thread each.
#   TUNE_MINUTES   fine-tuning of the exported models with the terms for
#                  quiet harmonics, treble and the rest state (default 80).
#   POLISH_MINUTES the last training stage, after the clean models get the
#                  unit for the input transformer's corner (default 30);
#                  then the clean models get two linear units that set
#                  their top octave right at every rate (treble_unit.py)
#                  and their corner set anew (bass_unit.py --retune);
#                  then two units for the circuit's second-order
#                  distortion of the top octave (difference_tone.py);
#                  and the dense layer of HV_Mic_Z and of the Overdrive
#                  models is fitted to the circuit's harmonics and
#                  products at every rate (dense_fit.py).
# Environment: PROCS (ngspice processes, default 4), BUILD_DIR (CMake build
# folder for the evaluation tool, default build-model-eval).
set -eu

HERE=$(cd "$(dirname "$0")" && pwd)
REPO=$(cd "$HERE/../.." && pwd)
MINUTES=${1:-60}
TUNE_MINUTES=${2:-80}
POLISH_MINUTES=${3:-30}
PROCS=${PROCS:-4}
BUILD_DIR=${BUILD_DIR:-$REPO/build-model-eval}
# Debian's python3 carries python3-torch; another python3 may come first on PATH.
PY=/usr/bin/python3
VARIANTS="HV_Mic HV_Mic_Z HV_Mic_Ovd HV_Mic_Z_Ovd"

cd "$HERE"
mkdir -p work/logs

echo "== material"
$PY material.py > work/logs/material.log

echo "== circuit simulation ($PROCS ngspice processes)"
rm -f work/calibration.json
$PY simulate.py --procs "$PROCS" > work/logs/simulate.log
$PY synthetic.py --procs "$PROCS" > work/logs/synthetic.log

echo "== training ($MINUTES min per model)"
for v in $VARIANTS; do
    $PY -u train.py "$v" --minutes "$MINUTES" --seed 1 > "work/logs/train-$v.log" 2>&1 &
done
wait
for v in $VARIANTS; do
    tail -n 4 "work/logs/train-$v.log"
    $PY export.py "$v"
done

echo "== test signals and their circuit runs"
$PY eval_signals.py --procs "$PROCS"

echo "== fine-tuning, first stage ($TUNE_MINUTES min per model)"
tune() {
    # tune STAGE MINUTES ARGS...: the four models side by side, each from its exported file
    stage=$1 minutes=$2
    shift 2
    for v in $VARIANTS; do
        case $v in
            *Ovd) terms="$OVERDRIVE_TERMS" ;;
            *) terms="$CLEAN_TERMS" ;;
        esac
        $PY -u train.py "$v" --minutes "$minutes" --from-model "$REPO/resources/$v.json" \
            --chunk 2048 --chunks 4 --burn-in 4096 --batch 8 --with-calibration --synthetic-share 0.5 \
            --spectral-weight 0.03 --dc-weight 1 "$@" $terms > "work/logs/$stage-$v.log" 2>&1 &
    done
    wait
    for v in $VARIANTS; do
        tail -n 4 "work/logs/$stage-$v.log"
        $PY export.py "$v"
    done
}
CLEAN_TERMS="--symmetry-weight 300 --linearity-weight 100 --rate-weights 88200:0.2,96000:0.2,176400:0.3,192000:0.3"
OVERDRIVE_TERMS=""
tune tune "$TUNE_MINUTES" --lr 4e-4 --seed 12

echo "== the input transformer's corner (clean variants), then the last stage ($POLISH_MINUTES min)"
for v in HV_Mic HV_Mic_Z; do
    $PY bass_unit.py "$v"
done
CLEAN_TERMS="--symmetry-weight 300 --linearity-weight 10 --keep-fixed-units"
tune polish "$POLISH_MINUTES" --lr 1e-4 --seed 41 --synthetic-esr-weight 20

echo "== the top octave at every rate, then the corner anew (clean variants)"
# The trained units' share of the output: as much as the shipped models' top-
# octave intermodulation and distortion at -3 dBFS allowed in
# halvane_model_eval's table; a new training run measures these anew.
$PY treble_unit.py HV_Mic --min-share 0.05 --max-share 0.06
$PY treble_unit.py HV_Mic_Z --max-share 0.11
for v in HV_Mic HV_Mic_Z; do
    $PY bass_unit.py "$v" --retune
done
for v in HV_Mic HV_Mic_Z; do
    $PY difference_tone.py "$v"
done
# HV_Mic_Z's trained units fold their treble products onto 18 and 21 kHz at
# 96 kHz; its dense layer is fitted anew with the corner and difference-tone
# units held, and the calibration music's plain error holding its level.
# On HV_Mic the same fit loses the twin-tone products its difference-tone units set.
$PY dense_fit.py HV_Mic_Z --ridge 1e-4 --harmonic-weight 10 --product-weight 1 --response-weight 3 \
    --level-weight 1e8 --hold-shaped-units

echo "== the Overdrive models' dense layer fitted to the circuit's harmonics at every rate"
# As far as halvane_model_eval's table allowed: for HV_Mic_Z_Ovd a stronger
# pull towards the twin-tone products kept them but lost the 5 kHz harmonics,
# and without the held treble phase its 19 kHz rule failed.
$PY dense_fit.py HV_Mic_Ovd --ridge 1e-3 --harmonic-weight 5 --product-weight 1 --response-weight 3
$PY dense_fit.py HV_Mic_Z_Ovd --ridge 3e-5 --harmonic-weight 3 --product-weight 0.3 --response-weight 3 \
    --loud-tolerance 0.2 --hold-treble-phase 300
# HV_Mic_Ovd's 4x rates led the circuit at 19 kHz by more than one set of
# weights needs, and its 2x rates' top octave was 0.6 dB low: two linear
# units, fitted to the worst errors, with its trained units (and their
# distortion) kept at 90 to 110 % of their share. HV_Mic_Z_Ovd loses its
# quiet harmonics to the same stage.
$PY treble_unit.py HV_Mic_Ovd --min-share 0.9 --max-share 1.1 --minimax 0.06

echo "== held-out data and test clips"
$PY eval_data.py

echo "== evaluation through the plug-in's runtime"
cmake -S "$REPO" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DHALVANE_BUILD_TESTS=OFF > /dev/null
cmake --build "$BUILD_DIR" --target halvane_model_eval -j4 > /dev/null
"$(find "$BUILD_DIR" -name halvane_model_eval -type f -perm -u+x | head -n 1)" \
    --models "$REPO/resources" --data "$HERE/work/eval"
