/*
 * Drives CorvellAudioProcessor with noise, sines or silence through processInPlace and checks the
 * block-level behaviour of its audio path, mostly as exact or near-exact numbers. The order is
 * always the same: set parameters, then call prepare, then process blocks, because a parameter
 * change only shows in the state read after a block has run. ProcessorTestAccess exposes the
 * internal state the checks read: model slots, gain targets, dry delay and filter coefficients.
 * Some tests reuse one processor across cases, calling prepare again for each rate and switch
 * setting.
 */
#include "support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace halvane::test;

namespace
{
    // Each sample is uniform in [-level, level), because nextFloat is in [0, 1); the sequence
    // depends on the seed and on how many samples were drawn before.
    void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random, float level)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, (random.nextFloat() * 2.0f - 1.0f) * level);
    }

    /** Runs `seconds` of noise through the processor, so every gain ramp settles. */
    void settle (CorvellAudioProcessor& processor, double sampleRate, int blockSize, double seconds = 0.35)
    {
        // A fixed seed keeps the settle noise, and so the state it leaves behind, the same on
        // every run; the channel count follows the processor, so a mono instance works too.
        juce::Random random (99);
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);

        // Rounds up to whole blocks: 0.35 s at 44100 Hz is 15435 samples, which at 160 per block
        // takes 97 blocks, or 15520 samples.
        for (int done = 0; done < (int) (seconds * sampleRate); done += blockSize)
        {
            fillNoise (buffer, random, 0.3f);
            processInPlace (processor, buffer);
        }
    }
}

TEST (BlockProcessing, DryOnlyMixIsTheInputDelayedAndScaledByTheOutputTrim)
{
    // The dry-path delay in samples expected for each rate and ultra setting; the 96 kHz case
    // expects none.
    const struct
    {
        double rate;
        bool ultra;
        int delay;
    } cases[] = {
        { 44100.0, false, 4 }, { 44100.0, true, 39 }, { 48000.0, true, 39 },
        { 96000.0, true, 0 },  { 32000.0, false, 4 }, { 22050.0, true, 39 },
    };

    auto processor = makeProcessor();
    ProcessorTestAccess access (*processor);
    // A mix of 0 leaves only the dry path, so any drive setting must not reach the output; drive
    // is set high to show that.
    setParameter (*processor, "drymixKnob", 0.0f);
    setParameter (*processor, "outtrimKnob", -6.0f);
    setParameter (*processor, "driveKnob", 0.8f);
    // -6 dB is a gain of about 0.5012.
    const float trim = juce::Decibels::decibelsToGain (-6.0f);
    constexpr int blockSize = 160;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + (c.ultra ? " ultra" : ""));
        setParameter (*processor, "ultraButton", c.ultra ? 1.0f : 0.0f);
        // Each case prepares the same processor again, and settle lets the new trim and switch
        // ramps finish before the exact comparison.
        prepare (*processor, c.rate, blockSize);
        settle (*processor, c.rate, blockSize);
        ASSERT_EQ (access.dryDelaySamples(), c.delay);

        // Input history across blocks, so the delay can reach into the previous block.
        juce::Random random (5);
        // The 100 leading zeros keep the look-back index non-negative.
        std::vector<std::vector<float>> input (2, std::vector<float> (100, 0.0f));
        juce::AudioBuffer<float> buffer (2, blockSize);
        bool matches = true;

        for (int block = 0; block < 30; ++block)
        {
            fillNoise (buffer, random, 0.5f);

            for (int channel = 0; channel < 2; ++channel)
                input[(size_t) channel].insert (input[(size_t) channel].end(), buffer.getReadPointer (channel),
                                                buffer.getReadPointer (channel) + blockSize);

            // The input was already copied into the history above, so overwriting the buffer in
            // place loses nothing.
            processInPlace (*processor, buffer);

            // The first blocks still carry settle noise in the delay line.
            if (block == 0)
                continue;

            for (int channel = 0; channel < 2; ++channel)
            {
                const auto& history = input[(size_t) channel];
                const size_t blockStart = history.size() - blockSize;

                // Exact float equality: the dry path must be a pure delay times one trim multiply.
                // For example, with delay 4 in block 1, blockStart is 260, so output sample 0 must
                // equal trim times history[256], which is sample 156 of block 0.
                for (int i = 0; i < blockSize; ++i)
                    matches =
                        matches && buffer.getSample (channel, i) == trim * history[blockStart + (size_t) i - (size_t) c.delay];
            }
        }

        // The flag gathers every sample of every block, so each case reports one result.
        EXPECT_TRUE (matches);
    }
}

