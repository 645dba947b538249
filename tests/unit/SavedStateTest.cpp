/*
 * Exercises the processor's saved state and preset loading through the test-support helpers:
 * makeProcessor builds an instance, stateOf and restore save and load bytes, treeOf and bytesOf
 * convert between bytes and a value tree, and setParameter and parameterValue work in the
 * parameters' own units. Each test starts with a cleared documents folder and a new processor. The
 * checks cover the saved tree's shape, exact round trips, changes not yet copied into the tree, a
 * save from another thread during a restore, NaN values, and empty, truncated, corrupt, partial
 * and foreign blocks.
 */
#include "presets/ProcessorPresetManager.h"
#include "processor/ParameterIds.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <thread>

using namespace halvane::test;

namespace
{
    // The values a new instance saves, keyed by parameter id; its 13 entries match the 13 children
    // expected in the tree.
    const std::map<juce::String, float> defaults {
        { "intrimKnob", 0.0f }, { "outtrimKnob", 0.0f }, { "drymixKnob", 100.0f }, { "driveKnob", 0.1f },   { "outPKnob", 0.0f },
        { "lpKnob", 20000.0f }, { "hpKnob", 20.0f },     { "ultraButton", 0.0f },  { "powerButton", 1.0f }, { "OVDButton", 0.0f },
        { "ZButton", 0.0f },    { "AGButton", 1.0f },    { "PhaseButton", 0.0f },
    };

    // Every parameter away from its default, on its step.
    const std::map<juce::String, float> changed {
        { "intrimKnob", -3.5f }, { "outtrimKnob", 2.3f }, { "drymixKnob", 42.42f }, { "driveKnob", 0.55f },
        { "outPKnob", -4.56f },  { "lpKnob", 12345.0f },  { "hpKnob", 77.0f },      { "ultraButton", 1.0f },
        { "powerButton", 0.0f }, { "OVDButton", 1.0f },   { "ZButton", 1.0f },      { "AGButton", 0.0f },
        { "PhaseButton", 1.0f },
    };

    // A child with no value property, used to check that restoring one gives the parameter's
    // default.
    juce::ValueTree paramChild (const char* id) { return juce::ValueTree ("PARAM", { { "id", id } }); }

    juce::ValueTree paramChild (const char* id, float value)
    {
        return juce::ValueTree ("PARAM", { { "id", id }, { "value", value } });
    }

    class SavedState : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            clearDocumentsFolder();
            processor = makeProcessor();
        }

        // Sets parameters in the map's key order, one at a time through setParameter.
        void setAll (CorvellAudioProcessor& target, const std::map<juce::String, float>& values)
        {
            for (const auto& [id, value] : values)
                setParameter (target, id.toRawUTF8(), value);
        }

        void expectValues (CorvellAudioProcessor& target, const std::map<juce::String, float>& values)
        {
            // The tolerance allows for values passing through the parameters' normalised floats.
            for (const auto& [id, value] : values)
                EXPECT_NEAR (parameterValue (target, id.toRawUTF8()), value, 1e-4f) << id;
        }

        std::unique_ptr<CorvellAudioProcessor> processor;
    };
}

TEST_F (SavedState, ANewInstanceWritesItsDefaultsAndPresetProperties)
{
    // Saves a processor that has never been changed, so every value should be a default.
    const auto tree = treeOf (stateOf (*processor));

    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (tree.getType().toString(), "Halvane");
    // The properties are checked by index, so their order is part of the saved format: the preset
    // name first, the modified flag second.
    ASSERT_EQ (tree.getNumProperties(), 2);
    EXPECT_EQ (tree.getPropertyName (0).toString(), "Current_Selected_Preset");
    EXPECT_EQ (tree.getPropertyName (1).toString(), "Preset_Has_Been_Modified");
    EXPECT_EQ (tree.getProperty ("Current_Selected_Preset").toString(), "Default");
    // The flag must be stored as a bool, not as a number.
    EXPECT_TRUE (tree.getProperty ("Preset_Has_Been_Modified").isBool());
    EXPECT_FALSE ((bool) tree.getProperty ("Preset_Has_Been_Modified"));

    // One PARAM child per parameter, and each id must appear once in the defaults map.
    ASSERT_EQ (tree.getNumChildren(), 13);
    for (const auto& child : tree)
    {
        EXPECT_EQ (child.getType().toString(), "PARAM");
        const auto id = child.getProperty ("id").toString();
        ASSERT_EQ (defaults.count (id), 1u) << id;
        EXPECT_NEAR ((float) child.getProperty ("value"), defaults.at (id), 1e-6f) << id;
    }
}

TEST_F (SavedState, RestoringSavedBytesBringsBackEveryValueAndThePresetProperties)
{
    setAll (*processor, changed);
    // The preset properties are set directly on the root of the live tree, which is what a save
    // writes out.
    processor->getValueTreeState().state.setProperty ("Current_Selected_Preset", "Warm", nullptr);
    processor->getValueTreeState().state.setProperty ("Preset_Has_Been_Modified", true, nullptr);

    const auto saved = stateOf (*processor);

    auto second = makeProcessor();
    restore (*second, saved);

    expectValues (*second, changed);
    const auto& state = second->getValueTreeState().state;
    EXPECT_EQ (state.getProperty ("Current_Selected_Preset").toString(), "Warm");
    EXPECT_TRUE ((bool) state.getProperty ("Preset_Has_Been_Modified"));
    // Saving the restored processor gives the same bytes, so a round trip is stable.
    EXPECT_EQ (stateOf (*second), saved);
}

