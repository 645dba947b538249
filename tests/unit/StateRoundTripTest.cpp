// Whatever state the plug-in takes, it writes back in a form it takes again:
// its own 13 parameters and two preset properties, nothing carried over, and
// the same bytes as ever for a state it wrote itself.

#include "presets/ProcessorPresetManager.h"
#include "shared/Utf8Text.h"
#include "support/StateBytes.h"
#include "support/StateRoundTrip.h"

#include <gtest/gtest.h>

#include <functional>

using namespace halvane::test;

namespace
{
    // The plug-in's own state is about a kilobyte, whatever it was restored from.
    constexpr size_t smallState = 2048;

    // Builds a root of type "Halvane" with no properties and count children, each of type "x" with
    // no properties and no children of its own. The calls follow the order name, property count,
    // child count for every tree.
    StateBytes emptyChildren (int count)
    {
        StateBytes b;
        b.name ("Halvane").count (0).count (count);

        for (int i = 0; i < count; ++i)
            b.name ("x").count (0).count (0);

        return b;
    }

    /** The root with count void properties, and with a child for "lpKnob" (two
        properties more) when asked. */
    StateBytes voidProperties (int count, bool withParameter)
    {
        // Each property is a name followed by count (0), which is the empty value these properties
        // are named for.
        StateBytes b;
        b.name ("Halvane").count (count);

        for (int i = 0; i < count; ++i)
            b.name (("p" + juce::String (i)).toRawUTF8()).count (0);

        // The child count comes last: either one parameter child or none.
        return withParameter ? b.count (1).parameter ("lpKnob", 9000.0) : b.count (0);
    }

    /** A block of exactly blockSize bytes whose preset name fills it. */
    StateBytes presetNameFilling (size_t blockSize)
    {
        // Builds the whole block around a name of the given length, so the same builder can be
        // used both to measure the overhead and to make the final block.
        const auto build = [] (size_t nameLength)
        {
            const std::string name (nameLength, 'n');
            return StateBytes().name ("Halvane").count (1).name ("Current_Selected_Preset").stringValue (name.c_str()).count (0);
        };

        // The overhead is measured with an empty name, whose length count is short. At a name near
        // blockSize the count is two bytes longer, so the final block comes out at exactly
        // blockSize bytes.
        const auto overhead = build (0).bytes.size() + 2; // the length's count takes two bytes more at this size
        // For the mebibyte case, blockSize is 1048553, so the name is 1048553 minus the overhead
        // bytes long.
        return build (blockSize - overhead);
    }

    // One parameterised case: a name for the test, and a factory that builds the block lazily, so
    // large blocks are only built when their case runs.
    struct TakenCase
    {
        const char* name;
        std::function<StateBytes()> bytes;
    };

    // Lets gtest print a case by its name rather than as raw bytes.
    std::ostream& operator<< (std::ostream& os, const TakenCase& c) { return os << c.name; }

    const TakenCase takenCases[] = {
        { "OneThousandAndElevenEmptyChildren", [] { return emptyChildren (1011); } },
        { "PresetNameOfAMebibyte", [] { return presetNameFilling (1048553); } },
        { "FourThousandAndNinetyFourProperties", [] { return voidProperties (4094, false); } },
        { "ForeignRootTypeAndUnknownChildren",
          []
          {
              // The root has a foreign type and one unknown string property. Its three children
              // are a real parameter, a PARAM whose id names no parameter and which has a nested
              // child, and an unknown "x". None of these should survive a save except the
              // parameter's value.
              return StateBytes()
                  .name ("Other")
                  .count (1)
                  .name ("colour")
                  .stringValue ("teal")
                  .count (3)
                  .parameter ("hpKnob", 60.0)
                  .name ("PARAM")
                  .count (2)
                  .name ("id")
                  .stringValue ("notAParameter")
                  .name ("value")
                  .doubleValue (3.0)
                  .count (1)
                  .name ("deeper")
                  .count (0)
                  .count (0)
                  .name ("x")
                  .count (0)
                  .count (0);
          } },
    };

