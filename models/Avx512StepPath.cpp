// The 16-wide path: AVX-512 multiplies and adds, each gate's 40 units in two
// 16-lane registers and one 8-lane register, all four gates summed in one
// pass. The reciprocal-square-root estimate stays VRSQRTPS on 8 lanes: the
// 16-wide VRSQRT14PS is more precise and would change the output. Only this
// file's functions are compiled for AVX-512 (and without FMA).

#include "models/ModelStepPath.h"
#include "models/NetworkBlockLoops.h"

// Inlined into the wide step at -O2 and above, GCC 12 takes the deliberately
// undefined start value inside its own avx512fintrin.h (x = x) for a maybe
// uninitialised one; the header, not our code, is where it is silenced.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512vl")
// GCC 12's AVX-512 intrinsics start from _mm512_undefined_ps (x = x), which
// -Wuninitialized reports wherever they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"

namespace
{
    /** The 40 units of one gate: 0 to 15, 16 to 31, and 32 to 39. */
    struct Avx512Units
    {
        __m512 low, middle;
        __m256 tail;

        static Avx512Units load (const float* units) noexcept
        {
            return { _mm512_loadu_ps (units), _mm512_loadu_ps (units + 16), _mm256_loadu_ps (units + 32) };
        }

        void store (float* units) const noexcept
        {
            _mm512_storeu_ps (units, low);
            _mm512_storeu_ps (units + 16, middle);
            _mm256_storeu_ps (units + 32, tail);
        }

        static Avx512Units broadcast (float value) noexcept
        {
            return { _mm512_set1_ps (value), _mm512_set1_ps (value), _mm256_set1_ps (value) };
        }

        static Avx512Units highest (const Avx512Units& a, const Avx512Units& b) noexcept
        {
            return { _mm512_max_ps (a.low, b.low), _mm512_max_ps (a.middle, b.middle), _mm256_max_ps (a.tail, b.tail) };
        }

        static Avx512Units lowest (const Avx512Units& a, const Avx512Units& b) noexcept
        {
            return { _mm512_min_ps (a.low, b.low), _mm512_min_ps (a.middle, b.middle), _mm256_min_ps (a.tail, b.tail) };
        }
    };

    Avx512Units operator+ (const Avx512Units& a, const Avx512Units& b) noexcept
    {
        return { _mm512_add_ps (a.low, b.low), _mm512_add_ps (a.middle, b.middle), _mm256_add_ps (a.tail, b.tail) };
    }

    Avx512Units operator- (const Avx512Units& a, const Avx512Units& b) noexcept
    {
        return { _mm512_sub_ps (a.low, b.low), _mm512_sub_ps (a.middle, b.middle), _mm256_sub_ps (a.tail, b.tail) };
    }

    Avx512Units operator* (const Avx512Units& a, const Avx512Units& b) noexcept
    {
        return { _mm512_mul_ps (a.low, b.low), _mm512_mul_ps (a.middle, b.middle), _mm256_mul_ps (a.tail, b.tail) };
    }

    __m512 estimateInHalves (__m512 v) noexcept
    {
        const __m256 lowHalf = _mm256_rsqrt_ps (_mm512_castps512_ps256 (v));
        const __m256 highHalf = _mm256_rsqrt_ps (_mm256_castpd_ps (_mm512_extractf64x4_pd (_mm512_castps_pd (v), 1)));
        return _mm512_castpd_ps (
            _mm512_insertf64x4 (_mm512_castps_pd (_mm512_castps256_ps512 (lowHalf)), _mm256_castps_pd (highHalf), 1));
    }

    Avx512Units reciprocalSqrtEstimate (const Avx512Units& v) noexcept
    {
        return { estimateInHalves (v.low), estimateInHalves (v.middle), _mm256_rsqrt_ps (v.tail) };
    }
}

#include "models/WideNetworkStep.h"

namespace
{
    struct Avx512Step
    {
        // All four gates in one pass: 12 sums of the 32 registers.
        template <int numInputs>
        static float run (PreampNetwork<numInputs>& network) noexcept
        {
            return wide_network_step::step<Avx512Units, 4> (network);
        }
    };
}

extern const ModelStepPath avx512ModelStepPath {
    "AVX-512",
    &network_block_loops::mono<Avx512Step>,
    &network_block_loops::conditioned<Avx512Step>,
    &network_block_loops::twoControls<Avx512Step>,
};

#pragma GCC diagnostic pop
#pragma GCC pop_options
