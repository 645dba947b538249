/*
 * Checks what preparing the processor does. It tests the warm-up on silent blocks, the mode-change
 * countdown left afterwards, the reported latency, the chosen model slots, the dry delay length,
 * and pass-through while unprepared or after a non-positive block size. RecordingProcessor logs
 * each processBlock call before passing it on, so the warm-up blocks can be counted and inspected.
 * The same processor is often prepared several times in one test, so each case also shows how one
 * preparation follows another.
 */
#include "support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

using namespace halvane::test;

namespace
{
    /** Records every processBlock call, so the warm-up can be observed. */
    class RecordingProcessor : public CorvellAudioProcessor
    {
    public:
        // One logged block: its channel count, its sample count, and whether all of its samples
        // were exactly zero.
        struct Call
        {
            int channels, samples;
            bool silent;
        };

        using CorvellAudioProcessor::processBlock;

        // The call is logged before it is forwarded, so silent describes the buffer as the warm-up
        // handed it in, not as processing left it.
        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
        {
            const bool silent = buffer.getMagnitude (0, buffer.getNumSamples()) == 0.0f;
            calls.push_back ({ buffer.getNumChannels(), buffer.getNumSamples(), silent });
            CorvellAudioProcessor::processBlock (buffer, midi);
        }

        std::vector<Call> calls;
    };

    // A given seed always yields the same contents, so two buffers built with it can be compared
    // sample by sample.
    juce::AudioBuffer<float> noiseBuffer (int channels, int samples, int seed)
    {
        juce::Random random (seed);
        juce::AudioBuffer<float> buffer (channels, samples);

        for (int channel = 0; channel < channels; ++channel)
            for (int i = 0; i < samples; ++i)
                buffer.setSample (channel, i, random.nextFloat() - 0.5f);

        return buffer;
    }

}

TEST (Preparation, WarmUpRunsTheChainOnSilenceForAtLeast5000Samples)
{
    RecordingProcessor processor;

    // The expected counts are ceil(5000 / blockSize). For example, 512 gives 9.77, rounded up to
    // 10, and 64 gives 78.1, so 79. A block of 4999 needs 2 blocks, while 5000 needs only 1.
    const struct
    {
        int blockSize, expectedBlocks;
    } cases[] = { { 512, 10 }, { 64, 79 }, { 4096, 2 }, { 5000, 1 }, { 8192, 1 }, { 4999, 2 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.blockSize);
        // The same processor is prepared for every case, so the log is cleared each time to count
        // only that preparation's warm-up.
        processor.calls.clear();
        prepare (processor, 44100.0, c.blockSize);

        ASSERT_EQ ((int) processor.calls.size(), c.expectedBlocks);

        for (const auto& call : processor.calls)
        {
            EXPECT_EQ (call.channels, 2);
            EXPECT_EQ (call.samples, c.blockSize);
            EXPECT_TRUE (call.silent);
        }
    }
}

TEST (Preparation, MonoInstanceWarmsUpOnOneChannel)
{
    RecordingProcessor processor;
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    // The layout must be accepted, or the warm-up would still run in stereo.
    ASSERT_TRUE (processor.setBusesLayout (mono));

    prepare (processor, 48000.0, 1000);

    // 1000-sample blocks need exactly 5 of them to reach 5000 samples.
    ASSERT_EQ (processor.calls.size(), 5u);
    EXPECT_EQ (processor.calls.front().channels, 1);
}

TEST (Preparation, FirstPreparationHandlesThePendingModeChangeInItsWarmUp)
{
    // The first warm-up block restarts the countdown at 15; the warm-up then
    // counts it down once per block.
    for (auto [blockSize, expectedCountdown] : { std::pair { 512, 5 }, { 1024, 10 } })
    {
        auto processor = makeProcessor();
        // At 512 the warm-up runs 10 blocks, so 15 − 10 = 5. At 1024 it runs 5 blocks, so 15 − 5 =
        // 10.
        prepare (*processor, 44100.0, blockSize);
        EXPECT_EQ (processor->modelSwitchCountdown.load(), expectedCountdown) << blockSize;
        EXPECT_FALSE (ProcessorTestAccess (*processor).modeChangePending());
    }
}

TEST (Preparation, LaterPreparationsFadeInOverThreeBlocks)
{
    auto processor = makeProcessor();
    prepare (*processor, 44100.0, 512);

    // Nothing pending: the countdown of 3 is used up by a warm-up of 3 blocks or more.
    const struct
    {
        int blockSize, expectedCountdown;
    } cases[] = { { 512, 0 }, { 2048, 0 }, { 4096, 1 }, { 8192, 2 } };

    for (const auto& c : cases)
    {
        // Each case counts down from 3. 512 gives 10 blocks and 2048 gives 3, both reaching 0.
        // 4096 gives 2 blocks and leaves 1, and 8192 gives 1 block and leaves 2.
        prepare (*processor, 44100.0, c.blockSize);
        EXPECT_EQ (processor->modelSwitchCountdown.load(), c.expectedCountdown) << c.blockSize;
    }

    // With power off the warm-up leaves it alone, so power-on fades in.
    setParameter (*processor, "powerButton", 0.0f);
    prepare (*processor, 44100.0, 512);
    EXPECT_EQ (processor->modelSwitchCountdown.load(), 3);
}