TEST (BlockProcessing, PowerOffReturnsTheBufferUnchangedWithMetersAtZero)
{
    auto processor = makeProcessor();
    ProcessorTestAccess access (*processor);
    prepare (*processor, 44100.0, 256);
    settle (*processor, 44100.0, 256);
    // The meters must be non-zero here, so the zeros checked later come from power off and not
    // from silence.
    ASSERT_GT (processor->leftMeterLevel.load(), 0.0f);

    // The switch changes and the countdown value made while power is off must all stay pending and
    // untouched.
    setParameter (*processor, "powerButton", 0.0f);
    setParameter (*processor, "OVDButton", 1.0f);
    setParameter (*processor, "ultraButton", 1.0f);
    processor->modelSwitchCountdown.store (7);

    const auto* left = access.activeLeftModel();
    // A snapshot of the left model's LSTM state shows afterwards that the model did not run at
    // all.
    std::vector<float> hiddenBefore (std::begin (left->monoNetwork.lstm.hiddenState),
                                     std::end (left->monoNetwork.lstm.hiddenState));

    juce::Random random (3);
    juce::AudioBuffer<float> buffer (2, 256);

    for (int block = 0; block < 5; ++block)
    {
        fillNoise (buffer, random, 0.7f);
        // Power off must return the block exactly as it came in, bit for bit.
        const auto before = buffer;
        processInPlace (*processor, buffer);

        EXPECT_TRUE (identical (buffer, before));
        EXPECT_EQ (processor->leftMeterLevel.load(), 0.0f);
        EXPECT_EQ (processor->rightMeterLevel.load(), 0.0f);
    }

    EXPECT_EQ (processor->modelSwitchCountdown.load(), 7);
    EXPECT_EQ (processor->getLatencySamples(), 0) << "switch changes wait for power";
    EXPECT_TRUE (std::equal (hiddenBefore.begin(), hiddenBefore.end(), std::begin (left->monoNetwork.lstm.hiddenState)));

    // What the switches decide about the rate is still kept up to date.
    EXPECT_EQ (access.dryDelaySamples(), 39);

    // Power on: the switch changes made meanwhile are seen now.
    setParameter (*processor, "powerButton", 1.0f);
    // One block with power on applies the switch changes. The countdown then reads 14, not 6, so a
    // new crossfade was started rather than the old one stepped down.
    processInPlace (*processor, buffer);
    EXPECT_EQ (processor->getLatencySamples(), 39);
    EXPECT_EQ (access.pendingLeftModel(), &access.leftSlot (3));
    EXPECT_EQ (processor->modelSwitchCountdown.load(), 14);
}

TEST (BlockProcessing, ModelsSeeTheBlockOversampledOnlyAt44100And48000)
{
    const struct
    {
        double rate;
        bool ultra;
        int factor;
    } cases[] = {
        { 44100.0, true, 4 }, { 44100.0, false, 2 }, { 48000.0, true, 4 },  { 48000.0, false, 2 },
        { 44101.0, true, 1 }, { 96000.0, true, 1 },  { 32000.0, false, 1 }, { 88200.0, false, 1 },
    };

    auto processor = makeProcessor();
    ProcessorTestAccess access (*processor);
    constexpr int blockSize = 100;

    // An empty slot passes audio through; told it has a control input, it
    // ramps that control over exactly the samples it is given.
    access.leftSlot (0).inputSize = 2;
    access.rightSlot (0).inputSize = 2;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + (c.ultra ? " ultra" : ""));
        // The control values are half the drive, 0.1 and then 0.3. The ramp must span the block at
        // the models' rate, for example 4 × 100 = 400 samples at 44100 Hz with ultra on, which
        // gives a step of 0.0005.
        setParameter (*processor, "ultraButton", c.ultra ? 1.0f : 0.0f);
        setParameter (*processor, "driveKnob", 0.2f);
        prepare (*processor, c.rate, blockSize);
        // Runs empty slot 0, which passes audio through, so silence is enough to watch the control
        // ramp.
        access.runSlot (0);

        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        processInPlace (*processor, buffer);

        setParameter (*processor, "driveKnob", 0.6f);
        processInPlace (*processor, buffer);

        for (auto* slot : { &access.leftSlot (0), &access.rightSlot (0) })
        {
            ASSERT_TRUE (slot->rampActive);
            // Rounding absorbs the float error in dividing the span by the step.
            EXPECT_EQ (std::lround ((0.3f - 0.1f) / slot->controlStep), c.factor * blockSize);
            EXPECT_FLOAT_EQ (slot->previousControl, 0.3f);
        }
    }
}

