// The wider step paths against the SSE path: every output sample and every
// value the step leaves in the network must have the same bits, with the
// shipped models' weights and with inputs a host may send (silence, full
// scale, NaN and infinity bursts, huge and denormal values). Each path is
// tested where the processor has it, and skipped by name where it does not.

#include "support/NeuralPreampModelFixtures.h"

#include "models/ModelStepPath.h"
#include "models/NeuralPreampModel.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <immintrin.h>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace halvane::test;

namespace
{
    // NaN in the signal and among the controls checks that both paths carry NaN identically, not
    // just finite values.
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();

    /** Every model runs the given path while this lives. */
    struct ForcedPath
    {
        // Forces the path for every model for as long as this object lives, and passes null when
        // it leaves scope, including when an assertion returns early.
        explicit ForcedPath (const ModelStepPath& path) { forceStepPath (&path); }
        ~ForcedPath() { forceStepPath (nullptr); }
    };

    // Returns null for an unknown name, or when the named path is not available on this processor.
    // That null is what triggers the skip.
    const ModelStepPath* widePathNamed (const std::string& name)
    {
        if (name == "AVX2")
            return avx2StepPath();

        if (name == "AVX512")
            return avx512StepPath();

        return nullptr;
    }

// Declares widePath in the calling test's scope. GTEST_SKIP returns from the test before the
// printf, so a skipped path prints nothing.
#define SKIP_UNLESS_SUPPORTED(pathName)                                                                                          \
    const ModelStepPath* const widePath = widePathNamed (pathName);                                                              \
    if (widePath == nullptr)                                                                                                     \
        GTEST_SKIP() << pathName << " path not covered: this processor does not support it";                                     \
    std::printf ("[  PATH    ] %s, against SSE\n", widePath->name)

    struct ShippedModel
    {
        const char* name;
        const char* data;
        int size;
    };

    const ShippedModel shippedModels[] = {
        { "HV_Mic", BinaryData::HV_Mic_json, BinaryData::HV_Mic_jsonSize },
        { "HV_Mic_Z", BinaryData::HV_Mic_Z_json, BinaryData::HV_Mic_Z_jsonSize },
        { "HV_Mic_Ovd", BinaryData::HV_Mic_Ovd_json, BinaryData::HV_Mic_Ovd_jsonSize },
        { "HV_Mic_Z_Ovd", BinaryData::HV_Mic_Z_Ovd_json, BinaryData::HV_Mic_Z_Ovd_jsonSize },
    };

    /** A shipped model file, with control-value columns added to its input
    weights for the two- and three-input networks (no shipped model has them). */
    juce::MemoryBlock shippedModelWithInputs (const ShippedModel& model, int inputSize)
    {
        // The embedded bytes are not null-terminated, so the length comes from the stored size.
        auto file = nlohmann::json::parse (std::string (model.data, (size_t) model.size));
        // The seed depends only on inputSize, so each run and both paths get the same control
        // weights.
        std::mt19937 random (17u + (unsigned) inputSize);
        std::uniform_real_distribution<float> controlWeight (-1.5f, 1.5f);

        // Shipped rows hold one input weight. This appends inputSize - 1 control columns to each
        // of the 160 rows.
        for (auto& row : file["state_dict"]["rec.weight_ih_l0"])
            for (int n = 1; n < inputSize; ++n)
                row.push_back (controlWeight (random));

        file["model_data"]["input_size"] = inputSize;
        return toMemoryBlock (file);
    }

