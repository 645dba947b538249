/*
 * Puts the processor through stress and checks how it holds up. The allocation counter is first
 * shown to see every kind of allocation made on its own thread. It then counts what processBlock
 * allocates across switch changes, sample rates, block sizes and channel counts. Random automation
 * runs over several parameterised setups, and every output sample and meter level must stay finite
 * and bounded. A burst of NaN and infinity must leave the output finite again within one block.
 * The shared knob table, `toggle` and `fillTestSignal` drive all of these tests the same way a
 * host or the editor would.
 */
#include "support/AllocationCounter.h"
#include "support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using namespace halvane::test;

namespace
{
    // Counts only the notifications that carry latencyChanged, so a test can tell whether any
    // latency change reached a registered host.
    struct HostListener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            latencyChanges += details.latencyChanged ? 1 : 0;
        }

        int latencyChanges = 0;
    };

    // The switches the random automation flips, each with its own small chance per block;
    // powerButton is left out here and handled on its own at a lower chance.
    const char* const switches[] = { "ultraButton", "OVDButton", "ZButton", "AGButton", "PhaseButton" };

    struct Knob
    {
        const char* id;
        float minimum, maximum;
    };

    // Plain-unit ranges that random knob values are drawn from uniformly, as minimum + r *
    // (maximum - minimum) with r in [0, 1).
    const Knob knobs[] = { { "intrimKnob", -12.0f, 12.0f }, { "outtrimKnob", -12.0f, 12.0f }, { "drymixKnob", 0.0f, 100.0f },
                           { "driveKnob", 0.1f, 1.0f },     { "outPKnob", -12.0f, 12.0f },    { "lpKnob", 8000.0f, 20000.0f },
                           { "hpKnob", 20.0f, 110.0f } };

    // Flips a boolean parameter through the normalised value: anything above 0.5 counts as on and
    // is set to 0, otherwise to 1, notifying listeners the way host automation does.
    void toggle (CorvellAudioProcessor& processor, const char* id)
    {
        auto* parameter = processor.getValueTreeState().getParameter (id);
        parameter->setValueNotifyingHost (parameter->getValue() > 0.5f ? 0.0f : 1.0f);
    }

    /** Noise, a sine, a full-scale square or silence, at a random level up to +3.5 dBFS. */
    void fillTestSignal (juce::AudioBuffer<float>& buffer, juce::Random& random, int& phase)
    {
        // 0 gives noise, 1 a sine, 2 a square, and 3 leaves every sample at 0.0f, which is
        // silence.
        const int kind = random.nextInt (4);
        // Up to 1.5, and 20 log10(1.5) is about 3.5 dB; the square ignores this level and is
        // always full scale.
        const float level = random.nextFloat() * 1.5f;
        // Radians per sample for the sine, from 0.001 to about 0.201.
        const float frequency = 0.001f + random.nextFloat() * 0.2f;

        // `phase` advances once per sample, not per channel, and is passed by reference, so the
        // sine and the square carry on across blocks; the square flips every 37 samples.
        for (int i = 0; i < buffer.getNumSamples(); ++i, ++phase)
        {
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            {
                float value = 0.0f;

                // Noise draws a separate random value for each channel; the sine and the square
                // are the same on every channel.
                if (kind == 0)
                    value = (random.nextFloat() * 2.0f - 1.0f) * level;
                else if (kind == 1)
                    value = level * std::sin (frequency * (float) phase);
                else if (kind == 2)
                    value = (phase / 37) % 2 == 0 ? 1.0f : -1.0f;

                buffer.setSample (channel, i, value);
            }
        }
    }
}

namespace
{
    /** Hides a pointer from the optimiser, which may otherwise drop a paired
        allocation and release altogether. */
    template <typename Type>
    Type* keep (Type* pointer)
    {
        // One volatile slot per pointer type; writing the pointer there and reading it back forces
        // it to exist, so the new/delete or malloc/free pair is really made.
        static Type* volatile seen;
        seen = pointer;
        return seen;
    }
}

