#include "support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

using namespace halvane::test;

namespace
{
    constexpr int blockSize = 256;

    /** A prepared processor with nonlinear models of its own in slots 1 to 4,
        run until the fade-in after preparation is over. */
    struct SwitchingFixture
    {
        explicit SwitchingFixture (double sampleRate, float drymix = 100.0f)
        {
            for (int slot = 1; slot <= 4; ++slot)
            {
                fillWithRandomWeights (access.leftSlot (slot), 100 + slot);
                fillWithRandomWeights (access.rightSlot (slot), 200 + slot);
            }

            setParameter (*processor, "drymixKnob", drymix);
            prepare (*processor, sampleRate, blockSize);

            while (processor->modelSwitchCountdown.load() > 0)
                processNextBlock();

            for (int block = 0; block < 4; ++block)
                processNextBlock();
        }

        /** One block of noise; returns its output's peak. */
        float processNextBlock()
        {
            buffer.setSize (2, blockSize, false, false, true);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (channel, i, (random.nextFloat() * 2.0f - 1.0f) * 0.3f);

            lastInput = buffer;
            processInPlace (*processor, buffer);
            return buffer.getMagnitude (0, blockSize);
        }

        int activeSlot() const { return access.leftSlotIndexOf (access.activeLeftModel()); }

        std::unique_ptr<CorvellAudioProcessor> processor = makeProcessor();
        ProcessorTestAccess access { *processor };
        juce::Random random { 17 };
        juce::AudioBuffer<float> buffer, lastInput;
    };
}

TEST (ModelSwitching, CrossfadeStepTreatsEachBlockByTheCountdown)
{
    auto processor = makeProcessor();
    ProcessorTestAccess access (*processor);
    prepare (*processor, 48000.0, 64);

    constexpr int n = 64;
    processor->modelSwitchCountdown.store (16);

    for (int countdown = 16; countdown >= 0; --countdown)
    {
        SCOPED_TRACE (countdown);
        juce::AudioBuffer<float> ones (2, n);

        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (ones.getWritePointer (channel), 1.0f, n);

        access.applyCrossfadeStep (ones);
        EXPECT_EQ (processor->modelSwitchCountdown.load(), juce::jmax (0, countdown - 1));

        float first = 1.0f, last = 1.0f;

        if (countdown >= 9 && countdown <= 12)
        {
            first = (float) (countdown - 8) * 0.25f;
            last = (float) (countdown - 9) * 0.25f;
        }
        else if (countdown >= 5 && countdown <= 8)
        {
            first = last = 0.0f;
        }
        else if (countdown >= 1 && countdown <= 4)
        {
            first = (float) (4 - countdown) * 0.25f;
            last = (float) (5 - countdown) * 0.25f;
        }

        // A linear ramp whose last sample is one step short of its end gain,
        // the same on both channels.
        const float step = (last - first) / (float) n;

        for (int channel = 0; channel < 2; ++channel)
        {
            EXPECT_FLOAT_EQ (ones.getSample (channel, 0), first);
            EXPECT_NEAR (ones.getSample (channel, n - 1), last - step, 1.0e-6f);
            EXPECT_NEAR (ones.getSample (channel, n / 2), first + step * (float) (n / 2), 1.0e-6f);
        }
    }
}

