#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** One test signal of tools/preamp-model/eval_signals.py: a sum of sines
    under an envelope, defined in seconds and hertz so that it can be built
    at any model-stage rate, and the window in which it is analysed. */
struct EvalSignal
{
    struct Tone
    {
        double frequency = 0.0, amplitude = 0.0, phase = 0.0;
    };

    juce::String name, kind;
    double level = 0.0; // host peak dBFS at the default drive
    std::vector<Tone> tones;
    double fadeIn = 0.0, length = 0.0, stop = 0.0, fadeOut = 0.0;
    double windowStart = 0.0, windowLength = 0.0;
    int circuitOffset = 0; // first sample of its window in the circuit file

    /** The model stage's input at this rate, as eval_signals.py builds it:
        the tones, faded in linearly, then faded out or cut dead at stop. */
    std::vector<float> render (double rate) const;

    int windowStartSample (double rate) const;
    int windowSamples (double rate) const;
};

struct EvalSignalSet
{
    double circuitRate = 0.0;
    std::vector<EvalSignal> signals;

    const EvalSignal* find (const juce::String& name) const;
};

/** Reads signals.json; throws std::runtime_error if it is missing or
    malformed. */
EvalSignalSet loadEvalSignals (const juce::File& file);

/** Reads a mono 32-bit float WAV (the circuit's windows, one after
    another); throws std::runtime_error on anything else. */
std::vector<float> readFloatWav (const juce::File& file, double& sampleRate);