    class TakenStateRoundTrip : public testing::TestWithParam<TakenCase>
    {
    protected:
        // Empties the documents folder before each case, so files left by earlier tests cannot
        // affect a processor made here.
        void SetUp() override { clearDocumentsFolder(); }
    };

    TEST_P (TakenStateRoundTrip, IsWrittenSmallAndTakenAgainWithTheSameValues)
    {
        // The block must first pass StateBlockChecker as readable. That way each case tests what
        // the plug-in writes back from a block it accepts, not a rejection.
        const auto block = GetParam().bytes().block();
        ASSERT_EQ (StateBlockChecker::check (block.getData(), block.getSize()), StateBlockChecker::Verdict::readable)
            << "the case must be a block the plug-in takes";

        auto first = makeProcessor();
        // restoreState reports success with a bool.
        ASSERT_TRUE (first->restoreState (block.getData(), (int) block.getSize()));

        // Whatever was restored, the saved state stays under smallState. Its root is "Halvane"
        // even when the block's root was "Other", and it has exactly 13 children, so unknown or
        // foreign children are not carried over.
        const auto saved = stateOf (*first);
        EXPECT_LE (saved.getSize(), smallState);
        EXPECT_EQ (treeOf (saved).getType().toString(), "Halvane");
        EXPECT_EQ (treeOf (saved).getNumChildren(), 13);

        auto fresh = makeProcessor();
        // The state a first processor saved must load into a new processor and give the same
        // values.
        EXPECT_TRUE (savedStateIsTakenBack (*first, *fresh));
    }

    INSTANTIATE_TEST_SUITE_P (SeenBlocks, TakenStateRoundTrip, testing::ValuesIn (takenCases),
                              [] (const testing::TestParamInfo<TakenCase>& info) { return std::string (info.param.name); });

    //==========================================================================
    class StateRoundTrip : public testing::Test
    {
    protected:
        void SetUp() override
        {
            clearDocumentsFolder();
            processor = makeProcessor();
            // Problems the preset manager reports are collected as "title: message" strings. Tests
            // can then require the list to be empty and print it when it is not.
            processor->getPresetManager().reportProblem = [this] (const juce::String& title, const juce::String& message)
            { problems.add (title + ": " + message); };
        }

        std::unique_ptr<CorvellAudioProcessor> processor;
        juce::StringArray problems;
    };

    // Projects and presets saved before stay byte for byte what the plug-in
    // writes: the framework's own stream of the value-tree state's tree.
    TEST_F (StateRoundTrip, TheBytesAreThoseTheFrameworkWritesForTheParameterState)
    {
        // A new instance already writes exactly the bytes the framework produces for a copy of the
        // value-tree state.
        EXPECT_EQ (stateOf (*processor), bytesOf (processor->getValueTreeState().copyState())) << "a new instance";

        setParameter (*processor, "intrimKnob", -3.5f);
        setParameter (*processor, "lpKnob", 12345.0f);
        setParameter (*processor, "OVDButton", 1.0f);
        // The preset name is a non-ASCII UTF-8 string, so the byte comparison also covers how the
        // name is written.
        processor->getValueTreeState().state.setProperty ("Current_Selected_Preset", "W\xc3\xa4rme", nullptr);
        processor->getValueTreeState().state.setProperty ("Preset_Has_Been_Modified", true, nullptr);
        const auto saved = stateOf (*processor);
        EXPECT_EQ (saved, bytesOf (processor->getValueTreeState().copyState())) << "changed values and a name";

        auto second = makeProcessor();
        // A second processor restores the saved bytes and must write them back unchanged.
        restore (*second, saved);
        EXPECT_EQ (stateOf (*second), saved) << "a state saved before loads and saves unchanged";
    }

    TEST_F (StateRoundTrip, APresetNameIsBoundedLikeAFileNameAtACharacterBoundary)
    {
        // 254 bytes of "a", then a two-byte character across the bound of 255.
        const auto name = juce::String::repeatedString ("a", 254) + juce::String::fromUTF8 ("\xc3\xa4xyz");
        // 254 bytes of 'a' followed by the two-byte ä put the 255-byte bound inside ä. The stored
        // name is therefore cut back to 254 bytes, dropping the whole character instead of keeping
        // half of it.
        juce::ValueTree tree ("Halvane", { { "Current_Selected_Preset", name } });
        restore (*processor, bytesOf (tree));

        const auto stored = processor->getValueTreeState().state.getProperty ("Current_Selected_Preset").toString();
        EXPECT_EQ (stored, juce::String::repeatedString ("a", 254));

        // The name written in a later save is the shortened one, not the name the restore was
        // given.
        const auto saved = treeOf (stateOf (*processor)).getProperty ("Current_Selected_Preset").toString();
        EXPECT_EQ (saved, stored);
    }

