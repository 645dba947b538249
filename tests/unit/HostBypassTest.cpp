// The host's bypass keeps the latency the plug-in reports, so a bypassed track
// stays aligned with every other track.

#include "processor/ParameterIds.h"
#include "support/AllocationCounter.h"
#include "support/ProcessorTestAccess.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace halvane::test;

namespace
{
    // One parameterised run: the sample rate and Ultra setting given before prepare, the channel
    // and block layout fed to the bypass, and the latency the processor must report once prepared.
    struct BypassCase
    {
        double rate;
        bool ultra;
        int channels;
        int blockSize;
        int latency;
    };

    // Lets gtest print a readable label for a failing case; the expected latency is left out of
    // the label.
    std::ostream& operator<< (std::ostream& os, const BypassCase& c)
    {
        return os << c.rate << " Hz, Ultra " << (c.ultra ? "on" : "off") << ", " << c.channels << " ch, blocks of "
                  << c.blockSize;
    }

    // Ultra is set before prepare, so the latency read right after prepare already reflects that
    // setting.
    std::unique_ptr<CorvellAudioProcessor> preparedProcessor (double rate, bool ultra, int channels, int blockSize)
    {
        clearDocumentsFolder();
        auto processor = makeProcessor (channels);
        setParameter (*processor, ParameterIds::ultraButton, ultra ? 1.0f : 0.0f);
        prepare (*processor, rate, blockSize);
        return processor;
    }

    /** Runs `input` (one channel's samples, the same on every channel) through
        the host's bypass in blocks, and returns each channel's output. */
    std::vector<std::vector<float>> bypassed (CorvellAudioProcessor& processor, const std::vector<float>& input, int channels,
                                              int blockSize)
    {
        // One growing vector per channel, filled block by block in the order the blocks come out.
        std::vector<std::vector<float>> output ((size_t) channels);
        juce::MidiBuffer midi;

        // Walks the input in steps of blockSize, and the last block takes whatever is left: 200
        // samples in blocks of 64 give blocks of 64, 64, 64 and 8.
        for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
        {
            const auto length = (int) std::min ((size_t) blockSize, input.size() - start);
            juce::AudioBuffer<float> buffer (channels, length);

            // Channel 0 carries the input as it is and every other channel carries it times -0.5,
            // so a channel that copies channel 0 or loses its own data shows up as a wrong sign or
            // size.
            for (int channel = 0; channel < channels; ++channel)
                for (int i = 0; i < length; ++i)
                    buffer.setSample (channel, i, input[start + (size_t) i] * (channel == 0 ? 1.0f : -0.5f));

            // The bypass works in place, so the buffer read back below is the output for this
            // block.
            processor.processBlockBypassed (buffer, midi);

            for (int channel = 0; channel < channels; ++channel)
                for (int i = 0; i < length; ++i)
                    output[(size_t) channel].push_back (buffer.getSample (channel, i));
        }

        return output;
    }

    class HostBypass : public testing::TestWithParam<BypassCase>
    {
    };

    // The impulse at sample 0 must reappear at exactly the reported latency on every channel, with
    // the gain that channel had on input, and every other sample must be zero; with a latency of
    // 39 and blocks of 16 it comes out at index 7 of the third block.
    TEST_P (HostBypass, AnImpulseComesOutExactlyTheReportedLatencyLater)
    {
        const auto& c = GetParam();
        auto processor = preparedProcessor (c.rate, c.ultra, c.channels, c.blockSize);
        // ASSERT rather than EXPECT, because the sample check below places the impulse at
        // c.latency and would be meaningless if the report differed.
        ASSERT_EQ (processor->getLatencySamples(), c.latency);

        // 200 samples leaves room after a latency of 39 to show that nothing else comes out later.
        std::vector<float> impulse (200, 0.0f);
        impulse[0] = 1.0f;

        const auto output = bypassed (*processor, impulse, c.channels, c.blockSize);

        for (int channel = 0; channel < c.channels; ++channel)
            for (int i = 0; i < (int) impulse.size(); ++i)
                ASSERT_EQ (output[(size_t) channel][(size_t) i], i == c.latency ? (channel == 0 ? 1.0f : -0.5f) : 0.0f)
                    << "channel " << channel << ", sample " << i;
    }

