#pragma once

#include "models/NeuralPreampModel.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

/*  Reading a model file's "state_dict" (PyTorch names and layout) into one
    network. The file's gate blocks come as input, forget, candidate, output;
    LstmLayer keeps forget, input, output, candidate.

    Every member is converted in full and its shape checked before any of its
    values is placed, so a failing member leaves its fields untouched; members
    read before it stay placed. Errors are nlohmann::json exceptions: a member
    smaller than the network needs throws out_of_range (401). */

using FloatRows = std::vector<std::vector<float>>;

/** The file's gate block b for each LstmGate, in LstmGate order. */
constexpr int fileGateBlock[LstmGate::count] = { 1, 0, 3, 2 };

/** Reads prefix + "weight_ih_l0", "weight_hh_l0", "bias_ih_l0" and "bias_hh_l0", in this order. */
template <int numInputs>
void loadLstmWeights (const nlohmann::json& stateDict, const std::string& prefix, LstmLayer<numInputs>& layer);

/** Reads prefix + "weight" and prefix + "bias". */
void loadDenseWeights (const nlohmann::json& stateDict, const std::string& prefix, DenseLayer& layer);

/** result[c][r] = rows[r][c], with as many columns as the first row has; every
    row must be at least that long (out_of_range otherwise). */
FloatRows transposeMatrix (const FloatRows& rows);

/** inputWeights[G][n][k] = transposed[n][40 b + k], b the file block of gate G. */
template <int numInputs>
void setInputWeights (LstmLayer<numInputs>& layer, const FloatRows& transposed);

extern template void loadLstmWeights<1> (const nlohmann::json&, const std::string&, LstmLayer<1>&);
extern template void loadLstmWeights<2> (const nlohmann::json&, const std::string&, LstmLayer<2>&);
extern template void loadLstmWeights<3> (const nlohmann::json&, const std::string&, LstmLayer<3>&);
extern template void setInputWeights<1> (LstmLayer<1>&, const FloatRows&);
extern template void setInputWeights<2> (LstmLayer<2>&, const FloatRows&);
extern template void setInputWeights<3> (LstmLayer<3>&, const FloatRows&);