TEST (ChainRobustness, AllocationCounterSeesEveryKindOfAllocationOnItsOwnThread)
{
    {
        ScopedAllocationCount count;
        // An empty scope must count nothing, or every later count would carry a baseline.
        EXPECT_EQ (count.allocations(), 0);
    }

    {
        ScopedAllocationCount count;
        // A new/delete pair counts as one: only allocations are counted, not releases.
        delete keep (new int (3));
        EXPECT_EQ (count.allocations(), 1);
    }

    {
        ScopedAllocationCount count;
        // malloc, the growing realloc, calloc and HeapBlock's allocation make 4; the two frees add
        // nothing.
        void* memory = keep (std::malloc (100));
        memory = keep (std::realloc (memory, 100000));
        std::free (memory);
        std::free (keep (std::calloc (10, 4)));
        juce::HeapBlock<float> block (1000);
        keep (block.get());
        EXPECT_EQ (count.allocations(), 4);
    }

    {
        ScopedAllocationCount count;
        // Construction allocates, and growing to 128 samples allocates again, so at least 2.
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.setSize (2, 128);
        EXPECT_GE (count.allocations(), 2);
    }

    // Another thread's allocations are not counted: starting a thread costs
    // the same whether or not the thread then allocates.
    auto countAround = [] (int allocationsInThread)
    {
        ScopedAllocationCount count;
        std::thread other (
            [allocationsInThread]
            {
                for (int i = 0; i < allocationsInThread; ++i)
                    delete keep (new int (i));
            });
        other.join();
        return count.allocations();
    };

    // Discarded, so one-time setup cost from the first thread does not fall on either of the two
    // counts compared.
    countAround (0); // the first thread of the process sets up shared state
    const auto quietThread = countAround (0);
    const auto busyThread = countAround (100);
    EXPECT_EQ (quietThread, busyThread);
}

TEST (ChainRobustness, ProcessBlockAllocatesNothingAcrossSwitchesRatesAndBlockSizes)
{
    auto processor = makeProcessor();
    HostListener host;
    processor->addListener (&host);

    // Includes 0 and 1 samples and sizes above the prepared 256 (700 and 1000).
    const int hostBlockSizes[] = { 256, 1, 37, 700, 0, 256, 255, 1000 };
    // `stereo` holds the largest host block, so the views cut from it are allocated before any
    // counting starts.
    juce::AudioBuffer<float> stereo (2, 1000), threeChannels (3, 256);
    juce::Random random (6);
    int phase = 0;
    long long allocations = 0;

    for (double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 384000.0 })
    {
        // Preparation may allocate; only processInPlace is counted below.
        prepare (*processor, rate, 256);

        for (int block = 0; block < 64; ++block)
        {
            // Between blocks, as host automation or the editor would.
            switch (block % 8)
            {
                case 0:
                    toggle (*processor, "ultraButton");
                    break;
                case 1:
                    toggle (*processor, "OVDButton");
                    break;
                case 2:
                    toggle (*processor, "ZButton");
                    toggle (*processor, "PhaseButton");
                    break;
                case 3:
                    toggle (*processor, "powerButton");
                    break;
                case 4:
                    toggle (*processor, "powerButton");
                    toggle (*processor, "AGButton");
                    break;
                case 5:
                    // Set between blocks, as the editor does when it restarts a model switch.
                    processor->modelSwitchCountdown.store (15);
                    break;
                default:
                    for (const auto& knob : knobs)
                        setParameter (*processor, knob.id, knob.minimum + random.nextFloat() * (knob.maximum - knob.minimum));
                    break;
            }

            const int samples = hostBlockSizes[block % 8];
            // Wraps stereo's existing channel pointers at `samples` length, so no new memory is
            // made for the host block.
            juce::AudioBuffer<float> view (stereo.getArrayOfWritePointers(), 2, 0, samples);
            // On blocks 7, 23, 39 and 55 of each rate the host sends three channels of 256 samples
            // instead.
            auto& buffer = block % 16 == 7 ? threeChannels : view;
            fillTestSignal (buffer, random, phase);

            // The count covers processInPlace alone; signal filling and parameter changes sit
            // outside it.
            ScopedAllocationCount count;
            processInPlace (*processor, buffer);
            allocations += count.allocations();
        }
    }

    EXPECT_EQ (allocations, 0);
    // Makes sure the latency-changing switches actually exercised the notify path while nothing
    // was allocated.
    EXPECT_GT (host.latencyChanges, 0) << "the latency changes reached the host's listener";
    processor->removeListener (&host);
}

