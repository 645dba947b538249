#pragma once

#include "EvalClips.h"

#include <vector>

class NeuralPreampModel;

/** Sums of squared error and target, plain, after the first-order
    pre-emphasis 1 - 0.85 z^-1 that the training loss used, and after the
    chain's 20 Hz output high-pass (second order, Q 0.7071). */
struct EsrSums
{
    double plainError = 0.0, plainTarget = 0.0;
    double emphasisedError = 0.0, emphasisedTarget = 0.0;
    double highPassedError = 0.0, highPassedTarget = 0.0;

    double plain() const { return plainTarget > 0.0 ? plainError / plainTarget : 0.0; }
    double emphasised() const { return emphasisedTarget > 0.0 ? emphasisedError / emphasisedTarget : 0.0; }
    double highPassed() const { return highPassedTarget > 0.0 ? highPassedError / highPassedTarget : 0.0; }
};

/** Zeros run through a freshly cleared model before every clip, as in
    training: the network settles to its resting state first. */
constexpr int modelWarmUpSamples = 4096;

/** Clears the model, runs the warm-up zeros and then the input, in blocks
    of 512 samples with denormals flushed as in the plug-in. restOutput, if
    given, receives the last output of the warm-up: the model at rest. */
std::vector<float> runModelOnClip (NeuralPreampModel& model, const std::vector<float>& input, float* restOutput = nullptr);

void addToEsr (EsrSums& sums, const std::vector<float>& target, const std::vector<float>& output, double sampleRate);

/** ESR of the model over all clips (each run from a cleared model). */
EsrSums scoreModel (NeuralPreampModel& model, const std::vector<EvalClip>& clips, double sampleRate);

/** RMS gain of the model over all clips' inputs, as a linear factor. */
double modelLevelGain (NeuralPreampModel& model, const std::vector<EvalClip>& clips);
