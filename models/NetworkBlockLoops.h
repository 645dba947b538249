#pragma once

#include "models/PreampNetwork.h"

/*  The block loops around one network step, shared by every step path. Step
    is a type with `template <int n> static float run (PreampNetwork<n>&)`
    that runs one step on the network's networkInputs. Each path instantiates
    these with a Step type of its own translation unit, so no instance
    compiled for a wider unit is ever shared with another path. */

namespace network_block_loops
{
    template <typename Step>
    void mono (PreampNetwork<1>& network, const float* input, float* output, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float x = input[i];

            for (auto& lane : network.networkInputs)
                lane = x;

            output[i] = Step::run (network) + x;
        }
    }

    template <typename Step>
    void conditioned (PreampNetwork<2>& network, const float* input, float control, float previousControl, float controlStep,
                      bool rampActive, float* output, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float x = input[i];
            network.networkInputs[0] = x;
            network.networkInputs[1] = rampActive ? static_cast<float> (i + 1) * controlStep + previousControl : control;
            network.networkInputs[2] = 0.0f;
            network.networkInputs[3] = 0.0f;
            output[i] = Step::run (network) + x;
        }
    }

    template <typename Step>
    void twoControls (PreampNetwork<3>& network, const float* input, float control1, float control2, float* output,
                      int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float x = input[i];
            network.networkInputs[0] = x;
            network.networkInputs[1] = control1;
            network.networkInputs[2] = control2;
            network.networkInputs[3] = 0.0f;
            output[i] = Step::run (network) + x;
        }
    }
}
