#include "models/ModelStepPath.h"

#include "models/NetworkBlockLoops.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <xmmintrin.h>

// Defined in the files compiled for the wider units; only reached once the
// processor is known to have them.
extern const ModelStepPath avx2ModelStepPath;
extern const ModelStepPath avx512ModelStepPath;
void avx2ReciprocalSqrtEstimates (const float* values, float* estimates, int count) noexcept;

namespace
{
    struct SseStep
    {
        template <int numInputs>
        static float run (PreampNetwork<numInputs>& network) noexcept
        {
            return network.processSample();
        }
    };

    const ModelStepPath ssePath {
        "SSE",
        &network_block_loops::mono<SseStep>,
        &network_block_loops::conditioned<SseStep>,
        &network_block_loops::twoControls<SseStep>,
    };

    /** The wider paths take their estimate 8 lanes at a time; they are used only
        where that gives the 4-wide values. The estimate depends on the mantissa
        and the exponent's parity, so [1, 4) stands for every normal value the
        activations give it; an odd stride varies the low mantissa bits too. */
    bool wideEstimateMatchesSse() noexcept
    {
        constexpr std::uint32_t first = 0x3f800000u, end = 0x40800000u, stride = 7;
        constexpr int chunk = 1024;
        float values[chunk], wide[chunk];
        std::uint32_t bits = first;

        while (bits < end)
        {
            for (auto& value : values)
            {
                std::memcpy (&value, &bits, sizeof (value));
                bits += stride;
            }

            avx2ReciprocalSqrtEstimates (values, wide, chunk);

            for (int i = 0; i < chunk; i += 4)
            {
                const __m128 narrow = _mm_rsqrt_ps (_mm_loadu_ps (values + i));

                if (_mm_movemask_ps (_mm_cmpneq_ps (narrow, _mm_loadu_ps (wide + i))) != 0)
                    return false;
            }
        }

        return true;
    }

    struct SupportedPaths
    {
        SupportedPaths() noexcept
        {
            __builtin_cpu_init();

            // __builtin_cpu_supports also asks whether the operating system saves the wider registers.
            if (__builtin_cpu_supports ("avx2") && wideEstimateMatchesSse())
            {
                avx2 = &avx2ModelStepPath;

                if (__builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl"))
                    avx512 = &avx512ModelStepPath;
            }

            chosen = avx512 != nullptr ? avx512 : avx2 != nullptr ? avx2 : &ssePath;
        }

        const ModelStepPath* avx2 = nullptr;
        const ModelStepPath* avx512 = nullptr;
        const ModelStepPath* chosen = nullptr;
    };

    const SupportedPaths& supportedPaths() noexcept
    {
        static const SupportedPaths paths;
        return paths;
    }

    // Decided while the library loads, so that no audio thread ever waits on
    // the first call's initialisation.
    [[maybe_unused]] const SupportedPaths& decidedAtLoad = supportedPaths();

    std::atomic<const ModelStepPath*> forcedPath { nullptr };
}

const ModelStepPath& sseStepPath() noexcept { return ssePath; }
const ModelStepPath* avx2StepPath() noexcept { return supportedPaths().avx2; }
const ModelStepPath* avx512StepPath() noexcept { return supportedPaths().avx512; }
const ModelStepPath& chosenStepPath() noexcept { return *supportedPaths().chosen; }

const ModelStepPath& activeStepPath() noexcept
{
    if (const auto* forced = forcedPath.load (std::memory_order_relaxed))
        return *forced;

    return chosenStepPath();
}

void forceStepPath (const ModelStepPath* path) noexcept { forcedPath.store (path, std::memory_order_relaxed); }
