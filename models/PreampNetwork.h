#pragma once

#include "models/DenseLayer.h"
#include "models/FastActivations.h"
#include "models/LstmLayer.h"

#include <cstddef>
#include <utility>
#include <xmmintrin.h>

/** The gate pre-activations and the cell value are limited to +-this before
    their activation. Both functions are saturated long before it (to within a
    few units in the last place), so every result below it stays bit for bit
    the same; above it, q * q would overflow towards infinity from about 1,856
    on, and a NaN or infinite sample would stay in the recurrent state for ever.
    A NaN pre-activation becomes -limit: the gate closes. */
constexpr float lstmActivationLimit = 1024.0f;

/** One preamp network: an LSTM layer of 40 units on numInputs inputs, a dense
    layer from 40 values to one, and the inputs of the current sample. */
template <int numInputs>
struct PreampNetwork
{
    /** Lane 0 the sample, lanes 1 to numInputs - 1 the control values, the rest
        0; the one-input network holds the sample in all four lanes. */
    alignas (16) float networkInputs[4] {};

    LstmLayer<numInputs> lstm;
    DenseLayer dense;

    /** Runs one step on networkInputs and returns the network's output y (the
        skip connection is the caller's). */
    inline float processSample() noexcept;
};

namespace preamp_step_detail
{
    using UnitGroups = __m128[lstmUnitGroups];

    template <int lane>
    inline __m128 broadcastLane (__m128 v) noexcept
    {
        return _mm_shuffle_ps (v, v, _MM_SHUFFLE (lane, lane, lane, lane));
    }

    inline __m128 limitPreActivation (__m128 z) noexcept
    {
        // maxps returns its second operand when either is NaN, so NaN becomes -limit.
        const __m128 limited = _mm_max_ps (z, _mm_set1_ps (-lstmActivationLimit));
        return _mm_min_ps (limited, _mm_set1_ps (lstmActivationLimit));
    }

    /** sum[k] += row[k] * h for the 40 units; all ten sums stay in registers. */
    template <std::size_t... group>
    inline void accumulateRow (UnitGroups& sum, __m128 h, const float* row, std::index_sequence<group...>) noexcept
    {
        ((sum[group] = _mm_add_ps (sum[group], _mm_mul_ps (_mm_load_ps (row + 4 * group), h))), ...);
    }

    /** R[k] = 0 + w[0][k] h[0] + w[1][k] h[1] + ... + w[39][k] h[39], added in this order. */
    inline void recurrentSum (const float (&weights)[lstmUnits][lstmUnits], const float (&hidden)[lstmUnits][4],
                              UnitGroups& sum) noexcept
    {
        constexpr auto groups = std::make_index_sequence<lstmUnitGroups>();

        for (auto& s : sum)
            s = _mm_setzero_ps();

        for (int m = 0; m < lstmUnits; ++m)
            accumulateRow (sum, _mm_load_ps (hidden[m]), weights[m], groups);
    }

    /** Each hidden value in four lanes, once per step for all four gates. */
    inline void broadcastHidden (const float* hidden, float (&broadcast)[lstmUnits][4]) noexcept
    {
        for (int g = 0; g < lstmUnitGroups; ++g)
        {
            const __m128 h = _mm_load_ps (hidden + 4 * g);
            _mm_store_ps (broadcast[4 * g + 0], broadcastLane<0> (h));
            _mm_store_ps (broadcast[4 * g + 1], broadcastLane<1> (h));
            _mm_store_ps (broadcast[4 * g + 2], broadcastLane<2> (h));
            _mm_store_ps (broadcast[4 * g + 3], broadcastLane<3> (h));
        }
    }

    /** K for one group of units: the one-input network's single product, or
        0 plus the products of the broadcast inputs in ascending order. */
    template <int numInputs>
    inline __m128 inputTerm (const float (&weights)[numInputs][lstmUnits], __m128 inputs, int group) noexcept
    {
        if constexpr (numInputs == 1)
        {
            return _mm_mul_ps (_mm_load_ps (weights[0] + 4 * group), inputs);
        }
        else
        {
            __m128 term =
                _mm_add_ps (_mm_setzero_ps(), _mm_mul_ps (_mm_load_ps (weights[0] + 4 * group), broadcastLane<0> (inputs)));
            term = _mm_add_ps (term, _mm_mul_ps (_mm_load_ps (weights[1] + 4 * group), broadcastLane<1> (inputs)));

            if constexpr (numInputs == 3)
                term = _mm_add_ps (term, _mm_mul_ps (_mm_load_ps (weights[2] + 4 * group), broadcastLane<2> (inputs)));

            return term;
        }
    }

