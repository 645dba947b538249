#pragma once

/** Units of the preamp network's recurrent layer. Every array of 40 values is
    10 groups of 4 floats (unit k in lane k % 4 of group k / 4), each group on
    a 16-byte boundary, so one group is one SSE register. */
constexpr int lstmUnits = 40;
constexpr int lstmUnitGroups = lstmUnits / 4;

/** The gates' order in every weight and bias array of LstmLayer. */
namespace LstmGate
{
    constexpr int forget = 0;
    constexpr int input = 1;
    constexpr int output = 2;
    constexpr int candidate = 3;
    constexpr int count = 4;
}

/** One LSTM layer of 40 units with numInputs inputs: weights, biases, the
    recurrent state and the work arrays of one step. Plain data, all zero until
    a model is loaded; the step itself lives in PreampNetwork. */
template <int numInputs>
struct LstmLayer
{
    static_assert (numInputs >= 1 && numInputs <= 3, "networks have one to three inputs");

    alignas (16) float hiddenState[lstmUnits] {};

    /** [gate][input n][unit k] */
    alignas (16) float inputWeights[LstmGate::count][numInputs][lstmUnits] {};

    /** Input part of the pre-activation of the gate being computed (two or three inputs). */
    alignas (16) float inputTerm[lstmUnits] {};

    /** [gate][previous hidden value m][unit k]: rows are read contiguously. */
    alignas (16) float recurrentWeights[LstmGate::count][lstmUnits][lstmUnits] {};

    /** [gate][unit k]: the sum of the model file's two bias arrays. */
    alignas (16) float gateBias[LstmGate::count][lstmUnits] {};

    alignas (16) float forgetGate[lstmUnits] {};
    alignas (16) float inputGate[lstmUnits] {};
    alignas (16) float outputGate[lstmUnits] {};

    /** The candidate gate's recurrent sum of the current step. */
    alignas (16) float candidateSum[lstmUnits] {};

    alignas (16) float cellState[lstmUnits] {};
};