    /** Ordinary playing, then what a host or a broken plug-in before us may send. */
    std::vector<float> hostileSignal (size_t length, std::uint32_t seed)
    {
        // With 24000 samples each segment is 1500 long. Segments 2, 4, 5, 7, 8, 10, 11 and 13 are
        // overwritten, and the rest keep the ordinary test signal.
        auto signal = makeTestSignal (length, 0.5f, seed);
        std::mt19937 random (seed);
        const size_t segment = length / 16;

        auto fill = [&] (size_t index, auto valueAt)
        {
            for (size_t i = index * segment; i < (index + 1) * segment; ++i)
                signal[i] = valueAt (i);
        };

        fill (2, [] (size_t) { return 0.0f; });                               // silence
        // A square wave that flips sign every 40 samples, for a period of 80.
        fill (4, [] (size_t i) { return (i / 40) % 2 == 0 ? 1.0f : -1.0f; }); // full-scale square
        fill (5, [&] (size_t) { return std::uniform_real_distribution<float> (-1.0f, 1.0f) (random); });
        // 12 NaN samples in every 97, so NaN arrives in bursts between finite input.
        fill (7, [] (size_t i) { return i % 97 < 12 ? nan : 0.3f; }); // NaN bursts
        fill (8, [] (size_t i) { return i % 3 == 0 ? infinity : i % 3 == 1 ? -infinity : nan; });
        fill (10, [] (size_t i) { return i % 2 == 0 ? 4.0e4f : -3.0e38f; });         // beyond every limit
        // 1e-41 is below the smallest normal float, so these are denormal inputs.
        fill (11, [] (size_t i) { return (i % 2 == 0 ? 1.0f : -1.0f) * 1.0e-41f; }); // denormals
        // Silence after the extreme segments shows whether both paths recover from them to the
        // same state.
        fill (13, [] (size_t) { return 0.0f; });
        return signal;
    }

    // Each field is compared by its bytes, so NaN held in the state counts as equal only when its
    // bits match.
    template <int numInputs>
    void expectSameNetworkState (const PreampNetwork<numInputs>& expected, const PreampNetwork<numInputs>& actual, size_t sample)
    {
        const auto& a = expected.lstm;
        const auto& b = actual.lstm;
        const std::pair<const char*, bool> same[] = {
            { "networkInputs", std::memcmp (expected.networkInputs, actual.networkInputs, sizeof (a.hiddenState[0]) * 4) == 0 },
            { "hiddenState", std::memcmp (a.hiddenState, b.hiddenState, sizeof (a.hiddenState)) == 0 },
            { "cellState", std::memcmp (a.cellState, b.cellState, sizeof (a.cellState)) == 0 },
            { "forgetGate", std::memcmp (a.forgetGate, b.forgetGate, sizeof (a.forgetGate)) == 0 },
            { "inputGate", std::memcmp (a.inputGate, b.inputGate, sizeof (a.inputGate)) == 0 },
            { "outputGate", std::memcmp (a.outputGate, b.outputGate, sizeof (a.outputGate)) == 0 },
            { "candidateSum", std::memcmp (a.candidateSum, b.candidateSum, sizeof (a.candidateSum)) == 0 },
            { "inputTerm", std::memcmp (a.inputTerm, b.inputTerm, sizeof (a.inputTerm)) == 0 },
        };

        // ASSERT_TRUE returns from this helper only. The caller checks HasFatalFailure to stop.
        for (const auto& [name, equal] : same)
            ASSERT_TRUE (equal) << name << " differs after sample " << sample;
    }

