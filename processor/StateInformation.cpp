// CorvellAudioProcessor: the saved state, the parameter state's tree in JUCE's binary value-tree stream.

#include "processor/PluginProcessor.h"

#include "processor/StateBlockChecker.h"

#include <cmath>
#include <limits>

// Hosts store these bytes and preset files hold the same bytes.

namespace
{
    const juce::Identifier idProperty ("id");
    const juce::Identifier valueProperty ("value");

    bool holdsNonFiniteNumber (const juce::var& value)
    {
        if (value.isDouble())
            return ! std::isfinite (static_cast<double> (value));

        if (auto* array = value.getArray())
            for (const auto& element : *array)
                if (holdsNonFiniteNumber (element))
                    return true;

        return false;
    }

    /** Whether the value-tree state would read a usable number from it: parameters
        are single precision, and neither clamping nor snapping mends a NaN. */
    bool isFiniteNumber (const juce::var& value)
    {
        if (holdsNonFiniteNumber (value))
            return false;

        const auto number = static_cast<double> (value);
        return std::isfinite (number) && std::abs (number) <= (double) std::numeric_limits<float>::max();
    }

    /** Whether a child names the parameter the way the value-tree state binds
        them: by the text of its "id", whatever type that has. */
    bool namesParameter (const juce::ValueTree& tree, const juce::String& parameterId)
    {
        for (const auto& child : tree)
            if (child.getProperty (idProperty).toString() == parameterId)
                return true;

        return false;
    }

    void removeNonFiniteNumbers (juce::ValueTree tree)
    {
        for (int i = tree.getNumProperties(); --i >= 0;)
        {
            const auto name = tree.getPropertyName (i);

            if (holdsNonFiniteNumber (tree.getProperty (name)))
                tree.removeProperty (name, nullptr);
        }

        for (auto child : tree)
            removeNonFiniteNumbers (child);
    }
}

void CorvellAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The copy is taken under the value-tree state's lock, so its timer cannot
    // write into the tree halfway through; it first brings the tree up to the
    // parameters' current values, which the timer would otherwise copy in up
    // to half a second later.
    auto tree = parameterState->copyState();

    // A parameter without a finite value is left out, so a restore keeps the
    // value the parameter has then; nothing else non-finite is written either.
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        const auto child = tree.getChild (i);

        if (parameterState->getParameter (child.getProperty (idProperty).toString()) != nullptr
            && child.hasProperty (valueProperty) && ! isFiniteNumber (child.getProperty (valueProperty)))
            tree.removeChild (i, nullptr);
    }

    removeNonFiniteNumbers (tree);

    juce::MemoryOutputStream stream (destData, false);
    tree.writeToStream (stream);
}

void CorvellAudioProcessor::setStateInformation (const void* data, int sizeInBytes) { restoreState (data, sizeInBytes); }

bool CorvellAudioProcessor::restoreState (const void* data, int sizeInBytes)
{
    // A negative size is treated like an empty block.
    if (data == nullptr || sizeInBytes <= 0)
        return false;

    // The framework's reader believes every count and length in the bytes; a
    // block it could not read safely and exactly changes nothing.
    if (StateBlockChecker::check (data, static_cast<size_t> (sizeInBytes)) != StateBlockChecker::Verdict::readable)
        return false;

    auto tree = juce::ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes));

    // Any valid tree is taken as it is, whatever wrote it.
    if (! tree.isValid())
        return false;

    // A parameter the tree does not name, or names without a finite value,
    // keeps its value. The value-tree state would give a missing child a child
    // without a value, and so its default; a child carrying the current value
    // keeps it where it is.
    for (auto child : tree)
        if (auto* named = parameterState->getParameter (child.getProperty (idProperty).toString()))
            if (child.hasProperty (valueProperty) && ! isFiniteNumber (child.getProperty (valueProperty)))
                child.setProperty (valueProperty, named->convertFrom0to1 (named->getValue()), nullptr);

    for (auto* parameter : getParameters())
        if (auto* withId = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (! namesParameter (tree, withId->paramID))
                tree.appendChild (juce::ValueTree ("PARAM", { { idProperty, withId->paramID },
                                                              { valueProperty, withId->convertFrom0to1 (withId->getValue()) } }),
                                  nullptr);

    removeNonFiniteNumbers (tree);

    // The plain assignment, done under the value-tree state's own lock so its
    // timer cannot write into the tree halfway through.
    parameterState->replaceState (tree);
    return true;
}
