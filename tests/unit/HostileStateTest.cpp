// Saved-state blocks from a damaged project or a shared preset: each one is
// either restored fully or changes nothing, and no parameter or output sample
// is ever left non-finite.

#include "processor/ParameterIds.h"
#include "support/ProcessorTestAccess.h"
#include "support/ProcessorTestSupport.h"
#include "support/StateBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>

using namespace halvane::test;

namespace
{
    // Written as doubles into parameter values in the crafted blocks below.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();

    // Every parameter away from its default, power on so audio runs.
    const std::map<juce::String, float> baseline {
        { "intrimKnob", -3.5f }, { "outtrimKnob", 2.3f }, { "drymixKnob", 42.42f }, { "driveKnob", 0.55f },
        { "outPKnob", -4.56f },  { "lpKnob", 12345.0f },  { "hpKnob", 77.0f },      { "ultraButton", 1.0f },
        { "powerButton", 1.0f }, { "OVDButton", 0.0f },   { "ZButton", 1.0f },      { "AGButton", 1.0f },
        { "PhaseButton", 0.0f },
    };

    // Depth first: it checks each property of this node with holdsNonFiniteNumber, then recurses
    // into each child, and returns true at the first hit.
    bool treeHoldsNonFiniteNumber (const juce::ValueTree& tree)
    {
        for (int i = 0; i < tree.getNumProperties(); ++i)
            if (holdsNonFiniteNumber (tree.getProperty (tree.getPropertyName (i))))
                return true;

        for (const auto& child : tree)
            if (treeHoldsNonFiniteNumber (child))
                return true;

        return false;
    }

    // Builds `levels` nested trees named "a". Each outer tree has no properties and one child, and
    // the innermost has neither, so nestedTrees (3) gives a, inside a, inside a.
    StateBytes nestedTrees (int levels)
    {
        StateBytes b;

        for (int level = 1; level < levels; ++level)
            b.name ("a").count (0).count (1);

        b.name ("a").count (0).count (0);
        return b;
    }

    // A single "Halvane" tree whose count claims numProperties properties, named p0, p1 and so on,
    // followed by a zero child count.
    StateBytes manyProperties (int numProperties)
    {
        StateBytes b;
        b.name ("Halvane").count (numProperties);

        for (int i = 0; i < numProperties; ++i)
            b.name (("p" + juce::String (i)).toRawUTF8()).count (0);

        b.count (0);
        return b;
    }

    // A "Halvane" tree with one property "blob" whose declared length is size + 1, because the
    // single raw byte written before the zeros counts toward it, then one lpKnob child. withBlob
    // (1 << 20) must be refused, while (1 << 20) - 64 is restored with lpKnob at 9000.
    StateBytes withBlob (size_t size)
    {
        StateBytes b;
        b.name ("Halvane").count (1).name ("blob").count ((int64_t) size + 1).raw ({ 8 });
        const std::vector<char> zeros (size, 0);
        return b.append (zeros.data(), zeros.size()).count (1).parameter ("lpKnob", 9000.0);
    }

    // The name also serves as the gtest name, and the bytes are built only when the case runs.
    struct HostileCase
    {
        const char* name;
        std::function<StateBytes()> bytes;
        // true means the block is accepted and each baseline parameter either keeps its value or
        // takes its entry in `changes`.
        bool restores;                              // false: nothing may change
        std::map<juce::String, float> changes = {}; // when restored: these move, the rest stay
    };

    std::ostream& operator<< (std::ostream& os, const HostileCase& c) { return os << c.name; }

