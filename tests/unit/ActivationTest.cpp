#include "models/FastActivations.h"
#include "models/PreampNetwork.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

// The activations' bounds hold for any reciprocal-square-root estimate within
// its stated error, and the processor's own estimate differs between processor
// models. So every property is checked with the processor's estimate and with
// estimates put in its place: the exact value, and the exact value pushed to
// either end of the allowed error. No expected figure comes from one machine.

namespace
{
    using Activation = __m128 (*) (__m128);

    // The estimate's relative error may be up to 1.5 * 2^-12 either way.
    constexpr double estimateErrorBound = 1.5 / 4096.0;

    template <int errorSign>
    struct ExactReciprocalSqrtTimes
    {
        static __m128 estimate (__m128 v) noexcept
        {
            alignas (16) float lanes[4];
            _mm_store_ps (lanes, v);

            for (auto& lane : lanes)
                lane = (float) ((1.0 + errorSign * estimateErrorBound) / std::sqrt ((double) lane));

            return _mm_load_ps (lanes);
        }
    };

    using ExactReciprocalSqrt = ExactReciprocalSqrtTimes<0>;
    using HighestReciprocalSqrt = ExactReciprocalSqrtTimes<1>;
    using LowestReciprocalSqrt = ExactReciprocalSqrtTimes<-1>;

    float lane0 (Activation f, float z) { return _mm_cvtss_f32 (f (_mm_set1_ps (z))); }

    std::uint32_t bits (float value)
    {
        std::uint32_t b;
        std::memcpy (&b, &value, sizeof (b));
        return b;
    }

    double logistic (double z) { return 1.0 / (1.0 + std::exp (-z)); }

    // Results stay within their limits up to the last rounding of a result near
    // 1 in magnitude: one unit in the last place there.
    constexpr float lastRounding = 1.0f / 8388608.0f;

    // The stated accuracies, 6.7e-6 and 1.35e-5, are given to two digits: with
    // the estimate at either end of its error the worst cases come to 6.75e-6
    // and 1.36e-5. The check is at the next figure up.
    constexpr double sigmoidAccuracy = 6.8e-6;
    constexpr double tanhAccuracy = 1.37e-5;

    // One Newton-Raphson step turns an estimate's relative error d into
    // -(1.5 d^2 + 0.5 d^3): the most any allowed estimate can move q / sqrt(1 + q^2).
    constexpr double refinedEstimateError =
        1.5 * estimateErrorBound * estimateErrorBound + 0.5 * estimateErrorBound * estimateErrorBound * estimateErrorBound;

    struct ActivationCase
    {
        std::string name;
        Activation function;
        Activation withExactEstimate;
        double (*exact) (double);
        double bound;
        double scale;              // of q / sqrt(1 + q^2) in the result
        float lowLimit, highLimit; // the function's values far below and above 0
        float overflowFrom;        // q * q overflows from about here
    };

    template <typename ReciprocalSqrt>
    std::vector<ActivationCase> casesWith (const std::string& estimate)
    {
        return {
            { "sigmoid_" + estimate, fastSigmoid<ReciprocalSqrt>, fastSigmoid<ExactReciprocalSqrt>, logistic, sigmoidAccuracy,
              0.5, 0.0f, 1.0f, 3720.0f },
            { "tanh_" + estimate, fastTanh<ReciprocalSqrt>, fastTanh<ExactReciprocalSqrt>,
              [] (double z) { return std::tanh (z); }, tanhAccuracy, 1.0, -1.0f, 1.0f, 1860.0f },
        };
    }

    std::vector<ActivationCase> allCases()
    {
        std::vector<ActivationCase> cases;

        for (auto&& some : { casesWith<ProcessorReciprocalSqrt> ("processorEstimate"), casesWith<ExactReciprocalSqrt> ("exact"),
                             casesWith<HighestReciprocalSqrt> ("estimateAtItsHighestError"),
                             casesWith<LowestReciprocalSqrt> ("estimateAtItsLowestError") })
            cases.insert (cases.end(), some.begin(), some.end());

        return cases;
    }

    std::ostream& operator<< (std::ostream& out, const ActivationCase& c) { return out << c.name; }

    class ActivationAccuracy : public ::testing::TestWithParam<ActivationCase>
    {
    protected:
        void expectWithinLimits (float result, float z) const
        {
            const auto& c = GetParam();
            ASSERT_GE (result, c.lowLimit - lastRounding) << c.name << " at " << z;
            ASSERT_LE (result, c.highLimit + lastRounding) << c.name << " at " << z;
        }
    };

    TEST_P (ActivationAccuracy, StaysWithinItsAccuracyAndLimitsOverADenseSweep)
    {
        const auto& c = GetParam();
        double worst = 0.0, worstFromExactEstimate = 0.0;
        float worstAt = 0.0f;

        // Every 1/8192 from -40 to 40: 655,361 arguments, through both maxima of the error.
        for (int i = -40 * 8192; i <= 40 * 8192; ++i)
        {
            const float z = (float) i / 8192.0f;
            const float result = lane0 (c.function, z);
            expectWithinLimits (result, z);
            const double error = std::abs ((double) result - c.exact (z));
            worstFromExactEstimate =
                std::max (worstFromExactEstimate, std::abs ((double) result - (double) lane0 (c.withExactEstimate, z)));

            if (error > worst)
            {
                worst = error;
                worstAt = z;
            }
        }

        EXPECT_LE (worst, c.bound) << c.name << " worst at " << worstAt;
        EXPECT_GT (worst, c.bound * 0.5) << "the sweep should reach the error's maxima";

        // The estimate moves a result by no more than the refinement leaves of
        // its error, plus the roundings after the estimate, which differ
        // between the two: at most four units in the last place near 1.
        EXPECT_LE (worstFromExactEstimate, c.scale * refinedEstimateError + 4.0 * lastRounding);
    }

