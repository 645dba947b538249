// What the chain does to a signal, measured on its output: the gain ramps'
// times on the processed and the dry part, the one-pole filters' and the input
// trim's responses, the dry mix at 100, and the latency a host hears of on the
// first processed block.

#include "support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>
#include <memory>
#include <vector>

using namespace halvane::test;

namespace
{
    constexpr double pi = juce::MathConstants<double>::pi;

    void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random, float level)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, (random.nextFloat() * 2.0f - 1.0f) * level);
    }

    /** Two processors fed the same input, one of them with a setting of its
        own: what differs in their outputs is that setting's doing. */
    struct ProcessorPair
    {
        ProcessorPair (double sampleRate, int blockSize, int numChannels = 2)
            : rate (sampleRate),
              block (blockSize),
              channels (numChannels)
        {
            for (auto* p : { tested.get(), reference.get() })
                prepare (*p, rate, block);
        }

        /** Runs `seconds` of the input that `fill` writes (per block, from the
            block's first sample index) through both; keeps channel 0 of both outputs. */
        template <typename Fill>
        void run (double seconds, Fill&& fill)
        {
            juce::AudioBuffer<float> a (channels, block), b (channels, block);

            for (int done = 0; done < (int) (seconds * rate); done += block)
            {
                fill (a, samplesRun);
                b.makeCopyOf (a);
                processInPlace (*tested, a);
                processInPlace (*reference, b);
                testedOutput.insert (testedOutput.end(), a.getReadPointer (0), a.getReadPointer (0) + block);
                referenceOutput.insert (referenceOutput.end(), b.getReadPointer (0), b.getReadPointer (0) + block);
                samplesRun += block;
            }
        }

        void forget()
        {
            testedOutput.clear();
            referenceOutput.clear();
        }

        const double rate;
        const int block, channels;
        std::unique_ptr<CorvellAudioProcessor> tested = makeProcessor (channels), reference = makeProcessor (channels);
        std::vector<float> testedOutput, referenceOutput;
        juce::int64 samplesRun = 0;
    };

    /** Amplitude of the frequency `hz` in `samples` (a whole number of its periods long). */
    double amplitudeAt (const std::vector<float>& samples, double hz, double rate)
    {
        double sine = 0.0, cosine = 0.0;

        for (size_t i = 0; i < samples.size(); ++i)
        {
            const double phase = 2.0 * pi * hz * (double) i / rate;
            sine += samples[i] * std::sin (phase);
            cosine += samples[i] * std::cos (phase);
        }

        return 2.0 * std::hypot (sine, cosine) / (double) samples.size();
    }

    // The one-pole filters are bilinear with a prewarped cutoff: their
    // magnitude at f, with w = tan(pi f / rate) and wc the same for the cutoff.
    double onePoleLowPassMagnitude (double hz, double cutoff, double rate)
    {
        const double ratio = std::tan (pi * hz / rate) / std::tan (pi * cutoff / rate);
        return 1.0 / std::sqrt (1.0 + ratio * ratio);
    }

    double onePoleHighPassMagnitude (double hz, double cutoff, double rate)
    {
        const double ratio = std::tan (pi * hz / rate) / std::tan (pi * cutoff / rate);
        return ratio / std::sqrt (1.0 + ratio * ratio);
    }
}