    // A preset that loads fine is saved again by the plug-in, and that save
    // must load too: the preset writer adds the two preset properties.
    TEST_F (StateRoundTrip, APresetLoadedAndSavedAgainLoads)
    {
        const auto loaded = presetFolder().getChildFile ("Crowded.hvpr");
        const auto block = voidProperties (4093, true).block(); // 4,095 properties in all
        ASSERT_TRUE (loaded.replaceWithData (block.getData(), block.getSize()));

        auto& manager = processor->getPresetManager();
        // The second argument is nullptr, so this load happens without a preset box.
        manager.loadPreset (loaded, nullptr);
        ASSERT_TRUE (problems.isEmpty()) << problems.joinIntoString ("\n");
        ASSERT_FLOAT_EQ (parameterValue (*processor, "lpKnob"), 9000.0f);

        const auto resaved = presetFolder().getChildFile ("Crowded again.hvpr");
        // savePreset returns false on failure; the message then lists what the manager reported.
        ASSERT_TRUE (manager.savePreset (nullptr, resaved)) << problems.joinIntoString ("\n");

        auto fresh = makeProcessor();
        // The new processor's manager reports into the same list, so problems from loading the
        // resaved file fail the test too.
        fresh->getPresetManager().reportProblem = [this] (const juce::String& title, const juce::String& message)
        { problems.add (title + ": " + message); };
        fresh->getPresetManager().loadPreset (resaved, nullptr);

        EXPECT_TRUE (problems.isEmpty()) << problems.joinIntoString ("\n");
        EXPECT_TRUE (holdsTheSameState (*processor, *fresh));
        // The selected preset name comes from the resaved file's name, without its extension.
        EXPECT_EQ (fresh->getValueTreeState().state.getProperty ("Current_Selected_Preset").toString(), "Crowded again");
    }

    // Identifiers and values that are no strings or numbers name nothing and
    // set nothing; a NaN "id" must not even be turned into text.
    TEST_F (StateRoundTrip, OnlyStringIdsNameAParameterAndOnlyNumbersSetOne)
    {
        // Both parameters start from values other than those in the block, so any change the
        // restore makes shows up.
        setParameter (*processor, "hpKnob", 77.0f);
        setParameter (*processor, "lpKnob", 12345.0f);

        // Three PARAM children: one with a NaN id, one whose value is a string of a number far out
        // of range, and one whose value is a boolean.
        const auto block = StateBytes()
                               .name ("Halvane")
                               .count (0)
                               .count (3)
                               .name ("PARAM")
                               .count (2)
                               .name ("id")
                               .doubleValue (std::numeric_limits<double>::quiet_NaN())
                               .name ("value")
                               .doubleValue (30.0)
                               .count (0)
                               .name ("PARAM")
                               .count (2)
                               .name ("id")
                               .stringValue ("hpKnob")
                               .name ("value")
                               .stringValue ("1e9999999999")
                               .count (0)
                               .name ("PARAM")
                               .count (2)
                               .name ("id")
                               .stringValue ("lpKnob")
                               .name ("value")
                               .count (1)
                               .raw ({ 2 }) // true
                               .count (0)
                               .block();

        // The restore succeeds as a whole even though all three entries are unusable.
        ASSERT_TRUE (processor->restoreState (block.getData(), (int) block.getSize()));
        // 77 is unchanged: the string value set nothing, and the NaN-id entry named no parameter.
        EXPECT_FLOAT_EQ (parameterValue (*processor, "hpKnob"), 77.0f);
        EXPECT_FLOAT_EQ (parameterValue (*processor, "lpKnob"), 8000.0f) << "true is 1, clamped to the range";
    }
}
