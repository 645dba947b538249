#pragma once

/*  The network step of PreampNetwork::processSample, on all 40 units of a gate
    at once. Units is a type holding 40 floats in registers, with lane-wise
    load, store, broadcast, +, -, *, lowest, highest and the 4-wide estimate's
    reciprocal square root; each path defines its own in its translation unit
    and includes this file inside the region compiled for its unit, so every
    instance here is that path's own.

    Per lane, this is the 4-wide step operation for operation: the same rounded
    multiplies and adds in the same order, no fused multiply-add, and the same
    estimate values, so the results are the SSE path's bit for bit. */

#include "models/ActivationPolynomials.h"

namespace wide_network_step
{
    // Inlined into the step, so that the 40 lanes stay in registers rather
    // than pass through memory as arguments.
    template <typename Units>
    [[gnu::always_inline]] inline Units sigmoidOf (Units z) noexcept
    {
        namespace c = ActivationPolynomials::sigmoid;
        const Units half = Units::broadcast (0.5f);
        const Units s = z * z;
        Units p = s * Units::broadcast (c::c6);
        p = p + Units::broadcast (c::c4);
        p = p * s;
        p = p + Units::broadcast (c::c2);
        p = p * s;
        p = p + Units::broadcast (c::c0);
        const Units q = p * z;

        const Units v = q * q + Units::broadcast (1.0f);
        const Units e = reciprocalSqrtEstimate (v);
        const Units t = (v * e) * e + Units::broadcast (-3.0f);
        const Units r = (e * half) * t;
        return half - (q * half) * r;
    }

    template <typename Units>
    [[gnu::always_inline]] inline Units tanhOf (Units z) noexcept
    {
        namespace c = ActivationPolynomials::tanh;
        const Units s = z * z;
        Units p = s * Units::broadcast (c::c6);
        p = p + Units::broadcast (c::c4);
        p = p * s;
        p = p + Units::broadcast (c::c2);
        p = p * s;
        p = p + Units::broadcast (c::c0);
        const Units q = p * z;

        const Units v = q * q + Units::broadcast (1.0f);
        const Units e = reciprocalSqrtEstimate (v);
        const Units t = (v * e) * e + Units::broadcast (-3.0f);
        return ((e * Units::broadcast (-0.5f)) * t) * q;
    }

    /** As the 4-wide limit: the lower bound first, and a NaN becomes -limit
        because maxps returns its second operand when either is NaN. */
    template <typename Units>
    [[gnu::always_inline]] inline Units limitPreActivation (Units z) noexcept
    {
        return Units::lowest (Units::highest (z, Units::broadcast (-lstmActivationLimit)),
                              Units::broadcast (lstmActivationLimit));
    }

    template <typename Units, int numInputs>
    [[gnu::always_inline]] inline Units inputTerm (const float (&weights)[numInputs][lstmUnits], const float* inputs) noexcept
    {
        if constexpr (numInputs == 1)
        {
            return Units::load (weights[0]) * Units::broadcast (inputs[0]);
        }
        else
        {
            Units term = Units::broadcast (0.0f) + Units::load (weights[0]) * Units::broadcast (inputs[0]);
            term = term + Units::load (weights[1]) * Units::broadcast (inputs[1]);

            if constexpr (numInputs == 3)
                term = term + Units::load (weights[2]) * Units::broadcast (inputs[2]);

            return term;
        }
    }

    /** Gates are summed gatesPerPass at a time: as many as the registers hold
        with every sum of the pass in its own register. The work arrays end up
        as the 4-wide step leaves them. */
    template <typename Units, int gatesPerPass, int numInputs>
    float step (PreampNetwork<numInputs>& network) noexcept
    {
        static_assert (LstmGate::count % gatesPerPass == 0);
        auto& lstm = network.lstm;
        const float* inputs = network.networkInputs;
        float* const sigmoidOutputs[] = { lstm.forgetGate, lstm.inputGate, lstm.outputGate };
        Units activation[LstmGate::count];

#pragma GCC unroll 4
        for (int first = 0; first < LstmGate::count; first += gatesPerPass)
        {
            Units sum[gatesPerPass];

            for (auto& s : sum)
                s = Units::broadcast (0.0f);

            // The hidden state is that of the previous step for every gate:
            // it is replaced only after the last pass.
            for (int m = 0; m < lstmUnits; ++m)
            {
                const Units h = Units::broadcast (lstm.hiddenState[m]);

                for (int g = 0; g < gatesPerPass; ++g)
                    sum[g] = sum[g] + Units::load (lstm.recurrentWeights[first + g][m]) * h;
            }

            for (int g = 0; g < gatesPerPass; ++g)
            {
                const int gate = first + g;
                const Units term = inputTerm<Units, numInputs> (lstm.inputWeights[gate], inputs);
                const Units z = limitPreActivation ((sum[g] + Units::load (lstm.gateBias[gate])) + term);

                if (gate == LstmGate::candidate)
                {
                    sum[g].store (lstm.candidateSum);

                    if constexpr (numInputs > 1)
                        term.store (lstm.inputTerm);

                    activation[gate] = tanhOf (z);
                }
                else
                {
                    activation[gate] = sigmoidOf (z);
                    activation[gate].store (sigmoidOutputs[gate]);
                }
            }
        }

        const Units kept = activation[LstmGate::forget] * Units::load (lstm.cellState);
        const Units cell = activation[LstmGate::candidate] * activation[LstmGate::input] + kept;
        cell.store (lstm.cellState);

        const Units hidden = tanhOf (limitPreActivation (cell)) * activation[LstmGate::output];
        hidden.store (lstm.hiddenState);

        return preamp_step_detail::denseOutput (network.dense, lstm.hiddenState);
    }
}