TEST (BlockProcessing, GainTargetsFollowTheKnobsAndTheModelPair)
{
    auto processor = makeProcessor();
    ProcessorTestAccess access (*processor);
    prepare (*processor, 48000.0, 64);

    auto targetsAfterOneBlock = [&]
    {
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        processInPlace (*processor, buffer);
    };

    // The expected auto gain for each drive; the drive gain target is always half the drive.
    for (auto [drive, autoGain] : { std::pair { 0.1f, 4.0709f }, { 0.5f, 1.3195f }, { 1.0f, 0.8123f } })
    {
        setParameter (*processor, "driveKnob", drive);
        targetsAfterOneBlock();
        EXPECT_NEAR (access.autoGainTarget(), autoGain, 1.0e-4f) << drive;
        EXPECT_FLOAT_EQ (access.driveGainTarget(), drive * 0.5f);
    }

    const struct
    {
        bool overdrive, impedance;
        float outP;
        double compensation;
    } pairs[] = {
        { false, false, 0.0f, -4.20041 }, { false, true, 0.0f, -0.742045 }, { true, false, 0.0f, -22.4951 },
        { true, true, 0.0f, -17.7065 },   { false, false, 6.5f, -4.20041 }, { true, false, -12.0f, -22.4951 },
    };

    for (const auto& p : pairs)
    {
        setParameter (*processor, "OVDButton", p.overdrive ? 1.0f : 0.0f);
        setParameter (*processor, "ZButton", p.impedance ? 1.0f : 0.0f);
        setParameter (*processor, "outPKnob", p.outP);
        targetsAfterOneBlock();
        // Compensation and outP add in dB. For example, -4.20041 + 6.5 dB gives about 1.303.
        const double expected = std::pow (10.0, (p.compensation + p.outP) / 20.0);
        EXPECT_NEAR (access.outputGainTarget(), expected, expected * 1.0e-5);
    }

    setParameter (*processor, "OVDButton", 0.0f);
    setParameter (*processor, "ZButton", 0.0f);
    setParameter (*processor, "outPKnob", 0.0f);
    targetsAfterOneBlock();
    // 10^(-4.20041 / 20) ≈ 0.6166: with both switches off and outP at 0, only the pair's
    // compensation is left.
    EXPECT_NEAR (access.outputGainTarget(), 0.6166f, 1.0e-4f);

    setParameter (*processor, "drymixKnob", 30.0f);
    targetsAfterOneBlock();
    // A dry mix of 30 splits the two paths as 0.3 wet and 0.7 dry.
    EXPECT_FLOAT_EQ (access.wetGainTarget(), 0.3f);
    EXPECT_FLOAT_EQ (access.dryGainTarget(), 0.7f);
}

TEST (BlockProcessing, AutoGainScalesTheProcessedSignalOnlyWhenOn)
{
    // With an empty model pair the processed path is linear, so switching the
    // auto gain changes its level by exactly the auto gain factor.
    auto processor = makeProcessor();
    ProcessorTestAccess access (*processor);
    setParameter (*processor, "AGButton", 0.0f);
    prepare (*processor, 48000.0, 480);
    // Slot 0 is empty, so the model stage is linear and the two levels can differ only by the auto
    // gain.
    access.runSlot (0);

    // Forty 480-sample blocks are 0.4 s, enough for the gain ramps to settle. Only the last
    // block's RMS is kept, and 480 samples of 1 kHz at 48 kHz are exactly 10 cycles.
    auto levelOfSine = [&]
    {
        juce::AudioBuffer<float> buffer (2, 480);
        float rms = 0.0f;

        for (int block = 0; block < 40; ++block)
        {
            for (int i = 0; i < 480; ++i)
                for (int channel = 0; channel < 2; ++channel)
                    buffer.setSample (channel, i,
                                      0.25f
                                          * std::sin (2.0f * juce::MathConstants<float>::pi * 1000.0f * (float) (block * 480 + i)
                                                      / 48000.0f));

            processInPlace (*processor, buffer);
            rms = buffer.getRMSLevel (0, 0, 480);
        }

        return rms;
    };

    const float without = levelOfSine();
    setParameter (*processor, "AGButton", 1.0f);
    const float with = levelOfSine();

    ASSERT_GT (without, 0.0f);
    // 4.0709 is the auto gain found above for drive 0.1, the drive in effect here, since driveKnob
    // is never set.
    EXPECT_NEAR (with / without, 4.0709f, 4.0709f * 1.0e-3f);
}

