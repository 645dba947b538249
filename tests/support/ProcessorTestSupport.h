#pragma once

// The processor as a host drives it: made, prepared, automated, run and saved
// through its public interface only.

#include "processor/PluginProcessor.h"
#include "support/TestEnvironment.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace halvane::test
{
    /** The documents folder the processor uses inside the test's temporary HOME. */
    inline juce::File documentsFolder() { return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory); }

    inline juce::File presetFolder() { return documentsFolder().getChildFile ("Ardwyn/Presets/Halvane"); }

    /** Removes what earlier tests in this process left in the documents folder. */
    inline void clearDocumentsFolder() { documentsFolder().deleteRecursively(); }

    /** A processor as a host makes one: on the heap, with mono or stereo buses. */
    inline std::unique_ptr<CorvellAudioProcessor> makeProcessor (int channels = 2)
    {
        auto processor = std::make_unique<CorvellAudioProcessor>();

        if (channels == 1)
        {
            juce::AudioProcessor::BusesLayout mono;
            mono.inputBuses.add (juce::AudioChannelSet::mono());
            mono.outputBuses.add (juce::AudioChannelSet::mono());
            processor->setBusesLayout (mono);
        }

        return processor;
    }

    /** Prepares the way a host does: rate and block size first, then prepareToPlay. */
    inline void prepare (CorvellAudioProcessor& processor, double sampleRate, int maximumBlockSize)
    {
        processor.setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
        processor.prepareToPlay (sampleRate, maximumBlockSize);
    }

    inline juce::RangedAudioParameter& parameter (CorvellAudioProcessor& processor, const char* id)
    {
        auto* found = processor.getValueTreeState().getParameter (id);
        jassert (found != nullptr);
        return *found;
    }

    /** The parameter's value in its own range (dB, Hz, 0 or 1). */
    inline float parameterValue (CorvellAudioProcessor& processor, const char* id)
    {
        return processor.getValueTreeState().getRawParameterValue (id)->load();
    }

    /** Sets a parameter to a plain value, as host automation does. */
    inline void setParameter (CorvellAudioProcessor& processor, const char* id, float plainValue)
    {
        auto& p = parameter (processor, id);
        p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
    }

    inline juce::MemoryBlock stateOf (CorvellAudioProcessor& processor)
    {
        juce::MemoryBlock bytes;
        processor.getStateInformation (bytes);
        return bytes;
    }

    inline juce::ValueTree treeOf (const juce::MemoryBlock& bytes)
    {
        return juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
    }

    inline juce::MemoryBlock bytesOf (const juce::ValueTree& tree)
    {
        juce::MemoryBlock bytes;
        juce::MemoryOutputStream stream (bytes, false);
        tree.writeToStream (stream);
        stream.flush();
        return bytes;
    }

    /** True when a value read from state is, or holds in an array, a number
        that is not finite. */
    inline bool holdsNonFiniteNumber (const juce::var& value)
    {
        if (value.isDouble())
            return ! std::isfinite ((double) value);

        if (auto* array = value.getArray())
            for (const auto& element : *array)
                if (holdsNonFiniteNumber (element))
                    return true;

        return false;
    }

    inline void restore (CorvellAudioProcessor& processor, const juce::MemoryBlock& bytes)
    {
        processor.setStateInformation (bytes.getData(), static_cast<int> (bytes.getSize()));
    }

    inline void processInPlace (CorvellAudioProcessor& processor, juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    /** True when both buffers hold the same samples, bit for bit. */
    inline bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return false;

        for (int channel = 0; channel < a.getNumChannels(); ++channel)
            if (std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel), sizeof (float) * (size_t) a.getNumSamples())
                != 0)
                return false;

        return true;
    }
}
