// The 8-wide path: AVX2 multiplies and adds, 5 registers per gate. Only this
// file's functions are compiled for AVX2 (and without FMA), so the library
// still loads on any x86-64 processor; ModelStepPath.cpp picks this path only
// where the processor has it.

#include "models/ModelStepPath.h"
#include "models/NetworkBlockLoops.h"

#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("avx2")

namespace
{
    /** The 40 units of one gate: units 8i to 8i + 7 in part[i]. */
    struct Avx2Units
    {
        static constexpr int parts = lstmUnits / 8;
        __m256 part[parts];

        static Avx2Units load (const float* units) noexcept
        {
            Avx2Units u;
            for (int i = 0; i < parts; ++i)
                u.part[i] = _mm256_loadu_ps (units + 8 * i);
            return u;
        }

        void store (float* units) const noexcept
        {
            for (int i = 0; i < parts; ++i)
                _mm256_storeu_ps (units + 8 * i, part[i]);
        }

        static Avx2Units broadcast (float value) noexcept
        {
            Avx2Units u;
            for (auto& p : u.part)
                p = _mm256_set1_ps (value);
            return u;
        }

        static Avx2Units highest (const Avx2Units& a, const Avx2Units& b) noexcept
        {
            Avx2Units u;
            for (int i = 0; i < parts; ++i)
                u.part[i] = _mm256_max_ps (a.part[i], b.part[i]);
            return u;
        }

        static Avx2Units lowest (const Avx2Units& a, const Avx2Units& b) noexcept
        {
            Avx2Units u;
            for (int i = 0; i < parts; ++i)
                u.part[i] = _mm256_min_ps (a.part[i], b.part[i]);
            return u;
        }
    };

    Avx2Units operator+ (const Avx2Units& a, const Avx2Units& b) noexcept
    {
        Avx2Units u;
        for (int i = 0; i < Avx2Units::parts; ++i)
            u.part[i] = _mm256_add_ps (a.part[i], b.part[i]);
        return u;
    }

    Avx2Units operator- (const Avx2Units& a, const Avx2Units& b) noexcept
    {
        Avx2Units u;
        for (int i = 0; i < Avx2Units::parts; ++i)
            u.part[i] = _mm256_sub_ps (a.part[i], b.part[i]);
        return u;
    }

    Avx2Units operator* (const Avx2Units& a, const Avx2Units& b) noexcept
    {
        Avx2Units u;
        for (int i = 0; i < Avx2Units::parts; ++i)
            u.part[i] = _mm256_mul_ps (a.part[i], b.part[i]);
        return u;
    }

    /** VRSQRTPS on 8 lanes: on the processors this path runs on it gives the
        4-wide RSQRTPS values (checked before the path is chosen). */
    Avx2Units reciprocalSqrtEstimate (const Avx2Units& v) noexcept
    {
        Avx2Units u;
        for (int i = 0; i < Avx2Units::parts; ++i)
            u.part[i] = _mm256_rsqrt_ps (v.part[i]);
        return u;
    }
}

#include "models/WideNetworkStep.h"

namespace
{
    struct Avx2Step
    {
        // Two gates per pass: 10 sums, a broadcast and the products fit the 16 registers.
        template <int numInputs>
        static float run (PreampNetwork<numInputs>& network) noexcept
        {
            return wide_network_step::step<Avx2Units, 2> (network);
        }
    };
}

void avx2ReciprocalSqrtEstimates (const float* values, float* estimates, int count) noexcept
{
    for (int i = 0; i + 8 <= count; i += 8)
        _mm256_storeu_ps (estimates + i, _mm256_rsqrt_ps (_mm256_loadu_ps (values + i)));
}

extern const ModelStepPath avx2ModelStepPath {
    "AVX2",
    &network_block_loops::mono<Avx2Step>,
    &network_block_loops::conditioned<Avx2Step>,
    &network_block_loops::twoControls<Avx2Step>,
};

#pragma GCC pop_options