TEST (Preparation, ReportsLatencyByRateAndUltra)
{
    auto processor = makeProcessor();

    const struct
    {
        double rate;
        bool ultra;
        int latency;
    } cases[] = {
        { 44100.0, true, 39 }, { 44100.0, false, 0 }, { 48000.0, true, 39 }, { 22050.0, true, 39 },
        { 88199.0, true, 39 }, { 88200.0, true, 0 },  { 96000.0, true, 0 },  { 384000.0, true, 0 },
        { 44100.0, true, 39 }, { 96000.0, true, 0 }, // 39 -> 0 when the rate rises
    };

    for (const auto& c : cases)
    {
        setParameter (*processor, "ultraButton", c.ultra ? 1.0f : 0.0f);
        // The pair 88199 and 88200 pins the threshold: 39 samples below it with ultra on, 0 at or
        // above it or with ultra off. The last two rows show that a new preparation updates the
        // latency when the rate rises again.
        prepare (*processor, c.rate, 512);
        EXPECT_EQ (processor->getLatencySamples(), c.latency) << c.rate << " ultra " << c.ultra;
    }
}

TEST (Preparation, ChoosesTheModelPairFromTheSwitchesAtOnce)
{
    auto processor = makeProcessor();
    ProcessorTestAccess access (*processor);
    prepare (*processor, 48000.0, 256);

    const struct
    {
        bool overdrive, impedance;
        int slot;
    } cases[] = {
        { true, false, 3 },
        { false, true, 2 },
        { true, true, 4 },
        { false, false, 1 },
    };

    // The cases map the switches to slots as follows: neither gives 1, Z only gives 2, OVD only
    // gives 3, both give 4. Each case changes the switches from the one before, and after
    // preparing, the active and pending pointers must agree, so no switch is left waiting.
    for (const auto& c : cases)
    {
        setParameter (*processor, "OVDButton", c.overdrive ? 1.0f : 0.0f);
        setParameter (*processor, "ZButton", c.impedance ? 1.0f : 0.0f);
        prepare (*processor, 48000.0, 256);

        EXPECT_EQ (access.activeLeftModel(), &access.leftSlot (c.slot));
        EXPECT_EQ (access.activeRightModel(), &access.rightSlot (c.slot));
        EXPECT_EQ (access.pendingLeftModel(), &access.leftSlot (c.slot));
        EXPECT_EQ (access.pendingRightModel(), &access.rightSlot (c.slot));
        EXPECT_FALSE (access.activeModelConditioned());
    }

    // A model with a control input makes the pair conditioned.
    access.leftSlot (1).inputSize = 2;
    prepare (*processor, 48000.0, 256);
    EXPECT_TRUE (access.activeModelConditioned());
}

TEST (Preparation, SizesTheDryDelayToATenthOfASecond)
{
    auto processor = makeProcessor();
    ProcessorTestAccess access (*processor);

    for (auto [rate, expected] : { std::pair { 44100.0, 4410 }, { 48000.0, 4800 }, { 22050.0, 2205 } })
    {
        // A tenth of a second at each rate: 44100 gives 4410, 48000 gives 4800 and 22050 gives
        // 2205.
        prepare (*processor, rate, 128);
        EXPECT_EQ (access.dryDelay().getMaximumDelayInSamples(), expected);
    }
}

TEST (Preparation, UnpreparedProcessorLeavesBuffersAndMetersAlone)
{
    auto processor = makeProcessor();

    // Before any preparation.
    auto before = noiseBuffer (2, 256, 1);
    auto buffer = before;
    processInPlace (*processor, buffer);
    EXPECT_TRUE (identical (buffer, before));

    // After release: the meters keep the level of the last processed block.
    prepare (*processor, 44100.0, 256);
    // The mix setting and the 20 noise blocks push the meters above zero, so the release check can
    // tell held values from a reset.
    setParameter (*processor, "drymixKnob", 0.0f);

    for (int block = 0; block < 20; ++block)
    {
        auto loud = noiseBuffer (2, 256, 10 + block);
        processInPlace (*processor, loud);
    }

    const float left = processor->leftMeterLevel.load();
    const float right = processor->rightMeterLevel.load();
    ASSERT_GT (left, 0.0f);

    // After release, processing must pass audio through and leave both meter values exactly where
    // they were.
    processor->releaseResources();
    EXPECT_FALSE (ProcessorTestAccess (*processor).isPrepared());

    buffer = before;
    processInPlace (*processor, buffer);
    EXPECT_TRUE (identical (buffer, before));
    EXPECT_EQ (processor->leftMeterLevel.load(), left);
    EXPECT_EQ (processor->rightMeterLevel.load(), right);

    // A new preparation makes the chain run again.
    prepare (*processor, 44100.0, 256);
    buffer = before;
    processInPlace (*processor, buffer);
    EXPECT_FALSE (identical (buffer, before));
}

TEST (Preparation, NonPositiveBlockSizePreparesNothingAndPassesAudioThrough)
{
    RecordingProcessor processor;
    // The processor is first prepared properly, so each bad size also has to undo that earlier
    // preparation.
    prepare (processor, 44100.0, 512);

    // Covers zero, a small negative value and the most negative int.
    for (int blockSize : { 0, -1, std::numeric_limits<int>::min() })
    {
        processor.calls.clear();
        prepare (processor, 44100.0, blockSize);

        EXPECT_TRUE (processor.calls.empty()) << "no warm-up for " << blockSize;
        EXPECT_FALSE (ProcessorTestAccess (processor).isPrepared());

        const auto before = noiseBuffer (2, 300, 3);
        auto buffer = before;
        processInPlace (processor, buffer);
        EXPECT_TRUE (identical (buffer, before));
    }
}