//==============================================================================
struct AutomationCase
{
    double sampleRate;
    int preparedBlockSize;
    int channels;
    int hostBlocks;
    // When true, slots 1 to 4 on both sides get random weights instead of the models the processor
    // comes with.
    bool ownModels;
};

// gtest uses this to print the parameter in failure messages.
void PrintTo (const AutomationCase& c, std::ostream* out)
{
    *out << c.sampleRate << " Hz, block " << c.preparedBlockSize << ", " << c.channels << " channel(s), " << c.hostBlocks
         << " blocks";
}

class ChainUnderAutomation : public ::testing::TestWithParam<AutomationCase>
{
};

TEST_P (ChainUnderAutomation, StaysFiniteAndBoundedUnderRandomAutomation)
{
    const auto c = GetParam();
    auto processor = makeProcessor (c.channels);
    ProcessorTestAccess access (*processor);

    // Left slots get seeds 1 to 4 and right slots 11 to 14 at amplitude 0.5, so the two sides and
    // the four slots all differ.
    if (c.ownModels)
        for (int slot = 1; slot <= 4; ++slot)
        {
            fillWithRandomWeights (access.leftSlot (slot), slot, 0.5f);
            fillWithRandomWeights (access.rightSlot (slot), 10 + slot, 0.5f);
        }

    prepare (*processor, c.sampleRate, c.preparedBlockSize);

    // Host blocks of one sample, odd sizes, the prepared size and up to 2.5 times it.
    const int n = c.preparedBlockSize;
    // For n = 64 this gives 1, 7, 127, 63, 64, 65, 131 and 33, so 127 and 131 exceed the prepared
    // size.
    const int blockSizes[] = { 1, 7, 127, n - 1, n, n + 1, 2 * n + 3, n / 2 + 1 };
    // Big enough for the largest entry: for n = 64 it holds 164 samples against 131 and 127, and
    // for n = 2048 it holds 5124 against 4099.
    juce::AudioBuffer<float> buffer (c.channels, (5 * n) / 2 + 4);
    juce::Random random (1234);
    int phase = 0;
    float peak = 0.0f;
    bool finite = true;
    // Stops at the first block that produces a non-finite value; the peak then covers only blocks
    // up to that one.
    for (int hostBlock = 0; hostBlock < c.hostBlocks && finite; ++hostBlock)
    {
        for (const auto& knob : knobs)
            if (random.nextFloat() < 0.3f)
                setParameter (*processor, knob.id, knob.minimum + random.nextFloat() * (knob.maximum - knob.minimum));

        for (const char* id : switches)
            if (random.nextFloat() < 0.02f)
                toggle (*processor, id);

        if (random.nextFloat() < 0.005f)
            toggle (*processor, "powerButton");

        if (random.nextFloat() < 0.005f)
            processor->modelSwitchCountdown.store (15);

        // Half the blocks use the prepared size, and the rest draw uniformly from the table.
        const int samples = random.nextFloat() < 0.5f ? n : blockSizes[random.nextInt ((int) std::size (blockSizes))];
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), c.channels, 0, samples);
        fillTestSignal (block, random, phase);
        processInPlace (*processor, block);

        for (int channel = 0; channel < c.channels; ++channel)
            for (int i = 0; i < samples; ++i)
            {
                const float value = block.getSample (channel, i);
                finite = finite && std::isfinite (value);
                peak = std::max (peak, std::abs (value));
            }

        // The meter levels are checked as well, because they are derived from the processed audio.
        finite = finite && std::isfinite (processor->leftMeterLevel.load()) && std::isfinite (processor->rightMeterLevel.load());
    }

    // Prints the peak so the test log shows how much headroom each setup left.
    std::printf ("[ measured ] %g Hz, %d channel(s), %d blocks: output peak %.2f\n", c.sampleRate, c.channels, c.hostBlocks,
                 peak);

    EXPECT_TRUE (finite);

    // Inputs reach +3.5 dBFS and the trims +12 dB; the outputs stay near
    // 10 (+20 dBFS). An unstable filter or gain would run far past +40 dBFS.
    EXPECT_LT (peak, 100.0f);
}

