/*
 * Loads JSON model files into a NeuralPreampModel and checks, bit for bit, where each tensor ends
 * up in the network that the file's input_size selects. membersHolding compares every member of a
 * PreampNetwork against a TorchModelWeights, mapping the layer's gates to the file's gate blocks
 * through fileBlockOf and reading the layer's matrices as transposes of the file's. expectPlaced
 * splits the members into those holding the new weights and those still holding the old ones, so a
 * load that throws can be checked for how far it got. The parameterised failure table damages a
 * valid file and records which JSON library exception it expects, whether input_size was written,
 * and how many members were placed before the throw.
 */
#include "support/NeuralPreampModelFixtures.h"

#include "models/ModelLoader.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>

using namespace halvane::test;
using json = nlohmann::json;

namespace
{
    // The file's gate block of each layer gate (forget, input, output, candidate).
    constexpr int fileBlockOf[4] = { 1, 0, 3, 2 };

    // No file here carries this input size. It is written into inputSize before a failing load, so
    // a later value of 1 shows the loader wrote the file's size, and 42 shows it stopped before
    // that.
    constexpr int sentinelInputSize = 42;

    // The order is the order the failure table expects members to be placed. membersPlaced counts
    // leading entries: NoHiddenWeights expects 1 (input weights placed, recurrent not), and both
    // bias cases expect 2.
    enum Member
    {
        inputWeightsMember,
        recurrentWeightsMember,
        biasMember,
        outputWeightsMember,
        outputBiasMember,
        // Passing memberCount as the placed count means every member must hold the new weights.
        memberCount
    };

    /** Which members of the network hold exactly what the file's weights say. */
    template <int n>
    std::array<bool, memberCount> membersHolding (const PreampNetwork<n>& network, const TorchModelWeights& w)
    {
        // Each flag starts true and every comparison ANDs into it, so a single differing bit
        // anywhere clears that member.
        std::array<bool, memberCount> holds {};
        holds.fill (true);
        const auto& lstm = network.lstm;

        // g indexes the layer's gates in the order forget, input, output, candidate. Each gate has
        // 40 units, so the file's matrices have 4 x 40 = 160 rows.
        for (int g = 0; g < 4; ++g)
        {
            for (int k = 0; k < 40; ++k)
            {
                // For example, the forget gate (g = 0) reads file block fileBlockOf[0] = 1, so its
                // unit k = 5 is file row 45.
                const auto row = (size_t) (40 * fileBlockOf[g] + k);

                // The layer stores input weights as [gate][input][unit], the transpose of the
                // file's [row][input].
                for (int i = 0; i < n; ++i)
                    holds[inputWeightsMember] =
                        holds[inputWeightsMember] && bitsOf (lstm.inputWeights[g][i][k]) == bitsOf (w.weightIh[row][(size_t) i]);

                // Recurrent weights are stored as [gate][from hidden unit m][to unit k], again
                // transposed from the file's [row][m].
                for (int m = 0; m < 40; ++m)
                    holds[recurrentWeightsMember] =
                        holds[recurrentWeightsMember]
                        && bitsOf (lstm.recurrentWeights[g][m][k]) == bitsOf (w.weightHh[row][(size_t) m]);

                // The layer keeps one bias per unit, which is expected to equal the float sum of
                // the file's two biases for that row.
                holds[biasMember] = holds[biasMember] && bitsOf (lstm.gateBias[g][k]) == bitsOf (w.biasIh[row] + w.biasHh[row]);
            }
        }

        // The dense layer's 40 weights come from the first row of lin.weight.
        for (int k = 0; k < 40; ++k)
            holds[outputWeightsMember] =
                holds[outputWeightsMember] && bitsOf (network.dense.outputWeights[k]) == bitsOf (w.linWeight[(size_t) k]);

        // Assigned rather than ANDed, because no earlier step touches this flag.
        holds[outputBiasMember] = bitsOf (network.dense.outputBias) == bitsOf (w.linBias);
        return holds;
    }

    // Compares raw bytes, so -0.0f counts as not zero, and any padding bytes inside T are
    // included.
    template <typename T>
    bool isAllZero (const T& object)
    {
        const auto* bytes = reinterpret_cast<const unsigned char*> (&object);
        return std::all_of (bytes, bytes + sizeof (T), [] (unsigned char b) { return b == 0; });
    }