TEST (BlockProcessing, PhaseSwitchFlipsTheSignalBeforeTheModels)
{
    // The models are not symmetric, so the flip is seen as: the input x with
    // the phase switch on gives what -x gives with it off.
    auto flipped = makeProcessor();
    auto plain = makeProcessor();
    setParameter (*flipped, "PhaseButton", 1.0f);

    for (auto* processor : { flipped.get(), plain.get() })
        prepare (*processor, 44100.0, 256);

    juce::Random random (11);
    juce::AudioBuffer<float> a (2, 256), b (2, 256);
    bool sameOutput = true;

    for (int block = 0; block < 40; ++block)
    {
        fillNoise (a, random, 0.8f);
        // b holds exactly -a, so the unflipped processor sees the inverted input.
        b.makeCopyOf (a);
        b.applyGain (-1.0f);

        processInPlace (*flipped, a);
        processInPlace (*plain, b);
        sameOutput = sameOutput && identical (a, b);
    }

    EXPECT_TRUE (sameOutput);
}

TEST (BlockProcessing, MonoInstanceProcessesItsOneChannel)
{
    // A processor with one channel; the output channel count is checked before anything runs.
    auto processor = makeProcessor (1);
    ProcessorTestAccess access (*processor);
    ASSERT_EQ (processor->getTotalNumOutputChannels(), 1);
    prepare (*processor, 44100.0, 512);

    // Slot 0 with a control input shows which model ran.
    access.leftSlot (0).inputSize = 2;
    access.rightSlot (0).inputSize = 2;
    access.runSlot (0);
    // Drive 0.5 gives a control of 0.25, which slot 0's previousControl must show afterwards.
    setParameter (*processor, "driveKnob", 0.5f);

    juce::Random random (2);
    juce::AudioBuffer<float> buffer (1, 512);
    fillNoise (buffer, random, 0.5f);
    const auto input = buffer;

    for (int block = 0; block < 10; ++block)
        processInPlace (*processor, buffer);

    EXPECT_FALSE (identical (buffer, input));
    EXPECT_TRUE (std::isfinite (buffer.getRMSLevel (0, 0, 512)));
    // A mono instance reports the same level on both meters.
    EXPECT_EQ (processor->leftMeterLevel.load(), processor->rightMeterLevel.load());
    EXPECT_GT (processor->leftMeterLevel.load(), 0.0f);

    EXPECT_FLOAT_EQ (access.leftSlot (0).previousControl, 0.25f);
    EXPECT_EQ (access.rightSlot (0).previousControl, 0.0f) << "the right model never ran";
}

TEST (BlockProcessing, EmptyBlockStillStepsTheCrossfadeAndTheMeters)
{
    auto processor = makeProcessor();
    prepare (*processor, 44100.0, 512);
    settle (*processor, 44100.0, 512);

    processor->modelSwitchCountdown.store (6);
    const float level = processor->leftMeterLevel.load();
    ASSERT_GT (level, 0.0f);

    // A zero-length block processes no samples but must still run the per-block steps.
    juce::AudioBuffer<float> empty (2, 0);
    processInPlace (*processor, empty);

    EXPECT_EQ (processor->modelSwitchCountdown.load(), 5);
    // The countdown steps from 6 to 5, and the meter decays by a factor of 0.93 per block even
    // with no audio.
    EXPECT_FLOAT_EQ (processor->leftMeterLevel.load(), level * 0.93f);
}