    /** Runs the same model on the SSE path and on the wide path, block by block
    through the model's own block function, and compares every output bit and
    the network's state after each block. */
    void expectSameAsSse (const ModelStepPath& widePath, const juce::MemoryBlock& modelFile, int inputSize, std::uint32_t seed)
    {
        auto onSse = std::make_unique<NeuralPreampModel>();
        auto onWide = std::make_unique<NeuralPreampModel>();
        onSse->loadModel (modelFile);
        onWide->loadModel (modelFile);
        ASSERT_EQ (onSse->inputSize, inputSize);

        const auto input = hostileSignal (24000, seed);
        std::vector<float> sseOutput (input.size()), wideOutput (input.size());
        // Blocks of 1 and 7 samples and odd sizes exercise lengths that are not a multiple of any
        // vector width. The list repeats until the input runs out.
        const int blockSizes[] = { 512, 1, 333, 64, 2048, 7, 1000 };
        // Includes NaN and 3e4 as controls. control2 reads four entries further on, so the two
        // controls differ in most blocks.
        const float controls[] = { 0.0f, 1.0f, 1.0f, -0.75f, nan, 0.25f, 3.0e4f, 0.25f, -1.0f };
        FlushDenormals flush;
        size_t start = 0;

        for (size_t block = 0; start < input.size(); ++block)
        {
            // The last block is clipped to the samples that remain.
            const int n = std::min (blockSizes[block % std::size (blockSizes)], (int) (input.size() - start));
            const float control1 = controls[block % std::size (controls)];
            const float control2 = controls[(block + 4) % std::size (controls)];

            // Both models process the same block in turn, each with its own path forced only for
            // that call.
            for (const auto& [model, path, output] :
                 { std::tuple { onSse.get(), &sseStepPath(), &sseOutput }, std::tuple { onWide.get(), &widePath, &wideOutput } })
            {
                const ForcedPath forced (*path);
                // Confirms that forcing took effect, so the comparison really sets SSE against the
                // wide path.
                ASSERT_EQ (&activeStepPath(), path);
                float* out = output->data() + start;
                const float* in = input.data() + start;

                if (inputSize == 1)
                    model->processBlockMono (in, out, n);
                else if (inputSize == 2)
                    model->processBlockConditioned (in, control1, out, n);
                else
                    model->processBlockTwoControls (in, control1, control2, out, n);
            }

            // Comparing bits makes identical NaN outputs count as equal and tells -0.0 from 0.0.
            for (size_t i = start; i < start + (size_t) n; ++i)
                ASSERT_EQ (bitsOf (sseOutput[i]), bitsOf (wideOutput[i]))
                    << "sample " << i << " (input " << input[i] << "): " << sseOutput[i] << " on SSE, " << wideOutput[i] << " on "
                    << widePath.name;

            start += (size_t) n;

            if (inputSize == 1)
                expectSameNetworkState (onSse->monoNetwork, onWide->monoNetwork, start);
            else if (inputSize == 2)
                expectSameNetworkState (onSse->conditionedNetwork, onWide->conditionedNetwork, start);
            else
                expectSameNetworkState (onSse->twoControlNetwork, onWide->twoControlNetwork, start);

            // A fatal failure inside expectSameNetworkState does not return from this function, so
            // this check does.
            if (::testing::Test::HasFatalFailure())
                return;
        }

        EXPECT_EQ (bitsOf (onSse->controlStep), bitsOf (onWide->controlStep));
    }

    class WidePathAgainstSse : public ::testing::TestWithParam<std::string>
    {
    };

    TEST_P (WidePathAgainstSse, MonoGivesTheSameBitsWithEveryShippedModel)
    {
        SKIP_UNLESS_SUPPORTED (GetParam());

        for (const auto& model : shippedModels)
        {
            SCOPED_TRACE (model.name);
            expectSameAsSse (*widePath, juce::MemoryBlock (model.data, (size_t) model.size), 1, 3);
        }
    }

    TEST_P (WidePathAgainstSse, ConditionedGivesTheSameBitsWhileTheControlRamps)
    {
        SKIP_UNLESS_SUPPORTED (GetParam());

        for (const auto& model : { shippedModels[0], shippedModels[3] })
        {
            SCOPED_TRACE (model.name);
            expectSameAsSse (*widePath, shippedModelWithInputs (model, 2), 2, 5);
        }
    }

    TEST_P (WidePathAgainstSse, TwoControlsGiveTheSameBits)
    {
        SKIP_UNLESS_SUPPORTED (GetParam());

        for (const auto& model : { shippedModels[1], shippedModels[2] })
        {
            SCOPED_TRACE (model.name);
            expectSameAsSse (*widePath, shippedModelWithInputs (model, 3), 3, 9);
        }
    }