// A knob moved between two blocks: each part of the output (the processed and
// the dry signal) follows it along the gain ramps of its stages, seen as the
// ratio of that part to the same part of a chain left at the old setting. With
// the preamp models a straight wire the chain is linear, and the Phase switch
// negates only the processed part, so a chain and its phase-flipped twin give
// the two parts apart: half their difference and half their sum.
TEST (ChainResponse, GainRampsTakeTheirTimesOnEachPartOfTheOutput)
{
    const double minus12dB = std::pow (10.0, -12.0 / 20.0);
    // The auto gain is 0.5 / max(drive / 2, 0.05)^0.7: from Bias 0.1 to 0.5 it falls to this.
    const double autoGainFall = std::pow (0.05 / 0.25, 0.7);

    const struct
    {
        const char* label;
        std::vector<std::pair<const char*, float>> setup;
        const char* id;
        float value;
        double seconds;
        std::function<double (double)> processed, dry; // ratios of each part along the ramp (0 to 1), where it is heard
    } cases[] = {
        { "input trim", {}, "intrimKnob", -12.0f, 0.1, [=] (double t) { return 1.0 + (minus12dB - 1.0) * t; }, {} },
        { "drive", { { "AGButton", 0.0f } }, "driveKnob", 0.5f, 0.1, [] (double t) { return 1.0 + 4.0 * t; }, {} },
        { "drive with the auto gain following it",
          {},
          "driveKnob",
          0.5f,
          0.1,
          [=] (double t) { return (1.0 + 4.0 * t) * (1.0 + (autoGainFall - 1.0) * t); },
          {} },
        { "dry/wet mix",
          { { "drymixKnob", 50.0f } },
          "drymixKnob",
          80.0f,
          0.1,
          [] (double t) { return 1.0 + 0.6 * t; },
          [] (double t) { return 1.0 - 0.6 * t; } },
        // The output gain also carries the level compensation.
        { "output", {}, "outPKnob", -12.0f, 0.3, [=] (double t) { return 1.0 + (minus12dB - 1.0) * t; }, {} },
        { "output trim",
          { { "drymixKnob", 50.0f } },
          "outtrimKnob",
          -12.0f,
          0.1,
          [=] (double t) { return 1.0 + (minus12dB - 1.0) * t; },
          [=] (double t) { return 1.0 + (minus12dB - 1.0) * t; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        ProcessorPair straight (48000.0, 480, 1), flipped (48000.0, 480, 1);

        for (auto* pair : { &straight, &flipped })
        {
            for (auto* p : { pair->tested.get(), pair->reference.get() })
            {
                ProcessorTestAccess (*p).runSlot (0);

                for (const auto& [id, value] : c.setup)
                    setParameter (*p, id, value);

                setParameter (*p, "PhaseButton", pair == &flipped ? 1.0f : 0.0f);
            }
        }

        // Both pairs see the same noise.
        juce::Random random (31);
        std::vector<float> noise;
        auto recordedNoise = [&] (juce::AudioBuffer<float>& buffer, juce::int64 first)
        {
            while ((juce::int64) noise.size() < first + buffer.getNumSamples())
                noise.push_back ((random.nextFloat() * 2.0f - 1.0f) * 0.3f);

            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (channel, i, noise[(size_t) (first + i)]);
        };

        for (auto* pair : { &straight, &flipped })
        {
            pair->run (0.4, recordedNoise);
            pair->forget();
            setParameter (*pair->tested, c.id, c.value);
            pair->run (2.0 * c.seconds, recordedNoise);
        }

        for (const auto& [partName, ratio, sign] :
             { std::make_tuple ("processed part", c.processed, -1.0), std::make_tuple ("dry part", c.dry, 1.0) })
        {
            if (! ratio)
                continue;

            SCOPED_TRACE (partName);
            auto partOf = [sign = sign] (const std::vector<float>& a, const std::vector<float>& b, size_t i)
            { return 0.5 * ((double) a[i] + sign * (double) b[i]); };

            // Windows of 32 samples: the ratio is the least-squares one, and
            // the error is measured against the ramp's largest swing.
            const double rampSamples = c.seconds * straight.rate;
            double swing = 0.0;
            for (double t = 0.0; t <= 1.0; t += 1.0 / 64.0)
                swing = std::max (swing, std::abs (ratio (t) - 1.0));

            double worst = 0.0;

            for (size_t start = 0; start + 32 <= straight.testedOutput.size(); start += 32)
            {
                double cross = 0.0, energy = 0.0;

                for (size_t i = start; i < start + 32; ++i)
                {
                    const double tested = partOf (straight.testedOutput, flipped.testedOutput, i);
                    const double reference = partOf (straight.referenceOutput, flipped.referenceOutput, i);
                    cross += tested * reference;
                    energy += reference * reference;
                }

                ASSERT_GT (energy, 0.0);
                const double expected = ratio (std::min (((double) start + 16.0) / rampSamples, 1.0));
                worst = std::max (worst, std::abs (cross / energy - expected) / swing);
            }

            // The filters and the oversampler delay a gain set before them by
            // a few samples against one set after them: on the steepest ramp
            // here (the drive with the auto gain) that is worth about 1 % of
            // the swing. A ramp of the wrong time is off by tens of percent.
            EXPECT_LT (worst, 0.02);
        }
    }
}

// With the preamp models replaced by a straight wire the chain is linear, so
// the ratio of two settings' outputs at one frequency is the ratio of the
// stage's responses there, whatever the other stages do.
TEST (ChainResponse, OnePoleFiltersAndInputTrimFollowTheirResponses)
{
    constexpr double rate = 48000.0;

    const struct
    {
        const char* id;
        float tested, reference;
        double hz;
        double expectedRatio;
    } cases[] = {
        { "lpKnob", 8000.0f, 20000.0f, 1000.0,
          onePoleLowPassMagnitude (1000.0, 8000.0, rate) / onePoleLowPassMagnitude (1000.0, 20000.0, rate) },
        { "lpKnob", 8000.0f, 20000.0f, 8000.0,
          onePoleLowPassMagnitude (8000.0, 8000.0, rate) / onePoleLowPassMagnitude (8000.0, 20000.0, rate) },
        { "lpKnob", 8000.0f, 20000.0f, 14000.0,
          onePoleLowPassMagnitude (14000.0, 8000.0, rate) / onePoleLowPassMagnitude (14000.0, 20000.0, rate) },
        { "hpKnob", 110.0f, 20.0f, 50.0,
          onePoleHighPassMagnitude (50.0, 110.0, rate) / onePoleHighPassMagnitude (50.0, 20.0, rate) },
        { "hpKnob", 110.0f, 20.0f, 110.0,
          onePoleHighPassMagnitude (110.0, 110.0, rate) / onePoleHighPassMagnitude (110.0, 20.0, rate) },
        { "hpKnob", 110.0f, 20.0f, 1000.0,
          onePoleHighPassMagnitude (1000.0, 110.0, rate) / onePoleHighPassMagnitude (1000.0, 20.0, rate) },
        { "intrimKnob", 6.0f, 0.0f, 100.0, std::pow (10.0, 6.0 / 20.0) },
        { "intrimKnob", 6.0f, 0.0f, 1000.0, std::pow (10.0, 6.0 / 20.0) },
        { "intrimKnob", 6.0f, 0.0f, 10000.0, std::pow (10.0, 6.0 / 20.0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " at " + juce::String (c.hz) + " Hz");
        ProcessorPair pair (rate, 480);

        for (auto* p : { pair.tested.get(), pair.reference.get() })
            ProcessorTestAccess (*p).runSlot (0);

        setParameter (*pair.tested, c.id, c.tested);
        setParameter (*pair.reference, c.id, c.reference);

        auto sine = [&] (juce::AudioBuffer<float>& buffer, juce::int64 first)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                for (int channel = 0; channel < 2; ++channel)
                    buffer.setSample (channel, i, (float) (0.25 * std::sin (2.0 * pi * c.hz * (double) (first + i) / rate)));
        };

        // A second for every filter and ramp to settle, then half a second: a
        // whole number of periods of every frequency above.
        pair.run (1.0, sine);
        pair.forget();
        pair.run (0.5, sine);

        const double ratio = amplitudeAt (pair.testedOutput, c.hz, rate) / amplitudeAt (pair.referenceOutput, c.hz, rate);
        EXPECT_NEAR (ratio, c.expectedRatio, c.expectedRatio * 1.0e-3);
    }
}

// Dry Mix at 100 takes the dry path out entirely: while the processed path is
// muted (the host's first block after preparation) the output is silence,
// where a mix of 50 lets the delayed input through.
TEST (ChainResponse, DryMixAt100LeavesNoDrySignal)
{
    for (const float drymix : { 100.0f, 50.0f })
    {
        SCOPED_TRACE (drymix);
        auto processor = makeProcessor();
        setParameter (*processor, "drymixKnob", drymix);
        prepare (*processor, 44100.0, 512);
        ASSERT_EQ (processor->modelSwitchCountdown.load(), 5) << "the first block is muted";

        juce::Random random (8);
        juce::AudioBuffer<float> buffer (2, 512);
        fillNoise (buffer, random, 0.5f);
        const auto input = buffer;
        processInPlace (*processor, buffer);

        if (drymix == 100.0f)
        {
            EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);
        }
        else
        {
            // The dry path alone, delayed 4 samples, at half level.
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 4; i < 512; ++i)
                    ASSERT_FLOAT_EQ (buffer.getSample (channel, i), 0.5f * input.getSample (channel, i - 4)) << i;
        }
    }
}