TEST (BlockProcessing, OutputLowPassIsRecomputedInPlaceWithTheFrameworksValues)
{
    // Cutoffs at or above half the rate are held at 0.49 of the rate.
    const struct
    {
        double rate;
        bool ultra;
        float cutoff;
    } cases[] = {
        { 44100.0, false, 15000.0f }, { 44100.0, true, 20000.0f },  { 96000.0, false, 20000.0f }, { 32000.0, false, 15000.0f },
        { 32000.0, true, 15680.0f },  { 22050.0, false, 10804.5f }, { 40000.0, true, 19600.0f },  { 384000.0, true, 20000.0f },
    };

    auto processor = makeProcessor();
    ProcessorTestAccess access (*processor);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + (c.ultra ? " ultra" : ""));
        setParameter (*processor, "ultraButton", c.ultra ? 1.0f : 0.0f);
        prepare (*processor, c.rate, 64);

        // Both addresses are taken before processing, so the checks below show that the
        // coefficients were rewritten in place and no new object or array was made.
        const auto* coefficientObject = &access.outputLowPassCoefficients();
        const auto* storage = access.outputLowPassCoefficients().coefficients.begin();

        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        processInPlace (*processor, buffer);

        const auto expected = juce::dsp::IIR::Coefficients<float>::makeLowPass (c.rate, c.cutoff);
        const auto& actual = access.outputLowPassCoefficients();

        EXPECT_EQ (&actual, coefficientObject);
        EXPECT_EQ (actual.coefficients.begin(), storage) << "no new storage";
        ASSERT_EQ (actual.coefficients.size(), expected->coefficients.size());
        // A byte compare requires the same results as the framework's makeLowPass with its default
        // Q, not just a close match.
        EXPECT_EQ (std::memcmp (actual.coefficients.begin(), expected->coefficients.begin(),
                                sizeof (float) * (size_t) actual.coefficients.size()),
                   0);

        // Stable: both poles inside the unit circle (b0 b1 b2 a1 a2 after normalising).
        const float a1 = actual.coefficients[3], a2 = actual.coefficients[4];
        // For a second-order filter both poles lie inside the unit circle exactly when |a2| < 1
        // and |a1| < 1 + a2.
        EXPECT_LT (std::abs (a2), 1.0f);
        EXPECT_LT (std::abs (a1), 1.0f + a2);
    }
}

TEST (BlockProcessing, LongBlocksRunAsSlicesAndExtraChannelsPassUntouched)
{
    // A block longer than prepared gives the same output as the host sending
    // it in pieces of the prepared size.
    auto whole = makeProcessor();
    auto pieces = makeProcessor();

    for (auto* processor : { whole.get(), pieces.get() })
        prepare (*processor, 48000.0, 512);

    juce::Random random (8);
    // The third channel is beyond the two the processor was prepared with.
    juce::AudioBuffer<float> input (3, 1300);
    fillNoise (input, random, 0.4f);

    auto wholeBuffer = input;
    processInPlace (*whole, wholeBuffer);

    juce::AudioBuffer<float> piecesBuffer (2, 1300);
    for (int channel = 0; channel < 2; ++channel)
        piecesBuffer.copyFrom (channel, 0, input, channel, 0, 1300);

    for (auto [start, length] : { std::pair { 0, 512 }, { 512, 512 }, { 1024, 276 } })
    {
        // This buffer refers to piecesBuffer's own memory at offset start, so processing it writes
        // straight into piecesBuffer; 512 + 512 + 276 covers all 1300 samples.
        juce::AudioBuffer<float> piece (piecesBuffer.getArrayOfWritePointers(), 2, start, length);
        processInPlace (*pieces, piece);
    }

    for (int channel = 0; channel < 2; ++channel)
        EXPECT_EQ (std::memcmp (wholeBuffer.getReadPointer (channel), piecesBuffer.getReadPointer (channel),
                                sizeof (float) * 1300),
                   0);

    EXPECT_EQ (std::memcmp (wholeBuffer.getReadPointer (2), input.getReadPointer (2), sizeof (float) * 1300), 0)
        << "a channel beyond the prepared ones passes untouched";

    // Each slice is a full pass: the countdown moved three times.
    EXPECT_EQ (whole->modelSwitchCountdown.load(), pieces->modelSwitchCountdown.load());
}
