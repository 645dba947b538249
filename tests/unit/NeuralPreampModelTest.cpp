/*
 * Tests the neural preamp slot's SIMD block functions bit for bit against a scalar reference
 * network built from the same random weights, then checks its edge cases: bursts of NaN and
 * infinity, in-place buffers, split blocks, the ramp of the conditioned control, reset scope,
 * in-place construction, an unloaded slot, and non-positive lengths. Weights are serialised to
 * JSON and loaded through loadModel, so each test goes through the same parsing path. The expected
 * output of a sample is the reference step plus the input sample. Because previousControl and
 * rampActive persist in the model between calls, tests that check ramps must process their blocks
 * in order on one model.
 */
#include "support/NeuralPreampModelFixtures.h"

#include "models/NeuralPreampModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

using namespace halvane::test;

// Each group of four must be one aligned SSE register, and a slot owns no heap memory.
static_assert (std::is_trivially_destructible_v<NeuralPreampModel>);
// A slot cannot be copied, so it has to be built where it lives, as the in-place construction test
// below does.
static_assert (! std::is_copy_constructible_v<NeuralPreampModel>);
// Sixteen-byte alignment of each layer, and of the offsets checked below, keeps every group of
// four floats on an SSE register boundary.
static_assert (alignof (LstmLayer<1>) == 16 && alignof (DenseLayer) == 16);
static_assert (offsetof (LstmLayer<2>, inputWeights) % 16 == 0 && offsetof (LstmLayer<2>, inputTerm) % 16 == 0);
static_assert (offsetof (LstmLayer<3>, recurrentWeights) % 16 == 0 && offsetof (LstmLayer<3>, cellState) % 16 == 0);
static_assert (offsetof (DenseLayer, outputWeights) % 16 == 0);
static_assert (offsetof (PreampNetwork<1>, networkInputs) % 16 == 0);

namespace
{
    // Non-finite inputs for the burst test and the NaN ramp case.
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();

    // Round-trips the weights through JSON and a memory block, then loads them into a
    // default-constructed slot.
    std::unique_ptr<NeuralPreampModel> loadedModel (const TorchModelWeights& weights)
    {
        auto model = std::make_unique<NeuralPreampModel>();
        model->loadModel (toMemoryBlock (toJson (weights)));
        return model;
    }

    // Equal bit patterns, or NaN on both sides whatever the payload. A +0 against a -0 therefore
    // fails, which the negative-zero ramp case depends on.
    bool sameBits (float a, float b) { return bitsOf (a) == bitsOf (b) || (std::isnan (a) && std::isnan (b)); }

    /** Runs the slot's block function for its input size over one block. */
    void runBlock (NeuralPreampModel& model, int inputSize, const float* in, float* out, int n, float c1, float c2)
    {
        // Size 1 ignores both controls, size 2 uses only c1, and any other size goes to the
        // two-control path.
        if (inputSize == 1)
            model.processBlockMono (in, out, n);
        else if (inputSize == 2)
            model.processBlockConditioned (in, c1, out, n);
        else
            model.processBlockTwoControls (in, c1, c2, out, n);
    }

    // inputSize chooses the network and the block function. level scales the test signal, and seed
    // feeds both the weights and the signal.
    struct ReferenceCase
    {
        const char* name;
        int inputSize;
        float level;
        std::uint32_t seed;
    };

    // Levels: an ordinary signal, a hot one, and one far beyond the limit of the
    // pre-activations, so both sides of the limit are compared.
    const ReferenceCase referenceCases[] = {
        { "MonoOrdinary", 1, 0.4f, 11 },      { "MonoHot", 1, 2.5f, 12 },     { "MonoBeyondLimit", 1, 4.0e4f, 13 },
        { "ConditionedRamped", 2, 1.2f, 14 }, { "TwoControls", 3, 1.2f, 15 },
    };

    // Lets gtest print a parameter by its name.
    std::ostream& operator<< (std::ostream& out, const ReferenceCase& c) { return out << c.name; }

    class SimdAgainstScalarReference : public ::testing::TestWithParam<ReferenceCase>
    {
    };

