/*
 * Turns a model file's bytes into JSON, reads "input_size", and fills whichever of the three
 * networks that size selects, by way of loadLstmWeights and loadDenseWeights. Each loader converts
 * a member to plain float vectors, checks its shape with requireValues or requireMatrix, and only
 * then writes into the layer. The file's gate blocks are remapped into LstmGate order through
 * fileGateBlock. Sizes outside one to three store inputSize but fill no network.
 */
#include "models/ModelLoader.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <limits>

namespace
{
    using json = nlohmann::json;

    // 4 gates times 40 units gives 160 rows, one per gate unit, in the order the file's matrices
    // and biases use.
    constexpr std::size_t gateRows = LstmGate::count * lstmUnits;

    // 401 is the library's own "array index out of range": what reading a short member would be.
    [[noreturn]] void throwTooSmall (const std::string& what) { throw json::out_of_range::create (401, what, nullptr); }

    void requireValues (const std::vector<float>& values, std::size_t minimum, const std::string& key)
    {
        if (values.size() < minimum)
            throwTooSmall ("\"" + key + "\" has " + std::to_string (values.size()) + " values, needs at least "
                           + std::to_string (minimum));
    }

    /** At least minRows rows, the first at least minColumns long and none shorter than the first. */
    void requireMatrix (const FloatRows& rows, std::size_t minRows, std::size_t minColumns, const std::string& key)
    {
        if (rows.size() < minRows)
            throwTooSmall ("\"" + key + "\" has " + std::to_string (rows.size()) + " rows, needs at least "
                           + std::to_string (minRows));

        // Every caller passes gateRows as minRows, so the check above guarantees that a first row
        // exists.
        const std::size_t width = rows.front().size();

        if (width < minColumns)
            throwTooSmall ("\"" + key + "\" has rows of " + std::to_string (width) + " values, needs at least "
                           + std::to_string (minColumns));

        for (std::size_t r = 0; r < rows.size(); ++r)
            if (rows[r].size() < width)
                throwTooSmall ("\"" + key + "\" row " + std::to_string (r) + " is shorter than its first row");
    }

    /** The library's conversion to int, refused where it would leave int's range
        (undefined for floating values, wrapping for integers). */
    int readInputSize (const json& document)
    {
        const json& value = document.at (json::json_pointer ("/model_data/input_size"));
        // Both int limits convert to double exactly.
        constexpr auto lowest = static_cast<double> (std::numeric_limits<int>::min());
        constexpr auto highest = static_cast<double> (std::numeric_limits<int>::max());
        bool inRange = true;

        if (value.is_number_float())
        {
            const auto number = value.get<double>();
            // The interval is open and widened by one, so any double that truncates into int's
            // range passes. For example, 2147483647.9 passes and 2147483648.0 is refused.
            inRange = number > lowest - 1.0 && number < highest + 1.0;
        }
        else if (value.is_number_unsigned())
        {
            // Unsigned values get their own branch because reading a large unsigned as int64 would
            // wrap.
            inRange = value.get<std::uint64_t>() <= static_cast<std::uint64_t> (std::numeric_limits<int>::max());
        }
        else if (value.is_number_integer())
        {
            const auto number = value.get<std::int64_t>();
            inRange = number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max();
        }

        // A value that is not a number matches none of the branches above and is left to the
        // library's own conversion below.
        if (! inRange)
            throw json::out_of_range::create (406, "\"input_size\" " + value.dump() + " does not fit an int", nullptr);

        return value.get<int>();
    }
}

FloatRows transposeMatrix (const FloatRows& rows)
{
    if (rows.empty())
        return {};

    // The first row fixes the column count. Extra values in longer rows are dropped.
    const std::size_t columns = rows.front().size();

    for (std::size_t r = 0; r < rows.size(); ++r)
        if (rows[r].size() < columns)
            throwTooSmall ("row " + std::to_string (r) + " is shorter than the first row of the matrix");

    // For an input matrix of 160 rows by 2 columns, the result is 2 rows of 160 values, one row
    // per input.
    FloatRows result (columns, std::vector<float> (rows.size(), 0.0f));

    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < columns; ++c)
            result[c][r] = rows[r][c];

    return result;
}

template <int numInputs>
void setInputWeights (LstmLayer<numInputs>& layer, const FloatRows& transposed)
{
    // These checks repeat what loadLstmWeights already ensures, because this function can also be
    // called on its own.
    if (transposed.size() < static_cast<std::size_t> (numInputs))
        throwTooSmall ("input weights have " + std::to_string (transposed.size()) + " inputs, the layer needs "
                       + std::to_string (numInputs));

    for (int n = 0; n < numInputs; ++n)
        if (transposed[(std::size_t) n].size() < gateRows)
            throwTooSmall ("input weights of input " + std::to_string (n) + " cover fewer than " + std::to_string (gateRows)
                           + " gate rows");

    for (int gate = 0; gate < LstmGate::count; ++gate)
        for (int n = 0; n < numInputs; ++n)
            for (int k = 0; k < lstmUnits; ++k)
                layer.inputWeights[gate][n][k] = transposed[(std::size_t) n][(std::size_t) (lstmUnits * fileGateBlock[gate] + k)];
}

