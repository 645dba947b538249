#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Delays the host's bypassed audio by the latency the processor reports, so a
    bypassed track stays aligned with every other track. It hears the input of
    every block, processed or bypassed, so a switch into bypass carries on
    from the audio that came just before it. Sized by prepare; nothing is
    allocated while audio runs. */
class BypassDelay
{
public:
    void prepare (int numChannels, int maximumDelaySamples);
    void reset();

    /** Remembers the block's input without changing it (for processed blocks). */
    void listen (const juce::AudioBuffer<float>& buffer);

    /** Replaces the block by its input of `delaySamples` samples earlier (held
        to the prepared maximum). Channels beyond the prepared ones are left as
        they are. */
    void process (juce::AudioBuffer<float>& buffer, int delaySamples);

    int getMaximumDelay() const { return historyLength - 1; }

private:
    void pass (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>* output, int delaySamples);

    juce::AudioBuffer<float> history;
    int historyLength = 1;
    int writePosition = 0;
};