    // The tests use this to show that a network was never written by any load: its weights, its
    // LSTM state and its output bias are all zero.
    template <int n>
    bool networkIsAllZero (const PreampNetwork<n>& network)
    {
        return isAllZero (network.lstm) && isAllZero (network.dense.outputWeights) && network.dense.outputBias == 0.0f;
    }

    /** Expects the first `placed` members to hold the new weights and the rest the old ones. */
    template <int n>
    void expectPlaced (const PreampNetwork<n>& network, const TorchModelWeights& oldWeights, const TorchModelWeights& newWeights,
                       int placed)
    {
        // Both comparisons are made so that each member can be checked against whichever set it
        // should hold. With identical old and new weights, this simply checks that the weights are
        // placed.
        const auto holdsNew = membersHolding (network, newWeights);
        const auto holdsOld = membersHolding (network, oldWeights);

        for (int m = 0; m < memberCount; ++m)
            EXPECT_TRUE (m < placed ? holdsNew[(size_t) m] : holdsOld[(size_t) m])
                << "member " << m << " of " << placed << " placed";
    }

    // Loads outside any try block, so a load that throws fails the calling test at once.
    std::unique_ptr<NeuralPreampModel> modelLoadedWith (const TorchModelWeights& w)
    {
        auto model = std::make_unique<NeuralPreampModel>();
        model->loadModel (toMemoryBlock (toJson (w)));
        return model;
    }

    // Reads back through at(), so a missing key throws here and the test fails. Only the first row
    // of lin.weight and the first element of lin.bias are taken, matching what membersHolding
    // compares.
    TorchModelWeights weightsFromJson (const json& file)
    {
        const auto& state = file.at ("state_dict");
        TorchModelWeights w;
        w.inputSize = file.at ("model_data").at ("input_size").get<int>();
        w.weightIh = state.at ("rec.weight_ih_l0").get<FloatRows>();
        w.weightHh = state.at ("rec.weight_hh_l0").get<FloatRows>();
        w.biasIh = state.at ("rec.bias_ih_l0").get<std::vector<float>>();
        w.biasHh = state.at ("rec.bias_hh_l0").get<std::vector<float>>();
        w.linWeight = state.at ("lin.weight").at (0).get<std::vector<float>>();
        w.linBias = state.at ("lin.bias").at (0).get<float>();
        return w;
    }

    //==============================================================================
    TEST (ModelLoader, ShippedModelsFillOnlyTheMonoNetwork)
    {
        // Every shipped file is a one-input model, so only monoNetwork may change.
        for (const char* name : { "HV_Mic.json", "HV_Mic_Z.json", "HV_Mic_Ovd.json", "HV_Mic_Z_Ovd.json" })
        {
            SCOPED_TRACE (name);
            const juce::File file = juce::File (HALVANE_SOURCE_DIR).getChildFile ("resources").getChildFile (name);
            juce::MemoryBlock bytes;
            // ASSERT_TRUE returns from the whole test, so a missing file stops the remaining names
            // too.
            ASSERT_TRUE (file.loadFileAsData (bytes));

            auto model = std::make_unique<NeuralPreampModel>();
            model->loadModel (bytes);

            EXPECT_EQ (model->inputSize, 1);
            // The expected weights are parsed independently from the same file, so this checks the
            // loader's mapping rather than comparing it with itself.
            const auto expected = weightsFromJson (json::parse (file.loadFileAsString().toStdString()));
            const auto holds = membersHolding (model->monoNetwork, expected);
            EXPECT_TRUE (std::all_of (holds.begin(), holds.end(), [] (bool b) { return b; }));
            EXPECT_TRUE (networkIsAllZero (model->conditionedNetwork));
            EXPECT_TRUE (networkIsAllZero (model->twoControlNetwork));
        }
    }

