#pragma once

#include "models/PreampNetwork.h"

#include <cstdint>

namespace juce
{
    class MemoryBlock;
}

/** One preamp model slot: three networks (one, two and three inputs), of which
    the loaded model fills the one for its inputSize, plus the ramp state of the
    conditioned network's control value.

    Everything is held inline, so a slot owns no heap memory; the processor
    refers to slots by pointer, so they are never copied or moved. */
class NeuralPreampModel
{
public:
    NeuralPreampModel() = default;
    NeuralPreampModel (const NeuralPreampModel&) = delete;
    NeuralPreampModel& operator= (const NeuralPreampModel&) = delete;

    /** Parses a model file and fills the network for its input size; JSON
        library exceptions pass out unchanged (see ModelLoader.h). */
    void loadModel (const juce::MemoryBlock& modelFile);

    /** Clears the hidden and cell state of the network that inputSize selects. */
    void resetState() noexcept;

    /** Runs monoNetwork; output[i] = y + input[i]. Input and output may be the same array. */
    void processBlockMono (const float* input, float* output, int numSamples) noexcept;

    /** Runs conditionedNetwork with the control value ramped across the block
        when it changed since the previous call. Kept for models with a control
        input; the shipped models have none, so the chain never reaches it. */
    void processBlockConditioned (const float* input, float control, float* output, int numSamples) noexcept;

    /** Runs twoControlNetwork with both control values held over the block.
        Kept for models with two control inputs; nothing in the plug-in calls it. */
    void processBlockTwoControls (const float* input, float control1, float control2, float* output, int numSamples) noexcept;

    int32_t inputSize = 1;
    float previousControl = 0.0f;
    float controlStep = 0.0f;
    bool rampActive = false;

    PreampNetwork<1> monoNetwork;
    PreampNetwork<2> conditionedNetwork;
    PreampNetwork<3> twoControlNetwork;
};