    /** z = (R + bias) + K, limited. */
    template <int numInputs>
    inline __m128 preActivation (LstmLayer<numInputs>& layer, int gate, __m128 recurrent, __m128 inputs, int group) noexcept
    {
        const __m128 term = inputTerm<numInputs> (layer.inputWeights[gate], inputs, group);

        if constexpr (numInputs > 1)
            _mm_store_ps (layer.inputTerm + 4 * group, term);

        const __m128 biased = _mm_add_ps (recurrent, _mm_load_ps (layer.gateBias[gate] + 4 * group));
        return limitPreActivation (_mm_add_ps (biased, term));
    }

    template <int numInputs>
    inline void sigmoidGate (LstmLayer<numInputs>& layer, int gate, const float (&hidden)[lstmUnits][4], float* activations,
                             __m128 inputs) noexcept
    {
        UnitGroups recurrent;
        recurrentSum (layer.recurrentWeights[gate], hidden, recurrent);

        for (int g = 0; g < lstmUnitGroups; ++g)
            _mm_store_ps (activations + 4 * g, fastSigmoid (preActivation (layer, gate, recurrent[g], inputs, g)));
    }

    /** y = ((a1 + a3) + (a0 + a2)) + bias, a_l the lane-wise dot product of the hidden state and the weights. */
    inline float denseOutput (const DenseLayer& dense, const float* hidden) noexcept
    {
        __m128 lanes = _mm_setzero_ps();

        for (int g = 0; g < lstmUnitGroups; ++g)
            lanes = _mm_add_ps (lanes, _mm_mul_ps (_mm_load_ps (hidden + 4 * g), _mm_load_ps (dense.outputWeights + 4 * g)));

        const __m128 pairs = _mm_add_ps (lanes, _mm_movehl_ps (lanes, lanes)); // a0 + a2, a1 + a3
        const __m128 total = _mm_add_ss (broadcastLane<1> (pairs), pairs);
        return _mm_cvtss_f32 (_mm_add_ss (total, _mm_set_ss (dense.outputBias)));
    }
}

template <int numInputs>
float PreampNetwork<numInputs>::processSample() noexcept
{
    using namespace preamp_step_detail;

    const __m128 inputs = _mm_load_ps (networkInputs);

    // Every gate reads the hidden state of the previous step; it is replaced
    // only in the last loop, after the candidate's sums are complete.
    alignas (16) float previousHidden[lstmUnits][4];
    broadcastHidden (lstm.hiddenState, previousHidden);

    sigmoidGate (lstm, LstmGate::forget, previousHidden, lstm.forgetGate, inputs);
    sigmoidGate (lstm, LstmGate::input, previousHidden, lstm.inputGate, inputs);
    sigmoidGate (lstm, LstmGate::output, previousHidden, lstm.outputGate, inputs);

    UnitGroups candidate;
    recurrentSum (lstm.recurrentWeights[LstmGate::candidate], previousHidden, candidate);

    for (int g = 0; g < lstmUnitGroups; ++g)
    {
        _mm_store_ps (lstm.candidateSum + 4 * g, candidate[g]);
        const __m128 cellInput = fastTanh (preActivation (lstm, LstmGate::candidate, candidate[g], inputs, g));

        const __m128 kept = _mm_mul_ps (_mm_load_ps (lstm.forgetGate + 4 * g), _mm_load_ps (lstm.cellState + 4 * g));
        const __m128 cell = _mm_add_ps (_mm_mul_ps (cellInput, _mm_load_ps (lstm.inputGate + 4 * g)), kept);
        _mm_store_ps (lstm.cellState + 4 * g, cell);

        const __m128 hidden = _mm_mul_ps (fastTanh (limitPreActivation (cell)), _mm_load_ps (lstm.outputGate + 4 * g));
        _mm_store_ps (lstm.hiddenState + 4 * g, hidden);
    }

    return denseOutput (dense, lstm.hiddenState);
}
