#include "models/NeuralPreampModel.h"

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
    if (inputSize == 1)
        clearRecurrentState (monoNetwork.lstm);
    else if (inputSize == 3)
        clearRecurrentState (twoControlNetwork.lstm);
    else
        clearRecurrentState (conditionedNetwork.lstm);
}

void NeuralPreampModel::processBlockMono (const float* input, float* output, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = input[i];
        _mm_store_ps (monoNetwork.networkInputs, _mm_set1_ps (x));
        output[i] = monoNetwork.processSample() + x;
    }
}

void NeuralPreampModel::processBlockConditioned (const float* input, float control, float* output, int numSamples) noexcept
{
    // Written as a negated equality so that a NaN on either side counts as a change.
    const bool changed = ! (control == previousControl);

    if (changed)
        controlStep = (control - previousControl) / static_cast<float> (numSamples);

    rampActive = changed;

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = input[i];
        const float fedControl = rampActive ? static_cast<float> (i + 1) * controlStep + previousControl
                                            : control;
        _mm_store_ps (conditionedNetwork.networkInputs, _mm_setr_ps (x, fedControl, 0.0f, 0.0f));
        output[i] = conditionedNetwork.processSample() + x;
    }

    previousControl = control;
}

void NeuralPreampModel::processBlockTwoControls (const float* input, float control1, float control2, float* output, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = input[i];
        _mm_store_ps (twoControlNetwork.networkInputs, _mm_setr_ps (x, control1, control2, 0.0f));
        output[i] = twoControlNetwork.processSample() + x;
    }
}