TEST (ModelSwitching, OverdriveChangeRunsTheFifteenBlockSequence)
{
    SwitchingFixture f (48000.0);
    ASSERT_EQ (f.activeSlot(), 1);

    setParameter (*f.processor, "OVDButton", 1.0f);

    std::vector<float> peaks;
    std::vector<int> activeAfter, countdownAfter;

    for (int block = 1; block <= 16; ++block)
    {
        peaks.push_back (f.processNextBlock());
        activeAfter.push_back (f.activeSlot());
        countdownAfter.push_back (f.processor->modelSwitchCountdown.load());

        if (block == 1)
        {
            EXPECT_EQ (f.access.pendingLeftModel(), &f.access.leftSlot (3));
            EXPECT_EQ (f.access.pendingRightModel(), &f.access.rightSlot (3));
            EXPECT_NEAR (f.access.outputGainTarget(), std::pow (10.0f, -22.4951f / 20.0f), 1.0e-6f)
                << "the compensation follows the switch at once";
        }
    }

    for (int block = 1; block <= 16; ++block)
    {
        SCOPED_TRACE (block);
        const auto index = (size_t) block - 1;

        EXPECT_EQ (countdownAfter[index], juce::jmax (0, 15 - block));
        EXPECT_EQ (activeAfter[index], block < 8 ? 1 : 3) << "the swap ends block 8";

        if (block >= 8 && block <= 11)
        {
            EXPECT_EQ (peaks[index], 0.0f) << "muted";
        }
        else
        {
            EXPECT_GT (peaks[index], 0.0f);
        }
    }

    EXPECT_EQ (f.processor->getLatencySamples(), 0);
}

TEST (ModelSwitching, DryPathIsNeverFaded)
{
    // With the mix fully dry, the whole sequence leaves the delayed input untouched.
    SwitchingFixture f (44100.0, 0.0f);
    ASSERT_EQ (f.access.dryDelaySamples(), 4);

    std::vector<float> previousInput (f.lastInput.getReadPointer (0) + blockSize - 4, f.lastInput.getReadPointer (0) + blockSize);
    setParameter (*f.processor, "ZButton", 1.0f);
    bool delayedInput = true;

    for (int block = 0; block < 16; ++block)
    {
        f.processNextBlock();

        for (int i = 0; i < blockSize; ++i)
        {
            const float expected = i < 4 ? previousInput[(size_t) i] : f.lastInput.getSample (0, i - 4);
            delayedInput = delayedInput && f.buffer.getSample (0, i) == expected;
        }

        previousInput.assign (f.lastInput.getReadPointer (0) + blockSize - 4, f.lastInput.getReadPointer (0) + blockSize);
    }

    EXPECT_TRUE (delayedInput);
    EXPECT_EQ (f.activeSlot(), 2);
}

TEST (ModelSwitching, UltraChangeRunsTheSequenceOnTheSamePairAndReportsLatency)
{
    for (auto [rate, latency, dryDelay] : { std::tuple { 44100.0, 39, 39 }, { 96000.0, 0, 0 } })
    {
        SCOPED_TRACE (rate);
        SwitchingFixture f (rate);
        ASSERT_EQ (f.processor->getLatencySamples(), 0);

        setParameter (*f.processor, "ultraButton", 1.0f);
        f.processNextBlock();

        EXPECT_EQ (f.processor->getLatencySamples(), latency);
        EXPECT_EQ (f.access.dryDelaySamples(), dryDelay);
        EXPECT_EQ (f.processor->modelSwitchCountdown.load(), 14);

        for (int block = 2; block <= 15; ++block)
        {
            const float peak = f.processNextBlock();

            if (block >= 8 && block <= 11)
            {
                EXPECT_EQ (peak, 0.0f) << block;
            }
        }

        EXPECT_EQ (f.activeSlot(), 1);
        EXPECT_EQ (f.processor->modelSwitchCountdown.load(), 0);
    }
}

TEST (ModelSwitching, ChangeDuringTheSequenceRestartsIt)
{
    SwitchingFixture f (48000.0);
    setParameter (*f.processor, "OVDButton", 1.0f);

    // Blocks at counter 15 to 11: the counter stands at 10 for the next block.
    for (int block = 0; block < 5; ++block)
        f.processNextBlock();

    ASSERT_EQ (f.processor->modelSwitchCountdown.load(), 10);

    setParameter (*f.processor, "ZButton", 1.0f);

    // Three blocks unfaded again, although the last one ended at 0.25.
    for (int expected : { 14, 13, 12 })
    {
        EXPECT_GT (f.processNextBlock(), 0.0f);
        EXPECT_EQ (f.processor->modelSwitchCountdown.load(), expected);
    }

    EXPECT_EQ (f.access.pendingLeftModel(), &f.access.leftSlot (4));

    for (int block = 4; block <= 15; ++block)
        f.processNextBlock();

    EXPECT_EQ (f.activeSlot(), 4);
}