    // Block sizes cycle through odd lengths and lengths that are not multiples of four, so the
    // vector loops meet every remainder. Blocks run in order on one model, because the recurrent
    // state and the control carry across them.
    TEST_P (SimdAgainstScalarReference, AgreesBitForBitOverThousandsOfSamples)
    {
        const auto& c = GetParam();
        const auto weights = makeRandomWeights (c.seed, c.inputSize);
        auto model = loadedModel (weights);
        ScalarReferenceNetwork reference (weights);
        FlushDenormals flush;

        const auto signal = makeTestSignal (4096, c.level, c.seed);
        std::vector<float> output (signal.size());
        const int blockSizes[] = { 1, 17, 64, 3, 256, 129, 480 };
        float previousControl = 0.0f;
        size_t start = 0;

        for (size_t blockIndex = 0; start < signal.size(); ++blockIndex)
        {
            // The last block is clipped to the samples left out of 4096.
            const int n = std::min (blockSizes[blockIndex % 7], (int) (signal.size() - start));
            const float control1 = (float) (blockIndex % 5) * 0.3f - 0.4f; // changes most blocks, repeats some
            const float control2 = 0.7f - (float) (blockIndex % 3) * 0.45f;
            runBlock (*model, c.inputSize, signal.data() + start, output.data() + start, n, control1, control2);

            // Mirrors the model's ramp: on a change, sample i is fed previousControl + (i + 1) *
            // step, reaching the new value at the block's last sample. In the first block,
            // previousControl is 0, control1 is -0.4 and n is 1, so step is -0.4 and that one
            // sample is fed -0.4.
            const float step = (control1 - previousControl) / (float) n;
            const bool ramps = control1 != previousControl;

            for (int i = 0; i < n; ++i)
            {
                const float x = signal[start + (size_t) i];
                const float fed = ramps ? (float) (i + 1) * step + previousControl : control1;
                // Only the conditioned network sees the ramped value. The two-control case is
                // expected to take control1 and control2 unramped.
                const float inputs[3] = { x, c.inputSize == 2 ? fed : control1, control2 };
                const float expected = reference.step (inputs) + x;
                // Stops at the first mismatch, since a wrong sample spreads through the recurrent
                // state into every later one.
                ASSERT_TRUE (sameBits (output[start + (size_t) i], expected))
                    << "sample " << start + (size_t) i << ": " << output[start + (size_t) i] << " vs " << expected;
            }

            // Tracked for every input size, but it only affects the expectation when inputSize is
            // 2.
            previousControl = control1;
            start += (size_t) n;
        }
    }

    INSTANTIATE_TEST_SUITE_P (NeuralPreampModel, SimdAgainstScalarReference, ::testing::ValuesIn (referenceCases),
                              [] (const auto& info) { return std::string (info.param.name); });

    // Eight non-finite or near-overflow samples land at 1000. After them, every output and the
    // whole LSTM state of the slot must be finite again.
    TEST (NeuralPreampModel, RecoversFromABurstOfNaNAndInfinity)
    {
        const auto weights = makeRandomWeights (21, 1);
        auto model = loadedModel (weights);
        // The second argument turns off the limit in the reference, giving the contrast checked at
        // the end.
        ScalarReferenceNetwork unlimited (weights, false);
        FlushDenormals flush;

        auto signal = makeTestSignal (2048, 0.8f);
        const float burst[] = { nan, infinity, -infinity, nan, 1.0e30f, -3.0e38f, nan, infinity };
        const size_t burstStart = 1000, burstEnd = burstStart + std::size (burst);
        std::copy (std::begin (burst), std::end (burst), signal.begin() + burstStart);

        std::vector<float> output (signal.size());
        // The whole 2048 samples in one block, so recovery happens inside a single call.
        model->processBlockMono (signal.data(), output.data(), (int) signal.size());

        for (size_t i = burstEnd; i < signal.size(); ++i)
            ASSERT_TRUE (std::isfinite (output[i])) << "sample " << i;

        for (int k = 0; k < lstmUnits; ++k)
        {
            EXPECT_TRUE (std::isfinite (model->monoNetwork.lstm.hiddenState[k]));
            EXPECT_TRUE (std::isfinite (model->monoNetwork.lstm.cellState[k]));
        }

        // Without the limit the same network stays NaN for ever.
        float last = 0.0f;

        // The mono reference reads one input through the pointer.
        for (const float x : signal)
            last = unlimited.step (&x) + x;

        EXPECT_TRUE (std::isnan (last));
    }

    // Two 350-sample blocks with different controls, so the conditioned ramp also runs when input
    // and output share memory.
    TEST (NeuralPreampModel, InPlaceEqualsSeparateArrays)
    {
        for (const int inputSize : { 1, 2, 3 })
        {
            const auto weights = makeRandomWeights (30 + (std::uint32_t) inputSize, inputSize);
            auto separate = loadedModel (weights);
            auto inPlace = loadedModel (weights);

            const auto signal = makeTestSignal (700, 1.0f);
            std::vector<float> output (signal.size());
            auto buffer = signal;

            for (size_t start = 0; start < signal.size(); start += 350)
            {
                const float control = start == 0 ? 0.6f : -0.2f;
                runBlock (*separate, inputSize, signal.data() + start, output.data() + start, 350, control, 0.3f);
                runBlock (*inPlace, inputSize, buffer.data() + start, buffer.data() + start, 350, control, 0.3f);
            }

            for (size_t i = 0; i < signal.size(); ++i)
                ASSERT_EQ (bitsOf (buffer[i]), bitsOf (output[i])) << "input size " << inputSize << ", sample " << i;
        }
    }