template <int numInputs>
void loadLstmWeights (const nlohmann::json& stateDict, const std::string& prefix, LstmLayer<numInputs>& layer)
{
    const std::string inputKey = prefix + "weight_ih_l0";
    const auto inputRows = stateDict.at (inputKey).get<FloatRows>();
    requireMatrix (inputRows, gateRows, (std::size_t) numInputs, inputKey);
    setInputWeights (layer, transposeMatrix (inputRows));

    const std::string hiddenKey = prefix + "weight_hh_l0";
    const auto hiddenRows = stateDict.at (hiddenKey).get<FloatRows>();
    requireMatrix (hiddenRows, gateRows, lstmUnits, hiddenKey);
    // Row m collects every gate unit's weight on previous hidden value m, which is why each
    // recurrentWeights[gate][m] row is written contiguously.
    const FloatRows byHiddenValue = transposeMatrix (hiddenRows);

    for (int gate = 0; gate < LstmGate::count; ++gate)
        for (int m = 0; m < lstmUnits; ++m)
            for (int k = 0; k < lstmUnits; ++k)
                layer.recurrentWeights[gate][m][k] =
                    byHiddenValue[(std::size_t) m][(std::size_t) (lstmUnits * fileGateBlock[gate] + k)];

    const std::string firstBiasKey = prefix + "bias_ih_l0";
    const std::string secondBiasKey = prefix + "bias_hh_l0";
    const auto firstBias = stateDict.at (firstBiasKey).get<std::vector<float>>();
    const auto secondBias = stateDict.at (secondBiasKey).get<std::vector<float>>();
    requireValues (firstBias, gateRows, firstBiasKey);
    // The second bias must be at least as long as the first so the sum below covers every index.
    // Any extra values in the second bias are ignored.
    requireValues (secondBias, firstBias.size(), secondBiasKey);

    // The sum is built apart from the layer, so gateBias is written only after both biases pass
    // their checks.
    std::vector<float> biasSum (firstBias.size());

    for (std::size_t i = 0; i < firstBias.size(); ++i)
        biasSum[i] = firstBias[i] + secondBias[i];

    for (int gate = 0; gate < LstmGate::count; ++gate)
        for (int k = 0; k < lstmUnits; ++k)
            layer.gateBias[gate][k] = biasSum[(std::size_t) (lstmUnits * fileGateBlock[gate] + k)];
}

void loadDenseWeights (const nlohmann::json& stateDict, const std::string& prefix, DenseLayer& layer)
{
    const std::string weightKey = prefix + "weight";
    const auto weights = stateDict.at (weightKey).get<FloatRows>();

    if (weights.empty())
        throwTooSmall ("\"" + weightKey + "\" has no rows");

    // Only the first row is used, since the layer has a single output.
    requireValues (weights.front(), lstmUnits, weightKey);

    for (int k = 0; k < lstmUnits; ++k)
        layer.outputWeights[k] = weights.front()[(std::size_t) k];

    const std::string biasKey = prefix + "bias";
    const auto bias = stateDict.at (biasKey).get<std::vector<float>>();
    requireValues (bias, 1, biasKey);
    layer.outputBias = bias.front();
}

void NeuralPreampModel::loadModel (const juce::MemoryBlock& modelFile)
{
    const auto* bytes = static_cast<const char*> (modelFile.getData());
    const std::string text (bytes, bytes + modelFile.getSize());

    // Parse errors throw, and comments in the file are not accepted.
    const json document = json::parse (text, nullptr, true, false);

    // Stored before anything else is read: it stays even when the weights fail.
    inputSize = readInputSize (document);

    const auto fill = [&document] (auto& network)
    {
        // "state_dict" is looked up only when a network is filled, so its absence is an error only
        // for input sizes one to three.
        const json& stateDict = document.at ("state_dict");
        loadLstmWeights (stateDict, "rec.", network.lstm);
        loadDenseWeights (stateDict, "lin.", network.dense);
    };

    if (inputSize == 1)
        fill (monoNetwork);
    else if (inputSize == 2)
        fill (conditionedNetwork);
    else if (inputSize == 3)
        fill (twoControlNetwork);
}

// These explicit instantiations provide the definitions that the header's extern template
// declarations refer to.
template void loadLstmWeights<1> (const nlohmann::json&, const std::string&, LstmLayer<1>&);
template void loadLstmWeights<2> (const nlohmann::json&, const std::string&, LstmLayer<2>&);
template void loadLstmWeights<3> (const nlohmann::json&, const std::string&, LstmLayer<3>&);
template void setInputWeights<1> (LstmLayer<1>&, const FloatRows&);
template void setInputWeights<2> (LstmLayer<2>&, const FloatRows&);
template void setInputWeights<3> (LstmLayer<3>&, const FloatRows&);