    // Gives every file block distinct values: input weight b + 1, recurrent weight 1000m + k +
    // b/8, and bias 100b + k + 0.5. The block each gate read is then visible in the values it
    // holds.
    TEST (ModelLoader, RemapsGateBlocksAndTransposes)
    {
        TorchModelWeights w = makeRandomWeights (1, 1);

        for (int b = 0; b < 4; ++b)
        {
            for (int k = 0; k < 40; ++k)
            {
                const auto row = (size_t) (40 * b + k);
                w.weightIh[row][0] = (float) (b + 1);

                // The b/8 fraction stays exact. The largest value, 39039 + 3/8, needs 16 integer
                // bits, which leaves 8 of a float's 24 bits for the fraction.
                for (int m = 0; m < 40; ++m)
                    w.weightHh[row][(size_t) m] = (float) (1000 * m + k) + (float) b / 8.0f;

                w.biasIh[row] = (float) (100 * b + k);
                w.biasHh[row] = 0.5f;
            }
        }

        const auto model = modelLoadedWith (w);
        const auto& lstm = model->monoNetwork.lstm;
        // This equals fileBlockOf[g] + 1. For example, the forget gate reads block 1, whose input
        // weights were set to 2.
        const float expectedInputWeight[4] = { 2.0f, 1.0f, 4.0f, 3.0f }; // forget, input, output, candidate
        const int expectedBlock[4] = { 1, 0, 3, 2 };

        for (int g = 0; g < 4; ++g)
        {
            for (int k = 0; k < 40; ++k)
            {
                ASSERT_EQ (lstm.inputWeights[g][0][k], expectedInputWeight[g]);
                ASSERT_EQ (lstm.gateBias[g][k], (float) (100 * expectedBlock[g] + k) + 0.5f);

                for (int m = 0; m < 40; ++m)
                    ASSERT_EQ (lstm.recurrentWeights[g][m][k], (float) (1000 * m + k) + (float) expectedBlock[g] / 8.0f)
                        << "gate " << g << ", m " << m << ", k " << k;
            }
        }
    }

    TEST (ModelLoader, SumsBiasesInSinglePrecisionAfterConversion)
    {
        // 1 + 2^-24 becomes 1 as a float; adding 2^-24 in float stays 1, while the
        // same sum in double would round to 1 + 2^-23.
        auto file = toJson (makeRandomWeights (2, 1));
        // The doubles go into the JSON text. The loader must convert each to float before adding;
        // the comparison below with the exact bits of 1.0f rejects a sum made in double.
        file["state_dict"]["rec.bias_ih_l0"] = std::vector<double> (160, 1.0 + std::ldexp (1.0, -24));
        file["state_dict"]["rec.bias_hh_l0"] = std::vector<double> (160, std::ldexp (1.0, -24));

        auto model = std::make_unique<NeuralPreampModel>();
        model->loadModel (toMemoryBlock (file));

        for (int g = 0; g < 4; ++g)
            for (int k = 0; k < 40; ++k)
                ASSERT_EQ (bitsOf (model->monoNetwork.lstm.gateBias[g][k]), bitsOf (1.0f));
    }

    // A mono model is loaded first, then a file of another width. The mono network must keep its
    // weights, size 2 fills conditionedNetwork, size 3 fills twoControlNetwork, and the network
    // not chosen stays zero.
    TEST (ModelLoader, OtherInputSizesFillTheirOwnNetwork)
    {
        for (const int inputSize : { 2, 3 })
        {
            SCOPED_TRACE (inputSize);
            const auto mono = makeRandomWeights (3, 1);
            const auto other = makeRandomWeights (4, inputSize);
            auto model = modelLoadedWith (mono);
            model->loadModel (toMemoryBlock (toJson (other)));

            EXPECT_EQ (model->inputSize, inputSize);
            expectPlaced (model->monoNetwork, mono, mono, memberCount);

            if (inputSize == 2)
            {
                expectPlaced (model->conditionedNetwork, other, other, memberCount);
                EXPECT_TRUE (networkIsAllZero (model->twoControlNetwork));
            }
            else
            {
                expectPlaced (model->twoControlNetwork, other, other, memberCount);
                EXPECT_TRUE (networkIsAllZero (model->conditionedNetwork));
            }
        }
    }

