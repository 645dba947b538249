#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** One held-out clip: the model stage's input and the circuit's output at
    the same rate (no output for calibration program). */
struct EvalClip
{
    std::vector<float> input;
    std::vector<float> target;
};

/** Reads every .f32 file of a folder, in name order: raw little-endian
    32-bit floats, numChannels interleaved; channel 0 is the input, channel 1
    (when there are two) the circuit's output. Returns an empty list when the
    folder holds none. Throws std::runtime_error on a file of the wrong size. */
std::vector<EvalClip> loadEvalClips (const juce::File& folder, int numChannels);
