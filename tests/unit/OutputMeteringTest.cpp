/*
 * Checks the processor's output meters by feeding square-wave blocks of known level and comparing
 * each meter with seven times an envelope. The test's smoothed() recomputes that envelope block by
 * block. MeterFixture prepares a processor, lets the gain ramps settle, and then hands each test
 * its blocks through processSquare. ProcessorTestAccess reads the raw envelopes and feeds
 * updateMeterLevels directly. The tests cover the smoothing rates, the two sides and a mono
 * buffer, power off and on, a dry signal under a crossfade, and non-finite samples.
 */
#include "support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace halvane::test;

namespace
{
    // An even block size gives 100 positive and 100 negative samples, so the square wave has zero
    // mean and every sample's magnitude equals the amplitude.
    constexpr int blockSize = 200;

    /** At 96 kHz with the mix fully dry and the trims at 0 dB the output is
        exactly the input, so the meters see blocks of known level. */
    struct MeterFixture
    {
        explicit MeterFixture (int channels = 2)
            : processor (makeProcessor (channels))
        {
            setParameter (*processor, "drymixKnob", 0.0f);
            // The 100 silent blocks of 200 samples are 20000 samples, about 0.21 s at 96 kHz, well
            // past the 9600 samples of a 0.1 s ramp.
            prepare (*processor, 96000.0, blockSize);

            // The gains' first ramps (0.1 s) end before the test's blocks.
            for (int block = 0; block < 100; ++block)
                processSquare (0.0f, 0.0f);
        }

        /** A block whose channels are square waves of these amplitudes (RMS = amplitude). */
        void processSquare (float left, float right)
        {
            // The channel count comes from the processor, so a one-channel fixture gets a
            // one-channel buffer and the right amplitude is ignored.
            juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), blockSize);

            for (int i = 0; i < blockSize; ++i)
            {
                const float sign = (i % 2 == 0) ? 1.0f : -1.0f;
                buffer.setSample (0, i, sign * left);

                if (buffer.getNumChannels() > 1)
                    buffer.setSample (1, i, sign * right);
            }

            processInPlace (*processor, buffer);
        }

        // Members are built in declaration order, so processor exists before access binds to it;
        // swapping these two would bind access to a null pointer.
        std::unique_ptr<CorvellAudioProcessor> processor;
        ProcessorTestAccess access { *processor };
    };

    // Mirrors the expected one-pole step per block: rising from 0 towards 1 gives 0.05, then
    // 0.0975; falling from 1 towards 0 gives 0.93.
    float smoothed (float envelope, float level)
    {
        return level > envelope ? envelope * 0.95f + level * 0.05f : envelope * 0.93f + level * 0.07f;
    }
}

TEST (OutputMetering, RisesByFivePercentAndFallsBySevenPercentOfTheGapPerBlock)
{
    MeterFixture f;
    // Starts from the envelope the fixture left, not from an assumed zero.
    float envelope = f.access.meterEnvelopeLeft();

    // A full-scale square wave drives the level towards 7.
    for (int block = 0; block < 150; ++block)
    {
        f.processSquare (1.0f, 1.0f);
        envelope = smoothed (envelope, 1.0f);
        // ASSERT stops at the first mismatching block, and the block index is printed with it.
        ASSERT_FLOAT_EQ (f.processor->leftMeterLevel.load(), 7.0f * envelope) << block;
        ASSERT_FLOAT_EQ (f.processor->rightMeterLevel.load(), 7.0f * envelope) << block;
    }

    // After 150 rising blocks the remaining gap is 0.95^150, about 0.00046, which is about 0.003
    // on the meter, inside the 0.01 tolerance.
    EXPECT_NEAR (f.processor->leftMeterLevel.load(), 7.0f, 0.01f);

    // Silence: 7 % less per block.
    for (int block = 0; block < 5; ++block)
    {
        const float before = f.processor->leftMeterLevel.load();
        f.processSquare (0.0f, 0.0f);
        EXPECT_FLOAT_EQ (f.processor->leftMeterLevel.load(), before * 0.93f);
    }

    // From the same gap, one block up closes less of it than one block down.
    const float start = f.access.meterEnvelopeLeft();
    // Left sits 0.5 above the shared envelope and right 0.5 below it. After five falling blocks
    // from about 1 the envelope is near 0.70, so both amplitudes stay positive. Left should gain
    // 0.025 and right should lose 0.035.
    f.processSquare (start + 0.5f, start - 0.5f);
    EXPECT_NEAR (f.access.meterEnvelopeLeft() - start, 0.05f * 0.5f, 1.0e-6f);
    EXPECT_NEAR (start - f.access.meterEnvelopeRight(), 0.07f * 0.5f, 1.0e-6f);
}