    // Grouped by what is wrong with the block; only the groups for non-finite values and
    // well-formed blocks expect a restore.
    const HostileCase hostileCases[] = {
        // Counts that the bytes cannot hold.
        { "ClaimsTwoBillionProperties", [] { return StateBytes().name ("Halvane").count (INT32_MAX); }, false },
        { "ClaimsAnArrayOfTwoBillionValues",
          [] { return StateBytes().name ("A").count (1).name ("v").count (6).raw ({ 7 }).count (INT32_MAX); }, false },
        { "ClaimsABillionChildren", [] { return StateBytes().name ("H").count (0).count (1000000000); }, false },
        { "ChildCountAtTheIntegerLimit", [] { return StateBytes().name ("H").count (0).count (INT32_MAX); }, false },
        { "NegativePropertyCount", [] { return StateBytes().name ("H").count (-3).count (0); }, false },
        { "CountNegatedPastTheIntegerLimit",
          [] {
              return StateBytes().name ("H").raw ({ 0x84, 0, 0, 0, 0x80 }).count (0);
          },
          false },
        { "FiveThousandProperties", [] { return manyProperties (5000); }, false },

        // Nesting.
        { "NestedTwentyFiveThousandLevels", [] { return nestedTrees (25000); }, false },
        { "NestedSixtyFourLevels", [] { return nestedTrees (64); }, false },
        { "ArraysNestedSixtyFourLevels",
          []
          {
              // Wraps a void value in 64 layers of one-element arrays, then stores the result as
              // the property "deep" of a "Halvane" tree.
              StateBytes inner;
              inner.count (0); // the innermost: a void value

              for (int level = 0; level < 64; ++level)
              {
                  StateBytes outer;
                  StateBytes body;
                  body.count (1).append (inner);
                  // Each layer's length covers its body plus the one byte written before the body,
                  // in the same way as in withBlob.
                  outer.count ((int64_t) body.bytes.size() + 1).raw ({ 7 }).append (body);
                  inner = outer;
              }

              return StateBytes().name ("Halvane").count (1).name ("deep").append (inner).count (0);
          },
          false },

        // Lengths past the end.
        { "TypeNameWithoutItsEnd",
          [] {
              return StateBytes().raw ({ 'H', 'a', 'l', 'v' });
          },
          false },
        { "CountCutShort",
          [] {
              return StateBytes().name ("H").raw ({ 0x84, 0xff });
          },
          false },
        { "StringLongerThanTheBlock",
          [] {
              // Declares a 200-byte value, but only four bytes follow before the final count.
              return StateBytes().name ("H").count (1).name ("p").count (200).raw ({ 5, 'a', 'b', 0 }).count (0);
          },
          false },
        { "BinaryLongerThanTheBlock",
          [] {
              // Declares 100000 bytes for a binary value, but only four follow.
              return StateBytes().name ("H").count (1).name ("b").count (100000).raw ({ 8, 1, 2, 3 }).count (0);
          },
          false },
        { "ChildMissing", [] { return StateBytes().name ("Halvane").count (0).count (2).parameter ("lpKnob", 9000.0); }, false },
        { "LargerThanOneMebibyte", [] { return withBlob (1 << 20); }, false },

        // What the framework's writer never produces.
        { "IntegerOfTheWrongLength",
          [] {
              return StateBytes().name ("H").count (1).name ("i").count (3).raw ({ 1, 0, 0 }).count (0);
          },
          false },
        { "UnknownValueType",
          [] {
              return StateBytes().name ("H").count (1).name ("x").count (3).raw ({ 42, 0, 0 }).count (0);
          },
          false },
        { "EmptyPropertyName", [] { return StateBytes().name ("H").count (1).name ("").count (0).count (0); }, false },

        // Text that is not UTF-8.
        { "TypeNameCutInsideACharacter", [] { return StateBytes().name ("Halv\xc3").count (0).count (0); }, false },
        { "PropertyNameWithAStrayByte",
          []
          {
              return StateBytes()
                  .name ("Halvane")
                  .count (0)
                  .count (1)
                  .name ("PARAM")
                  .count (2)
                  .name ("id")
                  .stringValue ("lpKnob")
                  .name ("va\xfflue")
                  .doubleValue (9000.0)
                  .count (0);
          },
          false },
        { "OverlongCharacterInAPresetName",
          []
          {
              return StateBytes()
                  .name ("Halvane")
                  .count (1)
                  .name ("Current_Selected_Preset")
                  .stringValue ("\xc0\xaf")
                  .count (1)
                  .parameter ("lpKnob", 9000.0);
          },
          false },
        { "SurrogateInAPresetName",
          []
          {
              return StateBytes()
                  .name ("Halvane")
                  .count (1)
                  .name ("Current_Selected_Preset")
                  .stringValue ("War\xed\xa0\x80m")
                  .count (1)
                  .parameter ("lpKnob", 9000.0);
          },
          false },

        // Values that are not finite numbers are absent: the parameter keeps its value.
        { "NaNValue",
          []
          { return StateBytes().name ("Halvane").count (0).count (2).parameter ("driveKnob", nan).parameter ("lpKnob", 9000.0); },
          true,
          { { "lpKnob", 9000.0f } } },
        { "InfiniteValues",
          []
          {
              return StateBytes()
                  .name ("Halvane")
                  .count (0)
                  .count (3)
                  .parameter ("hpKnob", inf)
                  .parameter ("intrimKnob", -inf)
                  .parameter ("lpKnob", 9000.0);
          },
          true,
          { { "lpKnob", 9000.0f } } },
        { "ValueBeyondSinglePrecision",
          [] {
              return StateBytes()
                  .name ("Halvane")
                  .count (0)
                  .count (2)
                  .parameter ("outtrimKnob", 1.0e300)
                  .parameter ("lpKnob", 9000.0);
          },
          true,
          { { "lpKnob", 9000.0f } } },
        { "NaNAndInfinityAsText",
          []
          {
              return StateBytes()
                  .name ("Halvane")
                  .count (0)
                  .count (3)
                  .name ("PARAM")
                  .count (2)
                  .name ("id")
                  .stringValue ("drymixKnob")
                  .name ("value")
                  .stringValue ("nan")
                  .count (0)
                  .name ("PARAM")
                  .count (2)
                  .name ("id")
                  .stringValue ("outPKnob")
                  .name ("value")
                  .stringValue ("-inf")
                  .count (0)
                  .parameter ("lpKnob", 9000.0);
          },
          true,
          { { "lpKnob", 9000.0f } } },
        { "EveryParameterNaN",
          []
          {
              StateBytes b;
              // The child count is taken from the baseline so the block holds exactly one NaN
              // child per baseline parameter; the case expects a restore in which nothing moves.
              b.name ("Halvane").count (0).count ((int64_t) baseline.size());

              for (const auto& [id, value] : baseline)
                  b.parameter (id.toRawUTF8(), nan);

              return b;
          },
          true },

        // An "id" that is a double NaN names nothing; it must not be turned into text.
        { "ParameterIdThatIsANaN",
          []
          {
              return StateBytes().raw ({ 0x48, 0x61, 0x6c, 0x76, 0x61, 0x6e, 0x65, 0x00, 0x00, 0x01, 0x01, 0x50,
                                         0x41, 0x52, 0x41, 0x4d, 0x00, 0x01, 0x01, 0x69, 0x64, 0x00, 0x01, 0x09,
                                         0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf8, 0x7f, 0x00 });
          },
          true },

        // Well-formed blocks within the bounds are read as before.
        { "ThreeLevels",
          []
          {
              return StateBytes()
                  .name ("Halvane")
                  .count (0)
                  .count (1)
                  .name ("PARAM")
                  .count (2)
                  .name ("id")
                  .stringValue ("lpKnob")
                  .name ("value")
                  .doubleValue (9000.0)
                  .count (1)
                  .name ("extra")
                  .count (0)
                  .count (0);
          },
          true,
          { { "lpKnob", 9000.0f } } },
        { "UTF8PresetNameAndBytesAfterTheTree",
          []
          {
              return StateBytes()
                  .name ("Halvane")
                  .count (1)
                  .name ("Current_Selected_Preset")
                  .stringValue ("W\xc3\xa4rme \xe2\x99\xab")
                  .count (1)
                  .parameter ("lpKnob", 9000.0)
                  .raw ({ 0xff, 0xfe, 0 });
          },
          true,
          { { "lpKnob", 9000.0f } } },
        { "JustUnderOneMebibyte", [] { return withBlob ((1 << 20) - 64); }, true, { { "lpKnob", 9000.0f } } },
    };

