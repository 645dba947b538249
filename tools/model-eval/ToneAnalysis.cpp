/*
 * Reads each tone by correlating the windowed signal with a complex exponential at one frequency;
 * harmonics, twin-tone products and output-to-input transfer are all built from those
 * single-frequency reads, while the window level is a plain mean and RMS.
 */
#include "ToneAnalysis.h"

namespace
{
    constexpr double twoPi = 6.283185307179586;
    constexpr double audioBandTop = 20000.0;
    constexpr int highestHarmonic = 10;

    double blackmanHarris (int k, int n)
    {
        const double a = twoPi * (double) k / (double) n;
        return 0.35875 - 0.48829 * std::cos (a) + 0.14128 * std::cos (2.0 * a) - 0.01168 * std::cos (3.0 * a);
    }
}

std::complex<double> toneAt (const float* x, int n, double frequency, double rate)
{
    std::complex<double> sum;
    double windowSum = 0.0;

    for (int k = 0; k < n; ++k)
    {
        const double w = blackmanHarris (k, n);
        sum += w * (double) x[k] * std::polar (1.0, -twoPi * frequency * (double) k / rate);
        windowSum += w;
    }

    // Dividing by the window's sum undoes its gain, and the factor 2 restores the half lost to the
    // negative frequency, so a sine of peak 1 reads magnitude 1; an empty window reads zero.
    return windowSum > 0.0 ? 2.0 * sum / windowSum : std::complex<double>();
}

Harmonics measureHarmonics (const float* x, int n, double frequency, double rate)
{
    Harmonics result;
    result.fundamental = std::abs (toneAt (x, n, frequency, rate));
    double harmonicPower = 0.0;

    // Stops at the tenth harmonic or 20 kHz, e.g. a 3 kHz fundamental reads harmonics 2 to 6 (7 ×
    // 3000 exceeds 20000).
    for (int h = 2; h <= highestHarmonic && h * frequency <= audioBandTop; ++h)
    {
        const auto amplitude = std::abs (toneAt (x, n, h * frequency, rate));
        harmonicPower += amplitude * amplitude;

        // If 2f already exceeds 20 kHz, h2Db keeps its default 0.
        if (h == 2)
            result.h2Db = toDb (amplitude / result.fundamental);
    }

    result.thdPercent = 100.0 * std::sqrt (harmonicPower) / result.fundamental;
    return result;
}

double productDb (const float* x, int n, double tone1, double tone2, double product, double rate)
{
    const auto reference = 0.5 * (std::abs (toneAt (x, n, tone1, rate)) + std::abs (toneAt (x, n, tone2, rate)));
    return toDb (std::abs (toneAt (x, n, product, rate)) / reference);
}

Transfer transferAt (const float* input, const float* output, int n, double frequency, double rate)
{
    const auto ratio = toneAt (output, n, frequency, rate) / toneAt (input, n, frequency, rate);
    // std::arg lies in (-π, π], so the phase comes out in (-180, 180] degrees.
    return { toDb (std::abs (ratio)), std::arg (ratio) * 360.0 / twoPi };
}

WindowLevel windowLevel (const float* x, int n)
{
    WindowLevel level;
    if (n <= 0)
        return level;

    for (int k = 0; k < n; ++k)
        level.mean += (double) x[k];
    // Mean is found first so the second pass measures spread about it, not about zero.
    level.mean /= (double) n;

    for (int k = 0; k < n; ++k)
        level.residueRms += ((double) x[k] - level.mean) * ((double) x[k] - level.mean);
    level.residueRms = std::sqrt (level.residueRms / (double) n);
    return level;
}