// The value-tree state copies parameter changes into its tree from a timer on
// the message thread; a host saving right after a change must still get it.
TEST_F (SavedState, ChangesNotYetInTheTreeAreSaved)
{
    // No message loop runs between these lines, so the tree's copying timer cannot have fired
    // before the save.
    setAll (*processor, changed);
    const auto saved = stateOf (*processor);

    auto second = makeProcessor();
    restore (*second, saved);
    expectValues (*second, changed);
}

// Hosts save from threads of their own while that timer writes into the tree
// on the message thread: the copy must wait for the value-tree state's lock,
// which its restore, its timer and its copy all take.
TEST_F (SavedState, ASaveFromAnotherThreadWaitsWhileTheTreeIsReplaced)
{
    // The listener fires while restore replaces the live tree. Its action starts a save on a host
    // thread, waits 300 ms, and records whether the save finished within that window.
    struct DuringRedirect : juce::ValueTree::Listener
    {
        std::function<void()> action;
        void valueTreeRedirected (juce::ValueTree&) override { action(); }
    } duringRedirect;

    // Atomic because the host thread writes it while the test thread reads it.
    std::atomic<bool> saved { false };
    bool savedWhileReplacing = false;
    std::thread host;

    duringRedirect.action = [&]
    {
        host = std::thread (
            [&]
            {
                juce::MemoryBlock bytes;
                processor->getStateInformation (bytes);
                saved = true;
            });

        // Far longer than a copy of the tree takes when nothing holds it up.
        juce::Thread::sleep (300);
        savedWhileReplacing = saved.load();
    };

    auto& liveTree = processor->getValueTreeState().state;
    // Added to the live tree so the replacement inside restore triggers it; it is removed only
    // after the host thread has joined.
    liveTree.addListener (&duringRedirect);
    setAll (*processor, changed);
    // Restoring defaults taken from a separate fresh processor is what replaces the tree and fires
    // the listener.
    restore (*processor, stateOf (*makeProcessor()));
    // The host thread captures locals and the processor by reference, so it must finish before
    // they go out of scope.
    host.join();
    liveTree.removeListener (&duringRedirect);

    EXPECT_FALSE (savedWhileReplacing) << "the copy ran while the tree was being replaced";
    EXPECT_TRUE (saved.load());
}

TEST_F (SavedState, AParameterWithoutAFiniteValueIsLeftOutOfTheSavedState)
{
    setAll (*processor, changed);
    // setValueNotifyingHost takes a normalised value; NaN stands in for what a host may send.
    parameter (*processor, "driveKnob").setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    ASSERT_TRUE (std::isnan (parameterValue (*processor, "driveKnob"))) << "a host can leave a parameter at NaN";

    const auto saved = stateOf (*processor);
    const auto tree = treeOf (saved);
    // Twelve children: the NaN parameter is dropped instead of being written.
    EXPECT_EQ (tree.getNumChildren(), 12);
    EXPECT_FALSE (tree.getChildWithProperty ("id", "driveKnob").isValid());

    for (const auto& child : tree)
        EXPECT_TRUE (std::isfinite ((double) child.getProperty ("value"))) << child.getProperty ("id").toString();

    // Restored, the parameter left out keeps whatever value it has.
    auto second = makeProcessor();
    // Giving the second processor a known value beforehand shows that restore does not touch a
    // parameter missing from the block.
    setParameter (*second, "driveKnob", 0.7f);
    restore (*second, saved);
    auto others = changed;
    others.erase ("driveKnob");
    expectValues (*second, others);
    EXPECT_NEAR (parameterValue (*second, "driveKnob"), 0.7f, 1e-6f);
}

TEST_F (SavedState, APresetHoldingNaNLeavesThatParameterAlone)
{
    setAll (*processor, changed);

    juce::ValueTree tree ("Halvane");
    tree.appendChild (paramChild ("driveKnob", std::numeric_limits<float>::quiet_NaN()), nullptr);
    tree.appendChild (paramChild ("lpKnob", 9000.0f), nullptr);
    const auto file = presetFolder().getChildFile ("NotANumber.hvpr");
    // The preset file holds a NaN drive value and a valid lowpass value, so the test can show one
    // is skipped while the other is applied.
    ASSERT_TRUE (file.replaceWithData (bytesOf (tree).getData(), bytesOf (tree).getSize()));

    processor->getPresetManager().loadPreset (file, nullptr);

    EXPECT_NEAR (parameterValue (*processor, "driveKnob"), changed.at ("driveKnob"), 1e-6f);
    EXPECT_FLOAT_EQ (parameterValue (*processor, "lpKnob"), 9000.0f);
}

