#include "processor/PluginProcessor.h"

// The saved state is the parameter state's tree in JUCE's binary value-tree
// stream; hosts store these bytes and preset files hold the same bytes.

namespace
{
    const juce::Identifier idProperty ("id");
    const juce::Identifier valueProperty ("value");

    juce::ValueTree childFor (const juce::ValueTree& tree, const juce::String& parameterId)
    {
        return tree.getChildWithProperty (idProperty, parameterId);
    }
}

void CorvellAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The value-tree state copies parameter changes into its tree from a timer,
    // so the tree may lag behind the parameters by up to half a second. The
    // bytes get the current values through a copy: the live tree, and with it
    // every listener on it, is left alone.
    auto tree = parameterState->state.createCopy();

    for (auto* parameter : getParameters())
        if (auto* withId = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (auto child = childFor (tree, withId->paramID); child.isValid())
                child.setProperty (valueProperty, withId->convertFrom0to1 (withId->getValue()), nullptr);

    juce::MemoryOutputStream stream (destData, false);
    tree.writeToStream (stream);
}

void CorvellAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A negative size is treated like an empty block.
    if (data == nullptr || sizeInBytes <= 0)
        return;

    auto tree = juce::ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes));

    // Any valid tree is taken as it is, whatever wrote it.
    if (! tree.isValid())
        return;

    // A parameter the tree does not name keeps its value. The value-tree state
    // would give it a child without a value, and so its default; a child
    // carrying the current value keeps it where it is.
    for (auto* parameter : getParameters())
        if (auto* withId = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (! childFor (tree, withId->paramID).isValid())
                tree.appendChild (juce::ValueTree ("PARAM", { { idProperty, withId->paramID },
                                                              { valueProperty, withId->convertFrom0to1 (withId->getValue()) } }),
                                  nullptr);

    // The plain assignment, done under the value-tree state's own lock so its
    // timer cannot write into the tree halfway through.
    parameterState->replaceState (tree);
}
