/*
 * Runs a preamp model slot a block at a time, handing each block to the active step path together
 * with the network that matches the model's inputs. The conditioned entry point keeps the previous
 * block's control value between calls, so that a changed control can be ramped across the next
 * block rather than jump.
 */
#include "models/NeuralPreampModel.h"

#include "models/ModelStepPath.h"

#include <algorithm>
#include <iterator>

namespace
{
    template <int numInputs>
    void clearRecurrentState (LstmLayer<numInputs>& layer) noexcept
    {
        std::fill (std::begin (layer.hiddenState), std::end (layer.hiddenState), 0.0f);
        std::fill (std::begin (layer.cellState), std::end (layer.cellState), 0.0f);
    }
}

void NeuralPreampModel::resetState() noexcept
{
    // Any inputSize other than 1 or 3 clears the conditioned network's state.
    if (inputSize == 1)
        clearRecurrentState (monoNetwork.lstm);
    else if (inputSize == 3)
        clearRecurrentState (twoControlNetwork.lstm);
    else
        clearRecurrentState (conditionedNetwork.lstm);
}

void NeuralPreampModel::processBlockMono (const float* input, float* output, int numSamples) noexcept
{
    activeStepPath().mono (monoNetwork, input, output, numSamples);
}

void NeuralPreampModel::processBlockConditioned (const float* input, float control, float* output, int numSamples) noexcept
{
    // Written as a negated equality so that a NaN on either side counts as a change.
    const bool changed = ! (control == previousControl);

    // Per-sample increment: a control going from 0.2 to 0.6 over 64 samples gives a step of
    // 0.00625.
    if (changed)
        controlStep = (control - previousControl) / static_cast<float> (numSamples);

    rampActive = changed;
    activeStepPath().conditioned (conditionedNetwork, input, control, previousControl, controlStep, rampActive, output,
                                  numSamples);
    // Stored after the step, so the next block ramps from the value this block ended on.
    previousControl = control;
}

void NeuralPreampModel::processBlockTwoControls (const float* input, float control1, float control2, float* output,
                                                 int numSamples) noexcept
{
    activeStepPath().twoControls (twoControlNetwork, input, control1, control2, output, numSamples);
}
