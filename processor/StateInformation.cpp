// CorvellAudioProcessor: the saved state, the parameter state's tree in JUCE's binary value-tree stream.

#include "processor/PluginProcessor.h"

#include "processor/ParameterIds.h"
#include "processor/PresetName.h"
#include "processor/StateBlockChecker.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

// Hosts store these bytes and preset files hold the same bytes. Both
// directions deal only in the plug-in's own state: the root "Halvane", its two
// preset properties and one "PARAM" child per parameter. Whatever else a block
// held is left behind when it is restored, so every state the plug-in takes,
// it writes back small and takes again.

namespace
{
    const juce::Identifier parameterType ("PARAM");
    const juce::Identifier idProperty ("id");
    const juce::Identifier valueProperty ("value");
    const juce::Identifier currentPresetProperty (StateProperties::currentSelectedPreset);
    const juce::Identifier presetModifiedProperty (StateProperties::presetHasBeenModified);

    /** The order in which the value-tree state made its children, and so the
        order of every state saved so far: its table of parameters sorted by
        ID, character by character. */
    const std::array<const char*, std::size (CorvellAudioProcessor::parameterTable)>& savedParameterOrder()
    {
        static const auto order = []
        {
            std::array<const char*, std::size (CorvellAudioProcessor::parameterTable)> ids;
            std::transform (CorvellAudioProcessor::parameterTable.begin(), CorvellAudioProcessor::parameterTable.end(),
                            ids.begin(), [] (const ParameterSpec& parameter) { return parameter.id; });
            std::sort (ids.begin(), ids.end(), [] (const char* a, const char* b) { return juce::String (a).compare (b) < 0; });
            return ids;
        }();

        return order;
    }

    /** A number the value-tree state can use: text is never parsed (a long
        exponent overflows the framework's reader), parameters are single
        precision, and neither clamping nor snapping mends a NaN. */
    bool isFiniteNumber (const juce::var& value)
    {
        if (! (value.isDouble() || value.isInt() || value.isInt64() || value.isBool()))
            return false;

        const auto number = static_cast<double> (value);
        return std::isfinite (number) && std::abs (number) <= (double) std::numeric_limits<float>::max();
    }

    /** Whether a child names the parameter. Only a string names one: turning
        another value into text for the comparison could meet a NaN. */
    bool namesParameter (const juce::ValueTree& child, const juce::String& parameterId)
    {
        const auto& id = child.getProperty (idProperty);
        return id.isString() && id.toString() == parameterId;
    }

    float plainValueOf (const juce::RangedAudioParameter& parameter, float normalised)
    {
        return parameter.convertFrom0to1 (normalised);
    }

    /** The value a restore gives the parameter, as the value-tree state binds
        children: the last child naming it decides, its "value" when that is a
        finite number and the default when it has none. A parameter that no
        child names, or names without a finite number, keeps its value (its
        default when that is not finite either). */
    double restoredValue (const juce::ValueTree& tree, const juce::RangedAudioParameter& parameter)
    {
        const auto defaultValue = plainValueOf (parameter, parameter.getDefaultValue());
        const auto current = plainValueOf (parameter, parameter.getValue());
        const double kept = std::isfinite (current) ? current : defaultValue;
        double value = kept;

        for (const auto& child : tree)
        {
            if (! namesParameter (child, parameter.paramID))
                continue;

            if (! child.hasProperty (valueProperty))
                value = defaultValue;
            else if (const auto& given = child.getProperty (valueProperty); isFiniteNumber (given))
                value = static_cast<double> (given);
            else
                value = kept;
        }

        return value;
    }

    /** The two preset properties, each only when the source has it: the name
        as text that is UTF-8 and bounded like a file name, the marker as a
        boolean. */
    void copyPresetProperties (const juce::ValueTree& source, juce::ValueTree& destination)
    {
        if (const auto& name = source.getProperty (currentPresetProperty); name.isString())
            destination.setProperty (currentPresetProperty, PresetName::storable (name.toString()), nullptr);

        if (source.hasProperty (presetModifiedProperty))
            destination.setProperty (presetModifiedProperty, static_cast<bool> (source.getProperty (presetModifiedProperty)),
                                     nullptr);
    }

    juce::ValueTree parameterChild (const char* id, double value)
    {
        return juce::ValueTree (parameterType, { { idProperty, juce::String (id) }, { valueProperty, value } });
    }
}

void CorvellAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree saved (StateProperties::stateType);

    // The copy is taken under the value-tree state's lock, so neither its timer
    // nor the preset box writes into the tree halfway through; it first brings
    // the tree up to the parameters' current values, which the timer would
    // otherwise copy in up to half a second later.
    copyPresetProperties (parameterState->copyState(), saved);

    // The values the copy wrote into the tree, in the order of states saved so
    // far. A parameter without a finite value is left out, so a restore keeps
    // the value the parameter has then.
    for (const auto* id : savedParameterOrder())
        if (const auto value = parameterState->getRawParameterValue (id)->load(); std::isfinite (value))
            saved.appendChild (parameterChild (id, value), nullptr);

    juce::MemoryOutputStream stream (destData, false);
    saved.writeToStream (stream);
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

    const auto tree = juce::ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes));

    // Any valid tree is taken, whatever wrote it; only what it says of the
    // plug-in's own state is kept.
    if (! tree.isValid())
        return false;

    juce::ValueTree restored (StateProperties::stateType);
    copyPresetProperties (tree, restored);

    for (const auto* id : savedParameterOrder())
        restored.appendChild (parameterChild (id, restoredValue (tree, *parameterState->getParameter (id))), nullptr);

    // The plain assignment, done under the value-tree state's own lock so its
    // timer cannot write into the tree halfway through. The value-tree state
    // then sets each parameter from its child, clamping and snapping it, and
    // writes the result back into the child.
    parameterState->replaceState (restored);
    return true;
}