    TEST_P (ActivationAccuracy, SaturatesAtPlusMinusTwenty)
    {
        const auto& c = GetParam();
        EXPECT_NEAR (lane0 (c.function, 20.0f), c.highLimit, c.bound);
        EXPECT_NEAR (lane0 (c.function, -20.0f), c.lowLimit, c.bound);
    }

    TEST_P (ActivationAccuracy, ExactAtZeroWhateverTheEstimate)
    {
        const auto& c = GetParam();
        const float atZero = (c.lowLimit + c.highLimit) * 0.5f;
        EXPECT_EQ (bits (lane0 (c.function, 0.0f)), bits (atZero));
        EXPECT_EQ (bits (lane0 (c.function, -0.0f)), bits (atZero == 0.0f ? -0.0f : atZero));
    }

    TEST_P (ActivationAccuracy, NaNGivesNaNInEveryLane)
    {
        const auto& c = GetParam();
        alignas (16) float out[4];
        _mm_store_ps (out, c.function (_mm_setr_ps (std::numeric_limits<float>::quiet_NaN(), 0.5f,
                                                    std::numeric_limits<float>::quiet_NaN(), -2.0f)));
        EXPECT_TRUE (std::isnan (out[0]));
        EXPECT_TRUE (std::isnan (out[2]));
        EXPECT_FALSE (std::isnan (out[1]));
        EXPECT_FALSE (std::isnan (out[3]));
    }

    TEST_P (ActivationAccuracy, OverflowsToNaNOnlyBeyondThePreActivationLimit)
    {
        const auto& c = GetParam();
        EXPECT_TRUE (std::isfinite (lane0 (c.function, c.overflowFrom * 0.99f)));
        EXPECT_TRUE (std::isnan (lane0 (c.function, c.overflowFrom)));
        EXPECT_TRUE (std::isnan (lane0 (c.function, -c.overflowFrom)));
        EXPECT_TRUE (std::isnan (lane0 (c.function, std::numeric_limits<float>::infinity())));
        EXPECT_LT (lstmActivationLimit, c.overflowFrom * 0.9f);
    }

    // The runtime limits arguments to +-lstmActivationLimit. That may change a
    // result only where the function has saturated: from the limit up to the
    // overflow every result lies within the function's accuracy of its limit,
    // as the result at the limit itself does.
    TEST_P (ActivationAccuracy, IsSaturatedFromThePreActivationLimitOn)
    {
        const auto& c = GetParam();

        for (const float sign : { 1.0f, -1.0f })
        {
            const float limitValue = sign > 0 ? c.highLimit : c.lowLimit;

            for (float z = lstmActivationLimit; z < c.overflowFrom * 0.99f; z += 0.0137f)
            {
                const float result = lane0 (c.function, sign * z);
                ASSERT_NEAR (result, limitValue, c.bound) << c.name << " at " << sign * z;
                expectWithinLimits (result, sign * z);
            }
        }
    }

    INSTANTIATE_TEST_SUITE_P (FastActivations, ActivationAccuracy, ::testing::ValuesIn (allCases()),
                              [] (const auto& info) { return info.param.name; });

    template <typename ReciprocalSqrt>
    void expectTanhExactlyOdd()
    {
        for (int i = 1; i <= 400000; ++i)
        {
            const float z = (float) i * 0.000317f;
            ASSERT_EQ (bits (lane0 (fastTanh<ReciprocalSqrt>, -z)), bits (-lane0 (fastTanh<ReciprocalSqrt>, z))) << z;
        }
    }

    TEST (FastActivations, TanhIsExactlyOddWhateverTheEstimate)
    {
        expectTanhExactlyOdd<ProcessorReciprocalSqrt>();
        expectTanhExactlyOdd<ExactReciprocalSqrt>();
        expectTanhExactlyOdd<HighestReciprocalSqrt>();
        expectTanhExactlyOdd<LowestReciprocalSqrt>();
    }

    TEST (FastActivations, LanesAreIndependent)
    {
        const float z[4] = { -3.25f, 0.125f, 7.5f, -0.8f };
        alignas (16) float sigmoids[4], tanhs[4];
        _mm_store_ps (sigmoids, fastSigmoid (_mm_loadu_ps (z)));
        _mm_store_ps (tanhs, fastTanh (_mm_loadu_ps (z)));

        for (int l = 0; l < 4; ++l)
        {
            EXPECT_EQ (bits (sigmoids[l]), bits (lane0 (fastSigmoid, z[l])));
            EXPECT_EQ (bits (tanhs[l]), bits (lane0 (fastTanh, z[l])));
        }
    }
}