    // Splitting at 100 and 300 must not change any bit while the control stays fixed.
    TEST (NeuralPreampModel, OneBlockEqualsTheSameSamplesSplit)
    {
        for (const int inputSize : { 1, 2, 3 })
        {
            const auto weights = makeRandomWeights (40 + (std::uint32_t) inputSize, inputSize);
            auto whole = loadedModel (weights);
            auto split = loadedModel (weights);

            // Settle the control first: the split holds only while it does not change.
            whole->processBlockConditioned (nullptr, 0.35f, nullptr, 0);
            // The empty call records 0.35 as the previous control, so the measured blocks see no
            // change and no ramp. No pointer is read at length zero.
            split->processBlockConditioned (nullptr, 0.35f, nullptr, 0);

            const auto signal = makeTestSignal (512, 1.3f);
            std::vector<float> wholeOut (512), splitOut (512);
            runBlock (*whole, inputSize, signal.data(), wholeOut.data(), 512, 0.35f, -0.5f);
            runBlock (*split, inputSize, signal.data(), splitOut.data(), 100, 0.35f, -0.5f);
            runBlock (*split, inputSize, signal.data() + 100, splitOut.data() + 100, 200, 0.35f, -0.5f);
            runBlock (*split, inputSize, signal.data() + 300, splitOut.data() + 300, 212, 0.35f, -0.5f);

            for (size_t i = 0; i < 512; ++i)
                ASSERT_EQ (bitsOf (wholeOut[i]), bitsOf (splitOut[i])) << "input size " << inputSize << ", sample " << i;
        }
    }

    // A block's length is the size of expectedFeeds. The last two fields are the model's ramp
    // state expected after the block.
    struct RampBlock
    {
        float control;
        std::vector<float> expectedFeeds; // one per sample; the block's length
        float previousControlAfter;
        bool rampActiveAfter;
    };

    struct RampCase
    {
        const char* name;
        std::vector<RampBlock> blocks;
    };

    // Traces: from 0 to 1 over four samples, step 0.25 feeds 0.25, 0.5, 0.75 and 1.0, and
    // rampActive stays set. The next block with an unchanged 1.0 feeds flat and clears it. Then
    // 0.5 over two samples feeds 0.75 and 0.5. NaN never equals itself, so each NaN block counts
    // as a change, and leaving NaN makes the step NaN too. -0 equals the stored 0, so no ramp
    // starts. A one-sample block lands straight on the target.
    const RampCase rampCases[] = {
        { "ZeroToOneThenHoldThenHalf",
          { { 1.0f, { 0.25f, 0.5f, 0.75f, 1.0f }, 1.0f, true },
            { 1.0f, { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f }, 1.0f, false },
            { 0.5f, { 0.75f, 0.5f }, 0.5f, true } } },
        { "EmptyBlockTakesTheNewControl", { { 0.8f, {}, 0.8f, true }, { 0.8f, { 0.8f, 0.8f, 0.8f }, 0.8f, false } } },
        { "NegativeZeroIsNoChange", { { -0.0f, { -0.0f, -0.0f }, -0.0f, false } } },
        { "NaNCountsAsAChangeEveryTime",
          { { nan, { nan, nan }, nan, true }, { 1.0f, { nan, nan }, 1.0f, true }, { 1.0f, { 1.0f }, 1.0f, false } } },
        { "SingleSampleJumps", { { -2.0f, { -2.0f }, -2.0f, true }, { 3.0f, { 3.0f }, 3.0f, true } } },
    };

    std::ostream& operator<< (std::ostream& out, const RampCase& c) { return out << c.name; }

    class ConditionedRamp : public ::testing::TestWithParam<RampCase>
    {
    };

