// The least response error one set of weights can reach at the four
// model-stage rates, printed beside the evaluation's targets.

#include "ResponseFloor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    const std::vector<double> stageRates { 88200.0, 96000.0, 176400.0, 192000.0 };
    const std::vector<double> tones { 20.0, 100.0, 1000.0, 10000.0, 20000.0 };

    std::vector<double> logLinear (double perDecade)
    {
        std::vector<double> values;
        for (const auto f : tones)
            values.push_back (perDecade * std::log10 (f));
        return values;
    }
} // namespace

TEST (ResponseFloor, HalfTheSpreadBetweenTheRatesThatShareAFraction)
{
    struct Case
    {
        const char* name;
        std::vector<double> values;
        double lo, hi;
        std::vector<double> rates;
        double expected;
    };
    // A figure linear in log frequency differs by the same amount between
    // the lowest and highest rate at every fraction both reach.
    const auto spread = 3.0 * std::log10 (192000.0 / 88200.0) / 2.0;
    const Case cases[] = {
        { "log-linear, all four rates", logLinear (3.0), 50.0, 10000.0, stageRates, spread },
        { "flat", { 1.0, 1.0, 1.0, 1.0, 1.0 }, 20.0, 20000.0, stageRates, 0.0 },
        { "one rate has nothing to share", logLinear (3.0), 50.0, 10000.0, { 96000.0 }, 0.0 },
        { "2x rates only", logLinear (3.0), 50.0, 10000.0, { 88200.0, 96000.0 }, 3.0 * std::log10 (96000.0 / 88200.0) / 2.0 },
        // a change above the judged band does not count
        { "step above the band", { 0.0, 0.0, 0.0, 0.0, 4.0 }, 20.0, 10000.0, stageRates, 0.0 },
        // 20 kHz at 88.2 kHz is the fraction of 43.5 kHz at 192 kHz, outside
        // the band, but 19 kHz at 192 kHz meets 8.7 kHz at 88.2 kHz
        { "step inside the band", { 0.0, 0.0, 0.0, 0.0, 4.0 }, 20.0, 20000.0, stageRates, -1.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto floor = sharedWeightsFloor (tones, c.values, c.lo, c.hi, c.rates);
        if (c.expected >= 0.0)
            EXPECT_NEAR (floor, c.expected, 1e-3 + 1e-3 * c.expected);
        else
            EXPECT_GT (floor, 1.0);
    }
}

TEST (ResponseFloor, MalformedInputGivesNoFloor)
{
    EXPECT_EQ (sharedWeightsFloor ({}, {}, 20.0, 20000.0, stageRates), 0.0);
    EXPECT_EQ (sharedWeightsFloor (tones, { 1.0 }, 20.0, 20000.0, stageRates), 0.0);
    EXPECT_EQ (sharedWeightsFloor (tones, logLinear (3.0), 0.0, 20000.0, stageRates), 0.0);
}