    // The cases cover two rates, mono and stereo, and blocks down to a single sample. Ultra off
    // expects no latency, and the 96 kHz case with Ultra on also expects 0.
    INSTANTIATE_TEST_SUITE_P (RatesAndLayouts, HostBypass,
                              testing::Values (BypassCase { 44100.0, true, 2, 64, 39 }, BypassCase { 48000.0, true, 2, 64, 39 },
                                               BypassCase { 44100.0, true, 1, 64, 39 }, BypassCase { 44100.0, true, 2, 16, 39 },
                                               BypassCase { 44100.0, true, 2, 1, 39 }, BypassCase { 44100.0, false, 2, 64, 0 },
                                               BypassCase { 96000.0, true, 2, 64, 0 }));

    // Switches Ultra on in the middle of the run and checks that the bypass after the processed
    // blocks delays the one continuous input stream by the new latency.
    TEST (HostBypassTransitions, BypassCarriesOnFromTheProcessedBlocksAndFollowsTheLatency)
    {
        auto processor = preparedProcessor (44100.0, false, 2, 32);
        juce::MidiBuffer midi;
        // Counts every sample handed out, whether it was processed or bypassed, so expected values
        // follow the whole stream and not just one block.
        int sampleIndex = 0;

        // A ramp that never repeats: any sample out of place shows.
        auto nextBlock = [&sampleIndex] (int length)
        {
            juce::AudioBuffer<float> buffer (2, length);

            // Sample n is 0.001 * (n + 1) on the left and its negation on the right; the +1 keeps
            // sample 0 away from zero, so silence from an empty delay cannot pass for it.
            for (int i = 0; i < length; ++i, ++sampleIndex)
                for (int channel = 0; channel < 2; ++channel)
                    buffer.setSample (channel, i, 0.001f * (float) (sampleIndex + 1) * (channel == 0 ? 1.0f : -1.0f));

            return buffer;
        };

        // Feeds the next `length` ramp samples to the bypass and requires each output to equal the
        // ramp `delay` samples earlier. After the 128 samples used before the first delayed check,
        // output 0 must be ramp sample 89, which is 0.001 * 90 = 0.090 on the left.
        auto expectBypassDelayedBy = [&] (int delay, int length)
        {
            const int first = sampleIndex;
            auto buffer = nextBlock (length);
            processor->processBlockBypassed (buffer, midi);

            for (int i = 0; i < length; ++i)
                for (int channel = 0; channel < 2; ++channel)
                    ASSERT_EQ (buffer.getSample (channel, i),
                               0.001f * (float) (first + i - delay + 1) * (channel == 0 ? 1.0f : -1.0f))
                        << "delay " << delay << ", sample " << first + i << ", channel " << channel;
        };

        // Ultra off: no latency, the bypass passes the input as it comes.
        expectBypassDelayedBy (0, 32);

        // Ultra on: the next processed block reports 39 samples, and the bypass
        // that follows delays by as much, starting from the processed input.
        setParameter (*processor, ParameterIds::ultraButton, 1.0f);

        // These blocks also advance sampleIndex, so the delayed bypass that follows must first
        // output samples that only the processed blocks took in.
        for (int block = 0; block < 3; ++block)
        {
            auto buffer = nextBlock (32);
            processor->processBlock (buffer, midi);
        }

        ASSERT_EQ (processor->getLatencySamples(), 39);
        expectBypassDelayedBy (39, 32);
        // A 7-sample block between full ones checks that the delay holds across uneven block
        // lengths.
        expectBypassDelayedBy (39, 7);
        expectBypassDelayedBy (39, 32);
    }

    // Eight bypassed blocks with Ultra on must not allocate any memory.
    TEST (HostBypassTransitions, AllocatesNothing)
    {
        auto processor = preparedProcessor (44100.0, true, 2, 64);
        // The buffer and MIDI buffer are made before the count starts, so only allocations made
        // inside processBlockBypassed are counted.
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        buffer.clear();

        ScopedAllocationCount count;

        for (int block = 0; block < 8; ++block)
            processor->processBlockBypassed (buffer, midi);

        EXPECT_EQ (count.allocations(), 0);
    }
}