// The first block processed with power on handles a mode change even though
// no switch moved since construction, and reports the latency again. Here the
// last preparation (power off, Ultra on) reported 39; Ultra is off by the time
// power comes on, so the host must hear of a latency of 0 in that first block.
TEST (ChainResponse, FirstProcessedBlockReportsTheLatencyAgain)
{
    struct LatencyListener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

        void audioProcessorChanged (juce::AudioProcessor* p, const ChangeDetails& details) override
        {
            if (details.latencyChanged)
                reported.push_back (p->getLatencySamples());
        }

        std::vector<int> reported;
    };

    auto processor = makeProcessor();
    LatencyListener listener;
    processor->addListener (&listener);

    setParameter (*processor, "powerButton", 0.0f);
    setParameter (*processor, "ultraButton", 1.0f);
    prepare (*processor, 44100.0, 512);
    EXPECT_EQ (listener.reported, std::vector<int> { 39 });

    setParameter (*processor, "ultraButton", 0.0f);
    juce::Random random (4);
    juce::AudioBuffer<float> buffer (2, 512);
    fillNoise (buffer, random, 0.5f);
    processInPlace (*processor, buffer);
    EXPECT_EQ (processor->getLatencySamples(), 39) << "changes wait for power";

    setParameter (*processor, "powerButton", 1.0f);
    fillNoise (buffer, random, 0.5f);
    processInPlace (*processor, buffer);

    EXPECT_EQ (listener.reported, (std::vector<int> { 39, 0 }));
    EXPECT_EQ (processor->getLatencySamples(), 0);
    EXPECT_EQ (processor->modelSwitchCountdown.load(), 14);

    processor->removeListener (&listener);
}
