// CorvellAudioProcessor: the two published meter levels, 7 times the smoothed block RMS of each side.

#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
    constexpr float meterScale = 7.0f;

    float smoothedLevel (float envelope, float blockLevel)
    {
        // A block of NaN or infinity is no measurement; without this one such
        // block would leave the meter at NaN for the rest of the session.
        if (! std::isfinite (blockLevel))
            return envelope;

        // The meter rises more slowly than it falls.
        if (blockLevel > envelope)
            return envelope * 0.95f + blockLevel * 0.05f;

        return envelope * 0.93f + blockLevel * 0.07f;
    }
}

void CorvellAudioProcessor::updateMeterLevels (const juce::AudioBuffer<float>& buffer)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    const float leftLevel = numChannels > 0 ? buffer.getRMSLevel (0, 0, numSamples) : 0.0f;
    const float rightLevel = numChannels > 1 ? buffer.getRMSLevel (1, 0, numSamples) : leftLevel;

    meterEnvelopeLeft = smoothedLevel (meterEnvelopeLeft, leftLevel);
    meterEnvelopeRight = smoothedLevel (meterEnvelopeRight, rightLevel);

    leftMeterLevel.exchange (meterScale * meterEnvelopeLeft);
    rightMeterLevel.exchange (meterScale * meterEnvelopeRight);
}

void CorvellAudioProcessor::clearMeterLevels()
{
    leftMeterLevel.exchange (0.0f);
    rightMeterLevel.exchange (0.0f);
}
