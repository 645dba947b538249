#pragma once

#include "models/PreampNetwork.h"

/** One implementation of the network's block loops. Every path gives the same
    output bits as the SSE path on the same processor; the wider ones only
    exist on processors that have the units, and the choice among them is made
    once, when the library loads. */
struct ModelStepPath
{
    /** Feeds each sample to the network; output[i] = y + input[i]. */
    using MonoBlock = void (*) (PreampNetwork<1>&, const float* input, float* output, int numSamples) noexcept;

    /** The control fed to sample i is (i + 1) * controlStep + previousControl
        when rampActive, else control. */
    using ConditionedBlock = void (*) (PreampNetwork<2>&, const float* input, float control, float previousControl,
                                       float controlStep, bool rampActive, float* output, int numSamples) noexcept;

    using TwoControlBlock = void (*) (PreampNetwork<3>&, const float* input, float control1, float control2, float* output,
                                      int numSamples) noexcept;

    const char* name;
    MonoBlock mono;
    ConditionedBlock conditioned;
    TwoControlBlock twoControls;
};

/** The 4-wide path, on every x86-64 processor: the reference for the others. */
const ModelStepPath& sseStepPath() noexcept;

/** The 8-wide path, or nullptr where the processor (or the operating system)
    lacks the unit, or where its 8-wide reciprocal-square-root estimate does
    not give the 4-wide one's values. */
const ModelStepPath* avx2StepPath() noexcept;

/** The 16-wide path, or nullptr as above. Its estimate is still taken 8 lanes
    at a time: the 16-wide one is more precise, so it would change the output. */
const ModelStepPath* avx512StepPath() noexcept;

/** The widest path this processor supports. */
const ModelStepPath& chosenStepPath() noexcept;

/** What NeuralPreampModel's block functions run: the chosen path, unless
    forced. */
const ModelStepPath& activeStepPath() noexcept;

/** For benchmarks and tests: every model runs this path (one that the
    processor supports) from its next block on, until called with nullptr. */
void forceStepPath (const ModelStepPath* path) noexcept;
