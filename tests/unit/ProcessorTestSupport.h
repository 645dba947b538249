/*
 * Helpers for processor tests: they make a fresh processor, look parameters up by ID, read and set
 * them in plain units, and carry saved state between a processor, raw bytes and a value tree.
 * stateOf feeds restore directly, or passes through treeOf and bytesOf when a test edits the tree
 * first.
 */
#pragma once

#include "processor/PluginProcessor.h"
#include "support/TestEnvironment.h"

#include <memory>

namespace halvane::test
{
    /** The documents folder the processor uses inside the test's temporary HOME. */
    inline juce::File documentsFolder()
    {
        return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    }

    inline juce::File presetFolder()
    {
        return documentsFolder().getChildFile ("Ardwyn/Presets/Halvane");
    }

    /** Removes what earlier tests in this process left in the documents folder. */
    inline void clearDocumentsFolder()
    {
        /* Deletes the folder and everything in it, including the preset folder beneath it. */
        documentsFolder().deleteRecursively();
    }

    inline std::unique_ptr<CorvellAudioProcessor> newProcessor()
    {
        return std::make_unique<CorvellAudioProcessor>();
    }

    inline juce::RangedAudioParameter& parameter (CorvellAudioProcessor& processor, const char* id)
    {
        auto* found = processor.getValueTreeState().getParameter (id);
        jassert (found != nullptr);
        return *found;
    }

    /** The parameter's value in its own range (dB, Hz, 0 or 1). */
    inline float valueOf (CorvellAudioProcessor& processor, const char* id)
    {
        return processor.getValueTreeState().getRawParameterValue (id)->load();
    }

    inline void setValue (CorvellAudioProcessor& processor, const char* id, float value)
    {
        /* Converts the plain value to the normalised 0 to 1 form the host call takes; on a linear
           0 to 100 range, 42 becomes 0.42. */
        auto& p = parameter (processor, id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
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
        /* Flushing trims the block to the bytes actually written before it is returned. */
        stream.flush();
        return bytes;
    }

    inline void restore (CorvellAudioProcessor& processor, const juce::MemoryBlock& bytes)
    {
        processor.setStateInformation (bytes.getData(), static_cast<int> (bytes.getSize()));
    }
}
