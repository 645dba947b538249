/*
 * Every block's input is written into a per-channel ring buffer of historyLength samples. listen
 * only stores it. process stores each sample and then reads back the one delaySamples slots
 * earlier. Both calls move the same write position, so a switch into bypass starts from audio
 * heard while processing.
 */
#include "processor/BypassDelay.h"

void BypassDelay::prepare (int numChannels, int maximumDelaySamples)
{
    // The buffer holds one slot more than the maximum delay, so the largest delay reads the oldest
    // slot and not the sample just written: a maximum of 39 gives 40 slots.
    historyLength = juce::jmax (0, maximumDelaySamples) + 1;
    // There is always at least one channel, so pass has a row to write even when prepared with
    // zero channels.
    history.setSize (juce::jmax (1, numChannels), historyLength);
    reset();
}

void BypassDelay::reset()
{
    history.clear();
    writePosition = 0;
}

void BypassDelay::listen (const juce::AudioBuffer<float>& buffer) { pass (buffer, nullptr, 0); }

void BypassDelay::process (juce::AudioBuffer<float>& buffer, int delaySamples)
{
    pass (buffer, &buffer, juce::jlimit (0, getMaximumDelay(), delaySamples));
}

void BypassDelay::pass (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>* output, int delaySamples)
{
    const int numSamples = input.getNumSamples();

    for (int channel = 0; channel < history.getNumChannels(); ++channel)
    {
        float* past = history.getWritePointer (channel);
        const bool present = channel < input.getNumChannels();
        // A channel the block lacks is remembered as silence, so every channel stays in step.
        const float* in = present ? input.getReadPointer (channel) : nullptr;
        float* out = present && output != nullptr ? output->getWritePointer (channel) : nullptr;
        int position = writePosition;

        for (int i = 0; i < numSamples; ++i)
        {
            past[position] = in != nullptr ? in[i] : 0.0f;

            if (out != nullptr)
                out[i] = past[position >= delaySamples ? position - delaySamples : position - delaySamples + historyLength];

            position = position + 1 == historyLength ? 0 : position + 1;
        }
    }

    // Every channel started from the same writePosition, so it moves once per block. The 64-bit
    // sum keeps a huge block from overflowing before the modulo.
    writePosition = (int) (((juce::int64) writePosition + numSamples) % historyLength);
}