TEST (ModelSwitching, EditorRestartStartsTheSequenceOver)
{
    SwitchingFixture f (44100.0);
    const int latency = f.processor->getLatencySamples();

    // The editor stores 15 from the message thread, here while the chain is idle ...
    f.processor->modelSwitchCountdown.store (15);
    EXPECT_GT (f.processNextBlock(), 0.0f);
    EXPECT_EQ (f.processor->modelSwitchCountdown.load(), 14);

    // ... and here in the middle of a muted stretch.
    for (int block = 0; block < 7; ++block)
        f.processNextBlock();

    ASSERT_EQ (f.processor->modelSwitchCountdown.load(), 7);
    f.processor->modelSwitchCountdown.store (15);

    for (int block = 1; block <= 15; ++block)
    {
        const float peak = f.processNextBlock();
        EXPECT_EQ (peak == 0.0f, block >= 8 && block <= 11) << block;
    }

    EXPECT_EQ (f.processor->modelSwitchCountdown.load(), 0);
    EXPECT_EQ (f.activeSlot(), 1);
    EXPECT_EQ (f.processor->getLatencySamples(), latency);
    EXPECT_FALSE (f.access.modeChangePending());
}

// The editor's Ultra switch stores 15 from the message thread whenever it
// likes, also while the audio thread is inside the crossfade step, between
// reading the counter and counting it down. Such a restart must survive: the
// counter then stands at 14 (restart before the count-down) or 15 (after it),
// never at the count the step began from less one.
TEST (ModelSwitching, EditorRestartDuringACrossfadeStepIsNotLost)
{
    using Clock = std::chrono::steady_clock;

    auto processor = makeProcessor();
    ProcessorTestAccess access (*processor);
    prepare (*processor, 48000.0, 64);

    // A long block keeps the step in its fade-out ramp for most of its time,
    // so restarts spread over the step's duration mostly land inside it.
    juce::AudioBuffer<float> buffer (2, 1 << 18);
    buffer.clear();

    auto stepDuration = Clock::duration::max();

    for (int run = 0; run < 3; ++run)
    {
        processor->modelSwitchCountdown.store (10);
        const auto start = Clock::now();
        access.applyCrossfadeStep (buffer);
        stepDuration = std::min (stepDuration, Clock::now() - start);
    }

    constexpr int trials = 40;

    for (int trial = 0; trial < trials; ++trial)
    {
        processor->modelSwitchCountdown.store (10);
        std::atomic<bool> stepStarted { false };

        std::thread audioThread (
            [&]
            {
                stepStarted.store (true);
                access.applyCrossfadeStep (buffer);
            });

        while (! stepStarted.load())
            std::this_thread::yield();

        const auto restartAt = Clock::now() + stepDuration * (trial % 20) / 20;

        while (Clock::now() < restartAt)
            std::this_thread::yield();

        processor->modelSwitchCountdown.store (15);
        audioThread.join();

        const int countdown = processor->modelSwitchCountdown.load();
        EXPECT_TRUE (countdown == 14 || countdown == 15) << "trial " << trial << ": " << countdown;
    }
}

TEST (ModelSwitching, OnlyChangesSeenBetweenBlocksCount)
{
    SwitchingFixture f (44100.0);

    // On and off again between two blocks: not seen.
    setParameter (*f.processor, "OVDButton", 1.0f);
    setParameter (*f.processor, "OVDButton", 0.0f);
    f.processNextBlock();
    EXPECT_EQ (f.processor->modelSwitchCountdown.load(), 0);

    // A NaN in a switch's value counts as off, as JUCE's boolean parameter reads it.
    f.processor->getValueTreeState().getRawParameterValue ("OVDButton")->store (std::numeric_limits<float>::quiet_NaN());
    f.processNextBlock();
    EXPECT_EQ (f.processor->modelSwitchCountdown.load(), 0);
    EXPECT_EQ (f.access.pendingLeftModel(), &f.access.leftSlot (1));
}