    // The fed control is observed twice: in the network's inputs after each block
    // (its last sample) and through the output of every sample, against the scalar
    // reference fed the expected controls.
    TEST_P (ConditionedRamp, FeedsTheExpectedControls)
    {
        const auto weights = makeRandomWeights (50, 2);
        auto model = loadedModel (weights);
        ScalarReferenceNetwork reference (weights);

        // All blocks run on one model, so each case checks how the ramp state carries over.
        for (const auto& block : GetParam().blocks)
        {
            const int n = (int) block.expectedFeeds.size();
            const auto signal = makeTestSignal ((size_t) n, 0.5f);
            std::vector<float> output ((size_t) n);
            model->processBlockConditioned (signal.data(), block.control, output.data(), n);

            for (int i = 0; i < n; ++i)
            {
                const float inputs[2] = { signal[(size_t) i], block.expectedFeeds[(size_t) i] };
                ASSERT_TRUE (sameBits (output[(size_t) i], reference.step (inputs) + signal[(size_t) i])) << "sample " << i;
            }

            // An empty block runs no sample, so the network inputs are only checked when samples
            // ran. Lanes 2 and 3 of the conditioned network's inputs must stay zero.
            if (n > 0)
            {
                EXPECT_TRUE (sameBits (model->conditionedNetwork.networkInputs[1], block.expectedFeeds.back()));
                EXPECT_EQ (model->conditionedNetwork.networkInputs[2], 0.0f);
                EXPECT_EQ (model->conditionedNetwork.networkInputs[3], 0.0f);
            }

            EXPECT_TRUE (sameBits (model->previousControl, block.previousControlAfter));
            EXPECT_EQ (model->rampActive, block.rampActiveAfter);
        }
    }

    INSTANTIATE_TEST_SUITE_P (NeuralPreampModel, ConditionedRamp, ::testing::ValuesIn (rampCases),
                              [] (const auto& info) { return std::string (info.param.name); });

    // A control one ulp higher gives a different output, so the bitwise ramp checks can tell a
    // wrong feed from a right one.
    TEST (NeuralPreampModel, ControlIsVisibleInTheOutput)
    {
        // Guards the ramp test: feeding a different control changes the output.
        const auto weights = makeRandomWeights (50, 2);
        ScalarReferenceNetwork a (weights), b (weights);
        const float inputsA[2] = { 0.3f, 0.75f }, inputsB[2] = { 0.3f, std::nextafter (0.75f, 1.0f) };
        EXPECT_NE (bitsOf (a.step (inputsA)), bitsOf (b.step (inputsB)));
    }

    // Besides non-zero hidden and cell state, it also sets a recurrent weight and a forget gate
    // value, so a reset that touched more than the state would show.
    template <int n>
    void fillState (LstmLayer<n>& layer, float value)
    {
        for (int k = 0; k < lstmUnits; ++k)
        {
            layer.hiddenState[k] = value + (float) k;
            layer.cellState[k] = -value - (float) k;
            layer.recurrentWeights[1][k][k] = value;
            layer.forgetGate[k] = 0.25f;
        }
    }

    template <int n>
    void expectResetLeavesOnlyWeights (const LstmLayer<n>& before, const LstmLayer<n>& after, bool cleared)
    {
        // The expectation is the layer before the reset, with only hidden and cell state zeroed
        // when this network is the one cleared. memcmp then compares the whole layer.
        LstmLayer<n> expected = before;

        if (cleared)
            for (int k = 0; k < lstmUnits; ++k)
                expected.hiddenState[k] = expected.cellState[k] = 0.0f;

        EXPECT_EQ (std::memcmp (&expected, &after, sizeof (after)), 0) << "network of " << n << " inputs, cleared " << cleared;
    }

    TEST (NeuralPreampModel, ResetStateClearsOnlyTheSelectedNetwork)
    {
        struct Case
        {
            int inputSize;
            int cleared;
        };
        // Sizes 1 to 3 clear their own network. The out-of-range sizes 0, 4 and -5 are all
        // expected to clear the conditioned network.
        const Case cases[] = { { 1, 1 }, { 2, 2 }, { 3, 3 }, { 0, 2 }, { 4, 2 }, { -5, 2 } };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.inputSize);
            auto model = std::make_unique<NeuralPreampModel>();
            fillState (model->monoNetwork.lstm, 1.0f);
            fillState (model->conditionedNetwork.lstm, 2.0f);
            fillState (model->twoControlNetwork.lstm, 3.0f);
            // The input size and the ramp fields are set to non-default values so the test can
            // show that the reset leaves them unchanged.
            model->inputSize = c.inputSize;
            model->previousControl = 0.7f;
            model->controlStep = 0.01f;
            model->rampActive = true;

            const auto mono = model->monoNetwork.lstm;
            const auto conditioned = model->conditionedNetwork.lstm;
            const auto twoControl = model->twoControlNetwork.lstm;
            model->resetState();

