/*
 * At each fraction of frequency over sample rate, on a log grid, gathers the circuit's figure at
 * every rate whose mapped frequency lies in [lo, hi] and keeps the largest half-spread found.
 */
#include "ResponseFloor.h"

#include <algorithm>
#include <cmath>

double sharedWeightsFloor (const std::vector<double>& frequencies, const std::vector<double>& values, double lo, double hi,
                           const std::vector<double>& rates)
{
    // Bad or unsorted-size input, or fewer than two rates (nothing to disagree), returns 0.
    if (frequencies.empty() || frequencies.size() != values.size() || rates.size() < 2 || ! (lo > 0.0 && hi > lo))
        return 0.0;

    const auto at = [&] (double f)
    {
        const auto upper = std::upper_bound (frequencies.begin(), frequencies.end(), f);
        if (upper == frequencies.begin())
            return values.front();
        if (upper == frequencies.end())
            return values.back();
        const auto i = (size_t) (upper - frequencies.begin());
        // Weight by log-frequency position, e.g. f = 200 between 100 and 400 gives w = 0.5.
        const auto w = std::log (f / frequencies[i - 1]) / std::log (frequencies[i] / frequencies[i - 1]);
        return values[i - 1] + w * (values[i] - values[i - 1]);
    };

    const auto [lowestRate, highestRate] = std::minmax_element (rates.begin(), rates.end());
    // Spans every fraction at which some rate can land in range, e.g. lo 20, hi 20000, rates 88200
    // to 192000 give about 1.04e-4 to 0.227.
    const auto first = lo / *highestRate, last = hi / *lowestRate;
    constexpr int steps = 2000;
    double floor = 0.0;
    for (int k = 0; k <= steps; ++k)
    {
        const auto fraction = first * std::pow (last / first, k / (double) steps);
        double low = HUGE_VAL, high = -HUGE_VAL;
        for (const auto rate : rates)
        {
            const auto f = fraction * rate;
            if (f < lo || f > hi)
                continue;
            low = std::min (low, at (f));
            high = std::max (high, at (f));
        }
        // A fraction reached by only one rate leaves high equal to low and adds nothing.
        if (high > low)
            floor = std::max (floor, (high - low) / 2.0);
    }
    return floor;
}