    // Each case gives the raw input_size value, whether state_dict is kept, and the stored size
    // expected. true becomes 1, 2.9 becomes 2 and -0.5 becomes 0. Sizes with no network (0, 4, -1)
    // load without throwing even when state_dict is missing, and they place nothing.
    TEST (ModelLoader, InputSizeConversionAndUnknownSizes)
    {
        struct Case
        {
            json value;
            bool withStateDict;
            int expectedInputSize;
        };
        const Case cases[] = {
            { 0, false, 0 },   { 4, false, 4 },  { -1, true, -1 },   { 4, true, 4 },
            { true, true, 1 }, { 2.9, true, 2 }, { -0.5, false, 0 },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.value.dump());
            const auto mono = makeRandomWeights (5, 1);
            auto model = modelLoadedWith (mono);
            // A control value that is set before the load must survive it, whatever the case.
            model->previousControl = 0.3f;

            // The weights need as many input columns as the network being filled. Sizes with no
            // network use one column, which nothing reads.
            const int width = c.expectedInputSize >= 1 && c.expectedInputSize <= 3 ? c.expectedInputSize : 1;
            const auto fresh = makeRandomWeights (6, width);
            auto file = toJson (fresh);
            file["model_data"]["input_size"] = c.value;

            if (! c.withStateDict)
                file.erase ("state_dict");

            model->loadModel (toMemoryBlock (file));
            EXPECT_EQ (model->inputSize, c.expectedInputSize);
            EXPECT_EQ (model->previousControl, 0.3f);

            // Only size 1 replaces the mono weights, and only size 2 fills conditionedNetwork.
            // Every other size leaves mono with its old weights.
            if (c.expectedInputSize == 1)
                expectPlaced (model->monoNetwork, mono, fresh, memberCount);
            else if (c.expectedInputSize == 2)
                expectPlaced (model->conditionedNetwork, fresh, fresh, memberCount);
            else
                expectPlaced (model->monoNetwork, mono, mono, memberCount);

            if (c.expectedInputSize != 2)
            {
                EXPECT_TRUE (networkIsAllZero (model->conditionedNetwork));
            }

            EXPECT_TRUE (networkIsAllZero (model->twoControlNetwork));
        }
    }

    // Oversized tensors and unknown keys must load. Only the leading 160 x 1, 160 x 40, 160, 40
    // and first lin.bias values may be read, and expectPlaced checks that the extra 9.0 values
    // went nowhere.
    TEST (ModelLoader, AcceptsLargerArraysAndExtraMembers)
    {
        const auto w = makeRandomWeights (7, 1);
        auto file = toJson (w);
        auto& state = file["state_dict"];

        for (auto& row : state["rec.weight_ih_l0"])
            row.push_back (9.0f);

        for (auto& row : state["rec.weight_hh_l0"])
            row.insert (row.end(), { 9.0f, 9.5f });

        // Adds 7 more rows, so the matrices have 167 rows, and the biases get 167 entries each.
        for (int extra = 0; extra < 7; ++extra)
        {
            state["rec.weight_ih_l0"].push_back ({ 9.0f, 9.0f, 9.0f });
            state["rec.weight_hh_l0"].push_back (std::vector<float> (45, 9.0f));
            state["rec.bias_ih_l0"].push_back (9.0f);
            state["rec.bias_hh_l0"].push_back (9.0f);
        }

        // bias_hh is now one longer than bias_ih (168 against 167), which is accepted. The
        // opposite case, SecondBiasShorterThanFirst, throws.
        state["rec.bias_hh_l0"].push_back (9.0f);
        state["lin.weight"][0].push_back (9.0f);
        state["lin.weight"].push_back (std::vector<float> (12, 9.0f));
        state["lin.bias"].push_back (9.0f);
        state["rec.weight_ih_l1"] = "ignored";
        // The network's width stays 40 whatever hidden_size the file claims.
        file["model_data"]["hidden_size"] = 30;
        file["model_data"]["skip"] = 0;
        file["model_data"]["note"] = { 1, 2 };
        file["trained_by"] = "someone";

        auto model = std::make_unique<NeuralPreampModel>();
        model->loadModel (toMemoryBlock (file));
        EXPECT_EQ (model->inputSize, 1);
        expectPlaced (model->monoNetwork, w, w, memberCount);
    }

    // After processing 64 samples the LSTM state is no longer all zero. Comparing the state and
    // ramp before and after the load shows that a load replaces weights only.
    TEST (ModelLoader, LeavesStateAndRampUntouched)
    {
        auto model = modelLoadedWith (makeRandomWeights (8, 1));
        const auto signal = makeTestSignal (64, 0.7f);
        std::vector<float> out (64);
        model->processBlockMono (signal.data(), out.data(), 64);
        model->previousControl = 0.4f;
        model->controlStep = 0.02f;
        model->rampActive = true;

        // This is a copy taken before the load, because after is a reference into the same model.
        const auto before = model->monoNetwork.lstm;
        const auto next = makeRandomWeights (9, 1);
        model->loadModel (toMemoryBlock (toJson (next)));
        const auto& after = model->monoNetwork.lstm;

        EXPECT_EQ (std::memcmp (before.hiddenState, after.hiddenState, sizeof (after.hiddenState)), 0);
        EXPECT_EQ (std::memcmp (before.cellState, after.cellState, sizeof (after.cellState)), 0);
        EXPECT_EQ (std::memcmp (before.forgetGate, after.forgetGate, sizeof (after.forgetGate)), 0);
        EXPECT_EQ (std::memcmp (before.candidateSum, after.candidateSum, sizeof (after.candidateSum)), 0);
        EXPECT_EQ (model->previousControl, 0.4f);
        EXPECT_EQ (model->controlStep, 0.02f);
        EXPECT_TRUE (model->rampActive);
        expectPlaced (model->monoNetwork, next, next, memberCount);
    }

    //==============================================================================
    enum class Thrown
    {
        // Each value matches one catch clause in the failure test: json::parse_error,
        // json::type_error or json::out_of_range.
        parseError,
        typeError,
        outOfRange
    };

    struct FailureCase
    {
        const char* name;
        std::function<std::string (json&)> damage; // changes the file; returns the text to load, or "" for the file's dump
        Thrown thrown;
        // When this is true, the stored size must be the file's 1. When it is false, it must still
        // be sentinelInputSize.
        bool inputSizeWritten;
        // This many leading Member entries must hold the new weights, and the rest the old ones.
        int membersPlaced;
        // A text that must appear in the out_of_range message. It is null when the message is not
        // checked.
        const char* messageNames = nullptr;
    };

    // Lets googletest print a failing parameter by its name instead of its bytes.
    std::ostream& operator<< (std::ostream& out, const FailureCase& c) { return out << c.name; }

    json& member (json& file, const char* key) { return file["state_dict"][key]; }

    // Keeps the first rows entries of the member. It returns an empty string so that the test
    // loads the damaged file's dump.
    std::string shrinkRows (json& file, const char* key, size_t rows)
    {
        member (file, key).erase (member (file, key).begin() + (std::ptrdiff_t) rows, member (file, key).end());
        return {};
    }

    // The placed counts show the load order the loader must keep. input_size is written before
    // state_dict is read, then input weights, recurrent weights, both biases together, output
    // weights and finally the output bias.
    const FailureCase failureCases[] = {
        { "Truncated",
          [] (json& f)
          {
              // Half the text cuts off inside the document, so parsing fails before anything is
              // written.
              const auto t = f.dump();
              return t.substr (0, t.size() / 2);
          },
          Thrown::parseError, false, 0 },
        { "Empty", [] (json&) { return std::string (" "); }, Thrown::parseError, false, 0 },
        { "Comment", [] (json& f) { return "/* model */" + f.dump(); }, Thrown::parseError, false, 0 },
        { "TrailingValue", [] (json& f) { return f.dump() + " {}"; }, Thrown::parseError, false, 0 },
        { "InputSizeText",
          [] (json& f)
          {
              // A number written as text is not converted, so the loader throws type_error before
              // writing the size.
              f["model_data"]["input_size"] = "1";
              return std::string();
          },
          Thrown::typeError, false, 0 },
        { "InputSizeNull",
          [] (json& f)
          {
              f["model_data"]["input_size"] = nullptr;
              return std::string();
          },
          Thrown::typeError, false, 0 },
        { "InputSizeTooLarge",
          [] (json& f)
          {
              // 1e20 is beyond int. The expected out_of_range means the size is range-checked, not
              // just cast.
              f["model_data"]["input_size"] = 1.0e20;
              return std::string();
          },
          Thrown::outOfRange, false, 0 },
        { "InputSizeBeyondInt",
          [] (json& f)
          {
              // 4294967297 is 2^32 + 1 and would become 1 if cut to 32 bits. It must throw
              // instead.
              f["model_data"]["input_size"] = 4294967297u;
              return std::string();
          },
          Thrown::outOfRange, false, 0 },
        { "NoModelData",
          [] (json& f)
          {
              // Without model_data nothing is read, so neither the size nor any member changes.
              f.erase ("model_data");
              return std::string();
          },
          Thrown::outOfRange, false, 0 },
        { "NoStateDict",
          [] (json& f)
          {
              // The size 1 is written first, and then the missing state_dict throws. Compare the
              // unknown-size cases above, which do not need state_dict.
              f.erase ("state_dict");
              return std::string();
          },
          Thrown::outOfRange, true, 0, "state_dict" },
        { "StateDictNotObject",
          [] (json& f)
          {
              // state_dict must be an object. An array throws type_error before any member is
              // placed.
              f["state_dict"] = json::array ({ 1, 2 });
              return std::string();
          },
          Thrown::typeError, true, 0 },
        { "NoInputWeights",
          [] (json& f)
          {
              // Each missing key throws out_of_range naming that key. The placed count is the
              // number of members before it in the load order.
              f["state_dict"].erase ("rec.weight_ih_l0");
              return std::string();
          },
          Thrown::outOfRange, true, 0, "rec.weight_ih_l0" },
        { "NoHiddenWeights",
          [] (json& f)
          {
              f["state_dict"].erase ("rec.weight_hh_l0");
              return std::string();
          },
          Thrown::outOfRange, true, 1, "rec.weight_hh_l0" },
        { "NoFirstBias",
          [] (json& f)
          {
              // Both biases are read before the summed bias is written, so a missing first or
              // second bias leaves the count at 2.
              f["state_dict"].erase ("rec.bias_ih_l0");
              return std::string();
          },
          Thrown::outOfRange, true, 2, "rec.bias_ih_l0" },
        { "NoSecondBias",
          [] (json& f)
          {
              f["state_dict"].erase ("rec.bias_hh_l0");
              return std::string();
          },
          Thrown::outOfRange, true, 2, "rec.bias_hh_l0" },
        { "NoOutputWeights",
          [] (json& f)
          {
              f["state_dict"].erase ("lin.weight");
              return std::string();
          },
          Thrown::outOfRange, true, 3, "lin.weight" },
        { "NoOutputBias",
          [] (json& f)
          {
              f["state_dict"].erase ("lin.bias");
              return std::string();
          },
          Thrown::outOfRange, true, 4, "lin.bias" },
        { "InputWeightText",
          [] (json& f)
          {
              // The last value of the last row is text. Placed stays 0, so the whole matrix is
              // converted before any of it is written.
              member (f, "rec.weight_ih_l0")[159][0] = "0.5";
              return std::string();
          },
          Thrown::typeError, true, 0 },
        { "HiddenRowNumber",
          [] (json& f)
          {
              // A row replaced by a number cannot be read as a row of floats.
              member (f, "rec.weight_hh_l0")[3] = 0.5;
              return std::string();
          },
          Thrown::typeError, true, 1 },
        { "HiddenWeightObject",
          [] (json& f)
          {
              // An object in the last column of a row fails the same way as text does.
              member (f, "rec.weight_hh_l0")[7][39] = json::object();
              return std::string();
          },
          Thrown::typeError, true, 1 },
        { "FirstBiasNested",
          [] (json& f)
          {
              member (f, "rec.bias_ih_l0")[0] = json::array ({ 1 });
              return std::string();
          },
          Thrown::typeError, true, 2 },
        { "SecondBiasNull",
          [] (json& f)
          {
              member (f, "rec.bias_hh_l0")[159] = nullptr;
              return std::string();
          },
          Thrown::typeError, true, 2 },
        { "OutputWeightsFlat",
          [] (json& f)
          {
              // lin.weight becomes its own first row, a flat array, where an array of rows is
              // expected.
              member (f, "lin.weight") = member (f, "lin.weight")[0];
              return std::string();
          },
          Thrown::typeError, true, 3 },
        { "OutputBiasNumber",
          [] (json& f)
          {
              // lin.bias must be an array, so a bare number is refused.
              member (f, "lin.bias") = 0.25;
              return std::string();
          },
          Thrown::typeError, true, 4 },
        { "StateDictKeyObject",
          [] (json& f)
          {
              // An object where a matrix is expected throws type_error, not out_of_range.
              member (f, "rec.weight_ih_l0") = json::object();
              return std::string();
          },
          Thrown::typeError, true, 0 },
        // Shapes below what the network needs: refused before the member is placed.
        { "InputWeights159Rows", [] (json& f) { return shrinkRows (f, "rec.weight_ih_l0", 159); }, Thrown::outOfRange, true, 0,
          "rec.weight_ih_l0" },
        { "InputWeightsEmptyRows",
          [] (json& f)
          {
              // Every row now has no columns, fewer than the one input the mono network needs.
              for (auto& r : member (f, "rec.weight_ih_l0"))
                  r = json::array();
              return std::string();
          },
          Thrown::outOfRange, true, 0 },
        { "InputWeightsRagged",
          [] (json& f)
          {
              // A ragged row in the middle throws, as transposeMatrix does for a row shorter than
              // the first.
              member (f, "rec.weight_ih_l0")[100] = json::array();
              return std::string();
          },
          Thrown::outOfRange, true, 0 },
        { "HiddenWeightsNoRows",
          [] (json& f)
          {
              // With no rows at all, fewer than the 160 needed, the load throws.
              member (f, "rec.weight_hh_l0") = json::array();
              return std::string();
          },
          Thrown::outOfRange, true, 1 },
        { "HiddenWeights39Columns",
          [] (json& f)
          {
              // erase(39) removes the entry at index 39, which leaves 39 columns against the 40
              // needed.
              for (auto& r : member (f, "rec.weight_hh_l0"))
                  r.erase (39);
              return std::string();
          },
          Thrown::outOfRange, true, 1 },
        { "HiddenWeightsRaggedLate",
          [] (json& f)
          {
              // Adds a 161st row holding one value. Extra rows are accepted, but a row shorter
              // than the first still throws, even beyond row 160.
              member (f, "rec.weight_hh_l0").push_back (json::array ({ 1 }));
              return std::string();
          },
          Thrown::outOfRange, true, 1 },
        { "HiddenWeights159Rows", [] (json& f) { return shrinkRows (f, "rec.weight_hh_l0", 159); }, Thrown::outOfRange, true, 1 },
        { "FirstBias159", [] (json& f) { return shrinkRows (f, "rec.bias_ih_l0", 159); }, Thrown::outOfRange, true, 2 },
        { "SecondBias159", [] (json& f) { return shrinkRows (f, "rec.bias_hh_l0", 159); }, Thrown::outOfRange, true, 2 },
        { "SecondBiasShorterThanFirst",
          [] (json& f)
          {
              // bias_ih becomes 161 long while bias_hh stays 160. A second bias shorter than the
              // first throws even though both have the 160 that are needed.
              member (f, "rec.bias_ih_l0").push_back (1.0);
              return std::string();
          },
          Thrown::outOfRange, true, 2 },
        { "OutputWeightsNoRows",
          [] (json& f)
          {
              member (f, "lin.weight") = json::array();
              return std::string();
          },
          Thrown::outOfRange, true, 3 },
        { "OutputWeights39",
          [] (json& f)
          {
              // Removes the first value and leaves 39 output weights.
              member (f, "lin.weight")[0].erase (std::size_t { 0 });
              return std::string();
          },
          Thrown::outOfRange, true, 3 },
        { "OutputBiasEmpty",
          [] (json& f)
          {
              // An empty lin.bias has no first element to read.
              member (f, "lin.bias") = json::array();
              return std::string();
          },
          Thrown::outOfRange, true, 4 },
    };

    class ModelLoaderFailure : public ::testing::TestWithParam<FailureCase>
    {
    };

    // After each damaged load the test checks the exception type, how far the load got, and that
    // conditionedNetwork stayed untouched.
    TEST_P (ModelLoaderFailure, ThrowsTheLibraryErrorAndKeepsWhatWasPlacedBefore)
    {
        const auto& c = GetParam();
        // The old and new weights use different seeds, so every member can be told apart.
        const auto oldWeights = makeRandomWeights (10, 1);
        const auto newWeights = makeRandomWeights (11, 1);
        auto model = modelLoadedWith (oldWeights);
        model->inputSize = sentinelInputSize;

        auto file = toJson (newWeights);
        const auto damaged = c.damage (file);
        // An empty result from damage means the case changed the file itself, so the file's dump
        // is loaded.
        const auto bytes = toMemoryBlock (damaged.empty() ? file.dump() : damaged);

        try
        {
            model->loadModel (bytes);
            // Reached only if the load returned normally, which every case here counts as a
            // failure.
            FAIL() << "no exception";
        }
        catch (const json::parse_error&)
        {
            EXPECT_EQ (c.thrown, Thrown::parseError);
        }
        catch (const json::type_error& e)
        {
            EXPECT_EQ (c.thrown, Thrown::typeError) << e.what();
        }
        catch (const json::out_of_range& e)
        {
            EXPECT_EQ (c.thrown, Thrown::outOfRange) << e.what();

            if (c.messageNames != nullptr)
            {
                EXPECT_NE (std::string (e.what()).find (c.messageNames), std::string::npos) << e.what();
            }
        }

        // The new weights are one-input weights, so a written size is 1.
        EXPECT_EQ (model->inputSize, c.inputSizeWritten ? 1 : sentinelInputSize);
        expectPlaced (model->monoNetwork, oldWeights, newWeights, c.membersPlaced);
        // No case targets the two-input network, so it must stay zero whatever happened.
        EXPECT_TRUE (networkIsAllZero (model->conditionedNetwork));
    }

    // Names each instantiated test after its case, for example
    // ModelLoader/ModelLoaderFailure.ThrowsTheLibraryErrorAndKeepsWhatWasPlacedBefore/NoOutputBias.
    INSTANTIATE_TEST_SUITE_P (ModelLoader, ModelLoaderFailure, ::testing::ValuesIn (failureCases),
                              [] (const auto& info) { return std::string (info.param.name); });

    //==============================================================================
    TEST (ModelLoader, TransposeMatrix)
    {
        EXPECT_EQ (transposeMatrix ({ { 1, 2, 3 }, { 4, 5, 6 } }), (FloatRows { { 1, 4 }, { 2, 5 }, { 3, 6 } }));
        // The output width is taken from the first row. A later row's extra entries (the 7) are
        // dropped, while a shorter later row throws, as in the last check.
        EXPECT_EQ (transposeMatrix ({ { 1 }, { 2, 7 } }), (FloatRows { { 1, 2 } })); // width from the first row
        EXPECT_TRUE (transposeMatrix ({}).empty());
        // Rows with zero width give no output rows, the same as no rows at all.
        EXPECT_EQ (transposeMatrix ({ {}, {} }), FloatRows {});
        EXPECT_THROW (transposeMatrix ({ { 1, 2 }, { 3 } }), json::out_of_range);
    }

    TEST (ModelLoader, SetInputWeightsRefusesTooFewValuesBeforeWriting)
    {
        // The argument here is already input-major: one row of per-unit values for each input. A
        // two-input layer needs two rows of at least 160 values each.
        LstmLayer<2> layer;
        EXPECT_THROW (setInputWeights (layer, FloatRows { std::vector<float> (160, 1.0f) }), json::out_of_range);
        EXPECT_THROW (setInputWeights (layer, FloatRows { std::vector<float> (160, 1.0f), std::vector<float> (159, 1.0f) }),
                      json::out_of_range);
        // After both refusals the weights are still zero, so the check comes before any write.
        EXPECT_TRUE (isAllZero (layer.inputWeights));

        setInputWeights (layer, FloatRows { std::vector<float> (160, 1.0f), std::vector<float> (161, 2.0f) });
        // The candidate gate reads file block 2, so its unit 39 is entry 119 of input 1's row,
        // which is within the 161 values of 2.0.
        EXPECT_EQ (layer.inputWeights[LstmGate::candidate][1][39], 2.0f);
    }
}