TEST (OutputMetering, SidesAreIndependentAndAOneChannelBufferShowsOnBoth)
{
    MeterFixture stereo;

    // After 40 blocks at 0.5 the left envelope is about 0.5 × (1 − 0.95^40) ≈ 0.44, so its meter
    // is about 3, well above 1.
    for (int block = 0; block < 40; ++block)
        stereo.processSquare (0.5f, 0.0f);

    EXPECT_GT (stereo.processor->leftMeterLevel.load(), 1.0f);
    EXPECT_EQ (stereo.processor->rightMeterLevel.load(), 0.0f);

    MeterFixture mono (1);

    for (int block = 0; block < 40; ++block)
        mono.processSquare (0.5f, 0.0f);

    EXPECT_GT (mono.processor->leftMeterLevel.load(), 1.0f);
    // With a single channel, the right meter must carry exactly the left value.
    EXPECT_EQ (mono.processor->rightMeterLevel.load(), mono.processor->leftMeterLevel.load());
}

TEST (OutputMetering, PowerOffReadsZeroAndPowerOnContinuesFromTheHeldEnvelope)
{
    MeterFixture f;

    for (int block = 0; block < 30; ++block)
        f.processSquare (0.4f, 0.2f);

    const float heldLeft = f.access.meterEnvelopeLeft();
    ASSERT_GT (heldLeft, 0.0f);

    // With power off, even full-scale input must show as zero on both meters.
    setParameter (*f.processor, "powerButton", 0.0f);

    for (int block = 0; block < 10; ++block)
    {
        f.processSquare (1.0f, 1.0f);
        EXPECT_EQ (f.processor->leftMeterLevel.load(), 0.0f);
        EXPECT_EQ (f.processor->rightMeterLevel.load(), 0.0f);
    }

    // The envelope is frozen, not decayed, while power is off.
    EXPECT_EQ (f.access.meterEnvelopeLeft(), heldLeft);

    setParameter (*f.processor, "powerButton", 1.0f);
    f.processSquare (0.0f, 0.0f);
    // One silent block after power on takes the falling branch from the held value, which shows
    // that the envelope was not reset.
    EXPECT_FLOAT_EQ (f.processor->leftMeterLevel.load(), 7.0f * heldLeft * 0.93f);
}

TEST (OutputMetering, MetersShowTheDryPartWhileTheCrossfadeMutesTheProcessedSignal)
{
    auto processor = makeProcessor();
    setParameter (*processor, "drymixKnob", 50.0f);
    prepare (*processor, 48000.0, 480);

    juce::AudioBuffer<float> buffer (2, 480);
    // A fixed seed makes the noise the same on every run. Its samples lie in [−0.5, 0.5), so its
    // RMS is about 0.29.
    juce::Random random (4);

    auto processNoise = [&]
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 480; ++i)
                buffer.setSample (channel, i, random.nextFloat() - 0.5f);

        processInPlace (*processor, buffer);
    };

    for (int block = 0; block < 20; ++block)
        processNoise();

    setParameter (*processor, "OVDButton", 1.0f);

    for (int block = 1; block <= 11; ++block)
    {
        processNoise();

        // Blocks are 10 ms at 48 kHz, so the checks start 70 ms after the switch.
        if (block >= 8)
        {
            // The output is the dry half alone; its level is what the meter follows.
            EXPECT_GT (buffer.getRMSLevel (0, 0, 480), 0.1f);
            EXPECT_GT (processor->leftMeterLevel.load(), 0.5f);
        }
    }
}

TEST (OutputMetering, BlockOfNanOrInfinityLeavesTheEnvelopeAlone)
{
    MeterFixture f;

    for (int block = 0; block < 30; ++block)
        f.processSquare (0.3f, 0.3f);

    const float envelope = f.access.meterEnvelopeLeft();

    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        buffer.setSample (0, 10, bad);
        buffer.setSample (1, 20, bad);
        // The buffer goes straight to updateMeterLevels, which leaves out the rest of processing.
        // A single bad sample per channel in an otherwise silent block must leave both the
        // envelope and the meter value unchanged.
        f.access.updateMeterLevels (buffer);

        EXPECT_EQ (f.access.meterEnvelopeLeft(), envelope);
        EXPECT_FLOAT_EQ (f.processor->leftMeterLevel.load(), 7.0f * envelope);
    }
}
