#include "support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

using namespace halvane::test;

// The processed path's real delay, measured on low-level noise, against the
// dry-path delay and the reported latency; and the comb filter a half-dry mix
// would show if the two paths were not aligned.

namespace
{
    constexpr int fftOrder = 12;
    constexpr int fftSize = 1 << fftOrder;
    constexpr int blockSize = 512;
    using Response = std::vector<std::complex<double>>;

    /** Transfer function from x to y: the averaged cross spectrum over the
        input's power spectrum, Hann-windowed frames overlapping by half. */
    Response transferFunction (const std::vector<float>& x, const std::vector<float>& y)
    {
        juce::dsp::FFT fft (fftOrder);
        std::vector<std::complex<double>> cross (fftSize / 2 + 1), power (fftSize / 2 + 1);
        std::vector<std::complex<float>> xTime (fftSize), xFreq (fftSize), yTime (fftSize), yFreq (fftSize);

        for (size_t start = 0; start + fftSize <= x.size(); start += fftSize / 2)
        {
            for (int i = 0; i < fftSize; ++i)
            {
                const float window = 0.5f - 0.5f * std::cos (2.0f * juce::MathConstants<float>::pi * (float) i / (float) fftSize);
                xTime[(size_t) i] = x[start + (size_t) i] * window;
                yTime[(size_t) i] = y[start + (size_t) i] * window;
            }

            fft.perform (xTime.data(), xFreq.data(), false);
            fft.perform (yTime.data(), yFreq.data(), false);

            for (size_t k = 0; k < cross.size(); ++k)
            {
                const std::complex<double> X (xFreq[k]), Y (yFreq[k]);
                cross[k] += std::conj (X) * Y;
                power[k] += std::conj (X) * X;
            }
        }

        Response response (cross.size());

        for (size_t k = 0; k < response.size(); ++k)
            response[k] = cross[k] / power[k];

        return response;
    }

    /** Runs the noise through the processor (same signal on both channels)
        after `settleSeconds` of it, and returns channel 0. */
    std::vector<float> render (CorvellAudioProcessor& processor, const std::vector<float>& noise, double sampleRate)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        std::vector<float> output (noise.size());
        const auto settleBlocks = (size_t) (0.4 * sampleRate) / blockSize;

        for (size_t block = 0; block < settleBlocks + noise.size() / blockSize; ++block)
        {
            const size_t start = (block % (noise.size() / blockSize)) * blockSize;

            for (int channel = 0; channel < 2; ++channel)
                buffer.copyFrom (channel, 0, noise.data() + start, blockSize);

            processInPlace (processor, buffer);

            if (block >= settleBlocks)
                std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize, output.begin() + (long) start);
        }

        return output;
    }
}

TEST (BlockProcessingAlignment, ProcessedPathDelayMatchesTheDryDelayAndAHalfMixHasNoCombFilter)
{
    const struct
    {
        double rate;
        bool ultra;
    } cases[] = { { 44100.0, true }, { 48000.0, true }, { 44100.0, false }, { 48000.0, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + (c.ultra ? " ultra on" : " ultra off"));

        auto processor = makeProcessor();
        ProcessorTestAccess access (*processor);
        setParameter (*processor, "ultraButton", c.ultra ? 1.0f : 0.0f);

        // Processed and dry paths at about the same level, so a misalignment
        // would cancel deeply; -40 dBFS keeps the models in their linear range.
        setParameter (*processor, "intrimKnob", 6.0f);
        setParameter (*processor, "outPKnob", 12.0f);
        prepare (*processor, c.rate, blockSize);

        juce::Random random (21);
        std::vector<float> noise ((size_t) (1.5 * c.rate) / blockSize * blockSize);

        for (auto& sample : noise)
            sample = (random.nextFloat() * 2.0f - 1.0f) * 0.01f;

        const auto processed = transferFunction (noise, render (*processor, noise, c.rate));
        setParameter (*processor, "drymixKnob", 0.0f);
        const auto dry = transferFunction (noise, render (*processor, noise, c.rate));
        setParameter (*processor, "drymixKnob", 50.0f);
        const auto mixed = transferFunction (noise, render (*processor, noise, c.rate));

        const int dryDelay = access.dryDelaySamples();
        ASSERT_EQ (dryDelay, c.ultra ? 39 : 4);
        EXPECT_EQ (processor->getLatencySamples(), c.ultra ? 39 : 0);

        auto bin = [&] (double hz) { return (size_t) std::lround (hz / c.rate * fftSize); };

        // Group delay over a band: the magnitude-weighted mean phase step
        // between neighbouring bins.
        auto groupDelay = [&] (double fromHz, double toHz)
        {
            std::complex<double> steps;

            for (size_t k = bin (fromHz); k < bin (toHz); ++k)
                steps += processed[k + 1] * std::conj (processed[k]);

            return -std::arg (steps) / (2.0 * juce::MathConstants<double>::pi / fftSize);
        };

        // Depth of the worst dip of the half mix below the mean of the two
        // paths' magnitudes: 0 dB when they add in phase.
        auto worstDip = [&] (double fromHz, double toHz)
        {
            double worst = 0.0;

            for (size_t k = bin (fromHz); k <= bin (toHz); ++k)
                worst = std::min (worst, 20.0
                                             * std::log10 (std::abs (mixed[k])
                                                           / (0.5 * std::abs (processed[k]) + 0.5 * std::abs (dry[k]))));

            return worst;
        };

        const double delays[] = { groupDelay (200.0, 1000.0), groupDelay (1000.0, 4000.0), groupDelay (4000.0, 10000.0) };
        const double dipTo10k = worstDip (100.0, 10000.0), dipTo16k = worstDip (100.0, 16000.0);

        std::printf ("[ measured ] %g Hz, ultra %s: processed-path delay %.2f / %.2f / %.2f samples in 0.2-1 / 1-4 / 4-10 kHz, "
                     "dry delay %d, latency %d; worst dip of a half mix %.2f dB to 10 kHz, %.2f dB to 16 kHz\n",
                     c.rate, c.ultra ? "on" : "off", delays[0], delays[1], delays[2], dryDelay, processor->getLatencySamples(),
                     dipTo10k, dipTo16k);

        // The oversamplers' integer latency plus the filters' group delay,
        // within the estimate's scatter on 1.5 s of noise. Below 1 kHz the
        // modelled preamp's own bass corner and the 20 Hz output high-pass add
        // phase of their own (the colour, not latency), so the lowest band is
        // reported but judged only through the half-mix dips below.
        EXPECT_NEAR (delays[1], dryDelay, 1.5);
        EXPECT_NEAR (delays[2], dryDelay, 1.5);

        // One sample of misalignment would already dip about 7 dB at 16 kHz;
        // a misaligned path at equal level dips by 40 dB or more.
        EXPECT_GT (dipTo10k, -3.0);
        EXPECT_GT (dipTo16k, -6.0);
    }
}
