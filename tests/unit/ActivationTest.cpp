#include "models/FastActivations.h"
#include "models/PreampNetwork.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
    using Activation = __m128 (*) (__m128);

    float lane0 (Activation f, float z) { return _mm_cvtss_f32 (f (_mm_set1_ps (z))); }

    std::uint32_t bits (float value)
    {
        std::uint32_t b;
        std::memcpy (&b, &value, sizeof (b));
        return b;
    }

    double logistic (double z) { return 1.0 / (1.0 + std::exp (-z)); }

    struct ActivationCase
    {
        const char* name;
        Activation function;
        double (*exact) (double);
        double bound;
        float lowLimit, highLimit; // the function's values far below and above 0
        float overflowFrom;        // q * q overflows from about here
    };

    const ActivationCase activationCases[] = {
        { "sigmoid", fastSigmoid, logistic, 6.7e-6, 0.0f, 1.0f, 3720.0f },
        { "tanh", fastTanh, [] (double z) { return std::tanh (z); }, 1.35e-5, -1.0f, 1.0f, 1860.0f },
    };

    std::ostream& operator<< (std::ostream& out, const ActivationCase& c) { return out << c.name; }

    class ActivationTest : public ::testing::TestWithParam<ActivationCase>
    {
    };

    TEST_P (ActivationTest, StaysWithinItsAccuracyOverADenseSweep)
    {
        const auto& c = GetParam();
        double worst = 0.0;
        float worstAt = 0.0f;

        // Every 1/8192 from -40 to 40: 655,361 arguments, through both maxima of the error.
        for (int i = -40 * 8192; i <= 40 * 8192; ++i)
        {
            const float z = (float) i / 8192.0f;
            const double error = std::abs ((double) lane0 (c.function, z) - c.exact (z));

            if (error > worst)
            {
                worst = error;
                worstAt = z;
            }
        }

        EXPECT_LE (worst, c.bound) << c.name << " worst at " << worstAt;
        EXPECT_GT (worst, c.bound * 0.5) << "the sweep should reach the error's maxima";
    }

    TEST_P (ActivationTest, SaturatesAtPlusMinusTwenty)
    {
        const auto& c = GetParam();
        EXPECT_NEAR (lane0 (c.function, 20.0f), c.highLimit, c.bound);
        EXPECT_NEAR (lane0 (c.function, -20.0f), c.lowLimit, c.bound);
    }

    TEST_P (ActivationTest, NaNGivesNaNInEveryLane)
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

    TEST_P (ActivationTest, OverflowsToNaNOnlyBeyondThePreActivationLimit)
    {
        const auto& c = GetParam();
        EXPECT_TRUE (std::isfinite (lane0 (c.function, c.overflowFrom * 0.99f)));
        EXPECT_TRUE (std::isnan (lane0 (c.function, c.overflowFrom)));
        EXPECT_TRUE (std::isnan (lane0 (c.function, -c.overflowFrom)));
        EXPECT_TRUE (std::isnan (lane0 (c.function, std::numeric_limits<float>::infinity())));
        EXPECT_LT (lstmActivationLimit, c.overflowFrom * 0.9f);
    }

    // The runtime limits arguments to +-lstmActivationLimit. That may change a
    // result only where the function no longer moves: from the limit up to the
    // overflow, every result lies within two units in the last place of the
    // result at the limit.
    TEST_P (ActivationTest, IsSaturatedFromThePreActivationLimitOn)
    {
        const auto& c = GetParam();

        for (const float sign : { 1.0f, -1.0f })
        {
            const float atLimit = lane0 (c.function, sign * lstmActivationLimit);
            const float limitValue = sign > 0 ? c.highLimit : c.lowLimit;
            EXPECT_NEAR (atLimit, limitValue, 1.2e-7f);

            for (float z = lstmActivationLimit; z < 1850.0f; z += 0.0137f)
                ASSERT_NEAR (lane0 (c.function, sign * z), atLimit, 2.4e-7f) << c.name << " at " << sign * z;
        }
    }

    INSTANTIATE_TEST_SUITE_P (FastActivations, ActivationTest, ::testing::ValuesIn (activationCases),
                              [] (const auto& info) { return std::string (info.param.name); });

    TEST (FastActivations, ExactAtZeroWhateverTheEstimate)
    {
        EXPECT_EQ (bits (lane0 (fastSigmoid, 0.0f)), bits (0.5f));
        EXPECT_EQ (bits (lane0 (fastSigmoid, -0.0f)), bits (0.5f));
        EXPECT_EQ (bits (lane0 (fastTanh, 0.0f)), bits (0.0f));
        EXPECT_EQ (bits (lane0 (fastTanh, -0.0f)), bits (-0.0f));
    }

    TEST (FastActivations, TanhIsExactlyOdd)
    {
        for (int i = 1; i <= 400000; ++i)
        {
            const float z = (float) i * 0.000317f;
            ASSERT_EQ (bits (lane0 (fastTanh, -z)), bits (-lane0 (fastTanh, z))) << z;
        }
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