TEST_F (SavedState, BlocksWithoutATreeChangeNothing)
{
    setAll (*processor, changed);
    const auto before = stateOf (*processor);

    auto fresh = makeProcessor();
    const auto defaultBytes = stateOf (*fresh);
    // Starts with a zero byte followed by text, so it is not a readable tree.
    const char zeroFirst[] = { 0, 'H', 'a', 'l', 'v' };

    // Null, empty, zero-first and negative-size blocks must all be ignored, leaving both the
    // values and the saved bytes as they were.
    processor->setStateInformation (nullptr, 0);
    processor->setStateInformation ("", 0);
    processor->setStateInformation (zeroFirst, (int) sizeof (zeroFirst));
    // A negative size is taken as an empty block, even before valid bytes.
    processor->setStateInformation (defaultBytes.getData(), -(int) defaultBytes.getSize());

    expectValues (*processor, changed);
    EXPECT_EQ (stateOf (*processor), before);
}

TEST_F (SavedState, TruncatedAndCorruptBlocksNeverLeaveTheRanges)
{
    setAll (*processor, changed);
    const auto saved = stateOf (*processor);

    auto target = makeProcessor();
    // A fixed seed makes the corruption the same on every run.
    juce::Random random (1234);

    // Lengths run 1, 8, 15 and so on up to just under the full size, and even lengths also get
    // their middle byte replaced: for example length 8 overwrites byte 4.
    for (size_t length = 1; length < saved.getSize(); length += 7)
    {
        juce::MemoryBlock damaged (saved.getData(), length);
        if (length % 2 == 0)
            damaged[length / 2] = (char) random.nextInt (256);

        // Every damaged block is restored into the same processor, so any partial effects build up
        // before the final range check.
        restore (*target, damaged);
    }

    for (auto* parameter : target->getParameters())
    {
        // getValue is normalised, so each parameter must stay within 0 to 1.
        EXPECT_GE (parameter->getValue(), 0.0f);
        EXPECT_LE (parameter->getValue(), 1.0f);
    }
}

// driveKnob is left at its default so that the partial tree's 0.5 is a visible change.
TEST_F (SavedState, APartialTreeChangesOnlyTheParametersItNames)
{
    auto otherValues = changed;
    otherValues.erase ("driveKnob");
    setAll (*processor, otherValues);

    juce::ValueTree tree ("Halvane");
    tree.appendChild (paramChild ("driveKnob", 0.5f), nullptr);
    restore (*processor, bytesOf (tree));

    EXPECT_NEAR (parameterValue (*processor, "driveKnob"), 0.5f, 1e-6f);
    expectValues (*processor, otherValues);

    // The state gets a child for each parameter the tree lacked.
    EXPECT_EQ (processor->getValueTreeState().state.getNumChildren(), 13);
}

TEST_F (SavedState, AChildWithoutValueGivesTheDefaultAndAValueOutOfRangeIsClamped)
{
    // Starting away from the default makes the restored default visible.
    setParameter (*processor, "intrimKnob", 5.0f);

    juce::ValueTree withoutValue ("Halvane");
    withoutValue.appendChild (paramChild ("intrimKnob"), nullptr);
    restore (*processor, bytesOf (withoutValue));
    EXPECT_FLOAT_EQ (parameterValue (*processor, "intrimKnob"), 0.0f);

    juce::ValueTree tooLarge ("Halvane");
    tooLarge.appendChild (paramChild ("intrimKnob", 50.0f), nullptr);
    restore (*processor, bytesOf (tooLarge));
    // 50 is beyond the parameter's range, and the restore leaves it at 12, the top of that range.
    EXPECT_FLOAT_EQ (parameterValue (*processor, "intrimKnob"), 12.0f);
}

// What a foreign tree says of the parameters is taken; the plug-in goes on
// writing its own state.
TEST_F (SavedState, AForeignRootTypeIsTakenAndWrittenBackAsOurOwn)
{
    // The root type is not "Halvane", yet its PARAM children are still applied.
    juce::ValueTree other ("Other");
    other.appendChild (paramChild ("hpKnob", 60.0f), nullptr);
    restore (*processor, bytesOf (other));

    EXPECT_FLOAT_EQ (parameterValue (*processor, "hpKnob"), 60.0f);
    EXPECT_EQ (treeOf (stateOf (*processor)).getType().toString(), "Halvane");
}

TEST_F (SavedState, ATreeWithoutPresetPropertiesLeavesTheStateWithout)
{
    juce::ValueTree tree ("Halvane");
    tree.appendChild (paramChild ("lpKnob", 9000.0f), nullptr);
    restore (*processor, bytesOf (tree));

    // The preset properties were not added back after restoring a tree that lacked them, so they
    // are absent from the next save.
    const auto state = treeOf (stateOf (*processor));
    EXPECT_FALSE (state.hasProperty ("Current_Selected_Preset"));
    EXPECT_FALSE (state.hasProperty ("Preset_Has_Been_Modified"));
    EXPECT_FLOAT_EQ (parameterValue (*processor, "lpKnob"), 9000.0f);
}