    // All cases share one processor made once for the suite. SetUp returns it to the baseline
    // before each case, so no case depends on what ran before it.
    class HostileState : public testing::TestWithParam<HostileCase>
    {
    protected:
        static void SetUpTestSuite()
        {
            clearDocumentsFolder();
            // release() hands ownership to the static pointer; TearDownTestSuite deletes it.
            processor = makeProcessor().release();

            for (const auto& [id, value] : baseline)
                setParameter (*processor, id.toRawUTF8(), value);

            // Captured after every baseline parameter is set and before prepare; every
            // non-restoring case must leave stateOf byte for byte equal to this.
            baselineState = new juce::MemoryBlock (stateOf (*processor));
            prepare (*processor, 44100.0, 64);
        }

        static void TearDownTestSuite()
        {
            delete processor;
            delete baselineState;
            processor = nullptr;
            baselineState = nullptr;
        }

        void SetUp() override
        {
            // ASSERT stops the case if the baseline cannot be reproduced, since every comparison
            // below assumes this starting point.
            restore (*processor, *baselineState);
            ASSERT_EQ (stateOf (*processor), *baselineState);
        }

        // Each parameter's plain value must be finite and inside its range, and its normalised
        // value inside 0 to 1, which catches a value that was restored but never clamped.
        static void expectEveryParameterFiniteAndInRange()
        {
            for (auto* p : processor->getParameters())
            {
                auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
                const float plain = parameterValue (*processor, ranged->paramID.toRawUTF8());
                EXPECT_TRUE (std::isfinite (plain)) << ranged->paramID;
                EXPECT_GE (p->getValue(), 0.0f) << ranged->paramID;
                EXPECT_LE (p->getValue(), 1.0f) << ranged->paramID;
                EXPECT_GE (plain, ranged->getNormalisableRange().start) << ranged->paramID;
                EXPECT_LE (plain, ranged->getNormalisableRange().end) << ranged->paramID;
            }
        }