    INSTANTIATE_TEST_SUITE_P (ModelStepPath, WidePathAgainstSse, ::testing::Values ("AVX2", "AVX512"),
                              [] (const auto& info) { return info.param; });

    // The target attribute allows AVX instructions in this function alone. The test calls it only
    // after checking at run time that AVX is available.
    __attribute__ ((target ("avx"))) void eightWideEstimates (const float* values, float* estimates, size_t count)
    {
        // Handles whole groups of 8 only. The chunk size, 2^14, is a multiple of 8, so no values
        // are left over.
        for (size_t i = 0; i + 8 <= count; i += 8)
            _mm256_storeu_ps (estimates + i, _mm256_rsqrt_ps (_mm256_loadu_ps (values + i)));
    }

    // The wide paths take VRSQRTPS 8 lanes at a time where the SSE path takes
    // RSQRTPS 4 at a time. Every 32-bit pattern, in the mode the models run in.
    TEST (ModelStepPath, EightWideEstimateEqualsTheFourWideForEveryFloat)
    {
        if (! __builtin_cpu_supports ("avx"))
            GTEST_SKIP() << "8-wide estimate not covered: this processor has no AVX";

        FlushDenormals flush;
        constexpr size_t chunk = 1 << 14;
        std::vector<float> values (chunk), wide (chunk);
        std::uint64_t differing = 0, firstDifference = 0;
        bool anyDifference = false;

        // 2^32 patterns in chunks of 2^14 makes 262144 chunks, covering every float including
        // NaNs, infinities and denormals.
        for (std::uint64_t first = 0; first < (std::uint64_t (1) << 32); first += chunk)
        {
            for (size_t i = 0; i < chunk; ++i)
            {
                const auto bits = static_cast<std::uint32_t> (first + i);
                std::memcpy (&values[i], &bits, sizeof (bits));
            }

            eightWideEstimates (values.data(), wide.data(), chunk);

            for (size_t i = 0; i < chunk; i += 4)
            {
                // The results are compared as integers, so NaN estimates count as equal when their
                // bits match.
                const __m128 narrow = _mm_rsqrt_ps (_mm_loadu_ps (&values[i]));
                const int mask = _mm_movemask_ps (_mm_castsi128_ps (
                    _mm_cmpeq_epi32 (_mm_castps_si128 (narrow), _mm_loadu_si128 (reinterpret_cast<const __m128i*> (&wide[i])))));

                if (mask != 0xf)
                {
                    // Each cleared mask bit is one of the 4 lanes that differ.
                    differing += (std::uint64_t) (4 - __builtin_popcount ((unsigned) mask));

                    if (! anyDifference)
                        firstDifference = first + i;

                    anyDifference = true;
                }
            }
        }

        EXPECT_EQ (differing, 0u) << "first near bit pattern 0x" << std::hex << firstDifference;
    }

    TEST (ModelStepPath, ChoosesTheWidestSupportedPath)
    {
        // The expected path is the widest one available: AVX-512 first, then AVX2, otherwise SSE.
        const ModelStepPath* widest = avx512StepPath() != nullptr ? avx512StepPath()
                                      : avx2StepPath() != nullptr ? avx2StepPath()
                                                                  : &sseStepPath();
        EXPECT_EQ (&chosenStepPath(), widest);
        EXPECT_EQ (&activeStepPath(), widest);
        std::printf ("[  PATH    ] chosen: %s\n", chosenStepPath().name);

        // A processor with AVX-512 has AVX2, and its wide paths stand or fall together.
        if (avx512StepPath() != nullptr)
        {
            // This rules out a processor whose AVX-512 path is available while its AVX2 path is
            // not.
            EXPECT_NE (avx2StepPath(), nullptr);
        }
    }
}