            expectResetLeavesOnlyWeights (mono, model->monoNetwork.lstm, c.cleared == 1);
            expectResetLeavesOnlyWeights (conditioned, model->conditionedNetwork.lstm, c.cleared == 2);
            expectResetLeavesOnlyWeights (twoControl, model->twoControlNetwork.lstm, c.cleared == 3);
            EXPECT_EQ (model->inputSize, c.inputSize);
            EXPECT_EQ (model->previousControl, 0.7f);
            EXPECT_EQ (model->controlStep, 0.01f);
            EXPECT_TRUE (model->rampActive);
        }
    }

    TEST (NeuralPreampModel, ConstructsAllZeroInPlace)
    {
        // Construct over dirty memory, as the processor builds its slots in place.
        const auto storage = std::make_unique<unsigned char[]> (sizeof (NeuralPreampModel) + 16);
        // Rounds up to the next 16-byte boundary: an address with remainder 5 moves by 11, and one
        // with remainder 0 moves by (16 - 0) % 16 = 0.
        void* aligned = storage.get() + (16 - reinterpret_cast<std::uintptr_t> (storage.get()) % 16) % 16;
        // The 0xa5 fill makes any field the constructor skips show up as non-zero.
        std::memset (aligned, 0xa5, sizeof (NeuralPreampModel));
        auto* model = new (aligned) NeuralPreampModel();

        EXPECT_EQ (model->inputSize, 1);
        EXPECT_EQ (model->previousControl, 0.0f);
        EXPECT_EQ (model->controlStep, 0.0f);
        EXPECT_FALSE (model->rampActive);

        const auto allZero = [] (const void* data, size_t size)
        {
            const auto* bytes = static_cast<const unsigned char*> (data);
            return std::all_of (bytes, bytes + size, [] (unsigned char b) { return b == 0; });
        };
        EXPECT_TRUE (allZero (&model->monoNetwork.networkInputs, sizeof (model->monoNetwork.networkInputs)));
        EXPECT_TRUE (allZero (&model->monoNetwork.lstm, sizeof (model->monoNetwork.lstm)));
        EXPECT_TRUE (allZero (model->monoNetwork.dense.outputWeights, sizeof (model->monoNetwork.dense.outputWeights)));
        EXPECT_EQ (model->monoNetwork.dense.outputBias, 0.0f);
        EXPECT_TRUE (allZero (&model->conditionedNetwork.lstm, sizeof (model->conditionedNetwork.lstm)));
        EXPECT_TRUE (allZero (&model->twoControlNetwork.lstm, sizeof (model->twoControlNetwork.lstm)));
        // Placement new needs an explicit destructor call. The unique_ptr frees only the raw
        // bytes.
        model->~NeuralPreampModel();
    }

    TEST (NeuralPreampModel, FreshSlotPassesItsInputUnchanged)
    {
        // An unloaded slot has all-zero weights, so the network adds nothing and each block
        // function must return its input bit for bit, even 3.0e6.
        auto model = std::make_unique<NeuralPreampModel>();
        const std::vector<float> input { 0.5f, -1.25f, 3.0e6f, -7.0e-3f, 1.0f, 0.0f, 123.456f };
        std::vector<float> output (input.size());

        for (const int inputSize : { 1, 2, 3 })
        {
            // Prefilling with -99 shows any output sample that was not written.
            std::fill (output.begin(), output.end(), -99.0f);
            runBlock (*model, inputSize, input.data(), output.data(), (int) input.size(), 0.9f, -0.4f);

            for (size_t i = 0; i < input.size(); ++i)
                EXPECT_EQ (bitsOf (output[i]), bitsOf (input[i])) << "input size " << inputSize << ", sample " << i;
        }
    }

    TEST (NeuralPreampModel, NonPositiveLengthsWriteNothing)
    {
        auto model = loadedModel (makeRandomWeights (60, 1));
        float sample = 0.25f;

        // Zero and negative lengths must leave the buffer alone. processBlockConditioned still
        // records the control, so previousControl follows n.
        for (const int n : { 0, -1, -512 })
        {
            model->processBlockMono (&sample, &sample, n);
            model->processBlockTwoControls (&sample, 0.1f, 0.2f, &sample, n);
            model->processBlockConditioned (&sample, (float) n, &sample, n);
            EXPECT_EQ (sample, 0.25f);
            EXPECT_EQ (model->previousControl, (float) n);
        }

        // No sample ran, so the mono LSTM state is still zero after loading.
        for (int k = 0; k < lstmUnits; ++k)
            ASSERT_EQ (model->monoNetwork.lstm.hiddenState[k], 0.0f);
    }
}
