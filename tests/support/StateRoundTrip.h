#pragma once

// The round trip every state the plug-in takes must survive: what it then
// saves, another instance takes again, with the same values.

#include "processor/ParameterIds.h"
#include "processor/StateBlockChecker.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace halvane::test
{
    /** A preset property as the plug-in keeps it: absent, or its value. */
    inline juce::String describePresetProperty (const juce::ValueTree& tree, const char* name)
    {
        if (! tree.hasProperty (name))
            return "(absent)";

        const auto& value = tree.getProperty (name);

        // Only strings and booleans are put in words: turning a double into
        // text is the very thing that must not meet a NaN.
        if (value.isString())
            return "string \"" + value.toString() + "\"";

        if (value.isBool())
            return (bool) value ? "bool true" : "bool false";

        return "a value of another type";
    }

    /** Whether target holds the 13 parameter values (bit for bit) and the two
        preset properties that source holds. */
    inline testing::AssertionResult holdsTheSameState (CorvellAudioProcessor& source, CorvellAudioProcessor& target)
    {
        for (const auto& row : CorvellAudioProcessor::parameterTable)
        {
            const auto* id = row.id;
            const auto expected = parameterValue (source, id);
            const auto actual = parameterValue (target, id);

            if (std::memcmp (&expected, &actual, sizeof (float)) != 0)
                return testing::AssertionFailure() << id << " is " << actual << " where it was " << expected;
        }

        for (const auto* property : { StateProperties::currentSelectedPreset, StateProperties::presetHasBeenModified })
        {
            const auto expected = describePresetProperty (source.getValueTreeState().state, property);
            const auto actual = describePresetProperty (target.getValueTreeState().state, property);

            if (expected != actual)
                return testing::AssertionFailure() << property << " is " << actual << " where it was " << expected;
        }

        return testing::AssertionSuccess();
    }

    /** Saves source's state and offers it to target, which must take it and then
        hold the same state. */
    inline testing::AssertionResult savedStateIsTakenBack (CorvellAudioProcessor& source, CorvellAudioProcessor& target)
    {
        const auto saved = stateOf (source);
        const auto verdict = StateBlockChecker::check (saved.getData(), saved.getSize());

        if (verdict != StateBlockChecker::Verdict::readable)
            return testing::AssertionFailure()
                   << "the saved state (" << saved.getSize() << " bytes) is refused as " << StateBlockChecker::describe (verdict);

        if (! target.restoreState (saved.getData(), (int) saved.getSize()))
            return testing::AssertionFailure() << "the saved state is not taken";

        return holdsTheSameState (source, target);
    }
}