// Each run is as long as the events it has to cover: at these chances per
// block, 1,500 blocks toggle every switch about 30 times and power, and the
// model switch restarted by the editor, about 7 times each, under every
// kind of block size.
INSTANTIATE_TEST_SUITE_P (
    RatesAndBlockSizes, ChainUnderAutomation,
    ::testing::Values (AutomationCase { 44100.0, 512, 2, 1500, false }, AutomationCase { 48000.0, 64, 2, 1500, true },
                       AutomationCase { 22050.0, 256, 2, 1500, true }, AutomationCase { 32000.0, 333, 1, 1500, false },
                       AutomationCase { 96000.0, 480, 2, 1500, true }, AutomationCase { 384000.0, 2048, 2, 1500, false }),
    [] (const ::testing::TestParamInfo<AutomationCase>& info)
    {
        // For example, 44100 Hz with block 512, stereo and shipped models gives
        // "44100Hz_block512_stereo_shippedModels".
        const auto& c = info.param;
        return std::to_string ((int) c.sampleRate) + "Hz_block" + std::to_string (c.preparedBlockSize)
               + (c.channels == 1 ? "_mono" : "_stereo") + (c.ownModels ? "_ownModels" : "_shippedModels");
    });

//==============================================================================
TEST (ChainRobustness, BurstOfNanAndInfinityLeavesTheOutputFiniteShortlyAfter)
{
    const struct
    {
        double rate;
        bool ultra;
    } cases[] = { { 44100.0, true }, { 44100.0, false }, { 96000.0, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + (c.ultra ? " ultra" : ""));
        auto processor = makeProcessor();
        ProcessorTestAccess access (*processor);

        // Random weights in every slot, so the burst passes through user-loaded models as well.
        for (int slot = 1; slot <= 4; ++slot)
        {
            fillWithRandomWeights (access.leftSlot (slot), slot);
            fillWithRandomWeights (access.rightSlot (slot), 10 + slot);
        }

        setParameter (*processor, "ultraButton", c.ultra ? 1.0f : 0.0f);
        // A mix of 50 keeps the dry path in the output, so the dry delay line also receives the
        // burst.
        setParameter (*processor, "drymixKnob", 50.0f);
        prepare (*processor, c.rate, 256);

        juce::AudioBuffer<float> buffer (2, 256);
        juce::Random random (77);
        int phase = 0;
        constexpr int burstBlock = 20;
        int lastNonFiniteBlock = -1;

        for (int block = 0; block < 60; ++block)
        {
            fillTestSignal (buffer, random, phase);

            // In block 20 only, samples 100 to 199 of both channels cycle through NaN, +infinity
            // and -infinity by i % 3.
            if (block == burstBlock)
                for (int i = 100; i < 200; ++i)
                    for (int channel = 0; channel < 2; ++channel)
                        buffer.setSample (channel, i,
                                          i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                                     : (i % 3 == 1 ? std::numeric_limits<float>::infinity()
                                                                   : -std::numeric_limits<float>::infinity()));

            processInPlace (*processor, buffer);

            // Records the last block that still held any non-finite sample; the checks below need
            // it to be block 20 or 21.
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < 256; ++i)
                    if (! std::isfinite (buffer.getSample (channel, i)))
                        lastNonFiniteBlock = block;

            // The meter must stay finite on every block, including the one that contains the
            // burst.
            EXPECT_TRUE (std::isfinite (processor->leftMeterLevel.load()));
        }

        // The burst's own block, and the dry path's delay line (at most 40
        // samples of it) in the block after.
        EXPECT_GE (lastNonFiniteBlock, burstBlock);
        EXPECT_LE (lastNonFiniteBlock, burstBlock + 1);
    }
}