        // Four 64-sample blocks of one continuous sine at amplitude 0.5. The phase index block *
        // 64 + i carries the wave on across blocks, and the first non-finite sample stops the
        // check with its block and index.
        static void expectFiniteOutput()
        {
            juce::AudioBuffer<float> buffer (2, 64);

            for (int block = 0; block < 4; ++block)
            {
                for (int i = 0; i < 64; ++i)
                    for (int channel = 0; channel < 2; ++channel)
                        buffer.setSample (channel, i, 0.5f * std::sin (0.05f * (float) (block * 64 + i)));

                processInPlace (*processor, buffer);

                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < 64; ++i)
                        ASSERT_TRUE (std::isfinite (buffer.getSample (channel, i))) << "block " << block << " sample " << i;
            }
        }

        // Static so that the static suite set-up and tear-down can reach them; raw pointers
        // because they live from SetUpTestSuite to TearDownTestSuite.
        static CorvellAudioProcessor* processor;
        static juce::MemoryBlock* baselineState;
    };

    CorvellAudioProcessor* HostileState::processor = nullptr;
    juce::MemoryBlock* HostileState::baselineState = nullptr;

    // A restoring case must leave each baseline parameter at its `changes` value or its baseline
    // value, within 1e-4; any other case must leave the saved state unchanged. Either way, the
    // parameters, a fresh save and the audio must all be finite afterwards.
    TEST_P (HostileState, RestoresFullyOrChangesNothing)
    {
        const auto& c = GetParam();
        // The bytes are built here, while the test runs, not when the case table is defined.
        const auto block = c.bytes().block();

        restore (*processor, block);

        if (c.restores)
        {
            for (const auto& [id, value] : baseline)
            {
                const auto expected = c.changes.count (id) != 0 ? c.changes.at (id) : value;
                EXPECT_NEAR (parameterValue (*processor, id.toRawUTF8()), expected, 1.0e-4f) << id;
            }
        }
        else
        {
            EXPECT_EQ (stateOf (*processor), *baselineState);
        }

        expectEveryParameterFiniteAndInRange();
        // Saves again and parses the result, so a non-finite number that reached the tree without
        // reaching a parameter is caught too.
        EXPECT_FALSE (treeHoldsNonFiniteNumber (treeOf (stateOf (*processor))));
        expectFiniteOutput();
    }

    // The name generator turns each case's name into its test name, so the names must be unique
    // and made only of letters and digits.
    INSTANTIATE_TEST_SUITE_P (CraftedBlocks, HostileState, testing::ValuesIn (hostileCases),
                              [] (const testing::TestParamInfo<HostileCase>& info) { return std::string (info.param.name); });
}
