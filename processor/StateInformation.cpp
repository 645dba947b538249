#include "processor/PluginProcessor.h"

// The saved state is the parameter state's tree in JUCE's binary value-tree
// stream; hosts store these bytes and preset files hold the same bytes.

void CorvellAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The tree is written as it stands: values not yet copied in by the
    // value-tree state's timer are left out. Flushing here would run the
    // tree's listeners (the preset box among them) on the caller's thread,
    // and could mark a preset modified while it is being saved. VST3 hosts
    // call this on their UI thread, the same one the timer runs on.
    juce::MemoryOutputStream stream (destData, false);
    parameterState->state.writeToStream (stream);
}

void CorvellAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A negative size is treated like an empty block.
    if (data == nullptr || sizeInBytes <= 0)
        return;

    auto tree = juce::ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes));

    // Any valid tree is taken as it is, whatever wrote it. replaceState is
    // the plain assignment done under the value-tree state's own lock, so the
    // timer that copies parameter values into the tree cannot interleave.
    if (tree.isValid())
        parameterState->replaceState (tree);
}
