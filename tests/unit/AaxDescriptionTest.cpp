/*
 * Checks the AAX effect description built from a fresh processor: its identity fields, exactly two
 * components (a mono insert and a stereo insert) with their four-character plug-in IDs, and that
 * aaxPluginId agrees with the processor's own getAAXPluginIDForMainBusConfig for every pair of the
 * 19 listed layouts. The fixture's SetUp clears the documents folder, makes a processor and
 * describes it, in that order, before each test, so every test reads a description of its own
 * processor.
 */
#include "processor/AaxEffectDescription.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

using namespace halvane::test;

namespace
{
    // Packs four characters big-endian, the first in the top byte: "jcbb" gives 0x6A636262, as
    // checked at the end of OffersMonoAndStereoInsertsOnly. Each char goes through uint8 first, so
    // a byte above 0x7F cannot sign-extend into the higher bytes.
    constexpr juce::uint32 code (const char (&c)[5])
    {
        return (juce::uint32 (juce::uint8 (c[0])) << 24) | (juce::uint32 (juce::uint8 (c[1])) << 16)
               | (juce::uint32 (juce::uint8 (c[2])) << 8) | juce::uint32 (juce::uint8 (c[3]));
    }

    class AaxDescription : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            clearDocumentsFolder();
            processor = makeProcessor();
            description = describeAaxEffect (*processor);
        }

        std::unique_ptr<CorvellAudioProcessor> processor;
        AaxEffectDescription description;
    };
}

TEST_F (AaxDescription, TheCollectionAndEffectCarryThePluginIdentity)
{
    EXPECT_EQ (description.identifier, "example.ardwyn.halvane");
    EXPECT_EQ (description.manufacturerName, "Ardwyn");
    EXPECT_EQ (description.packageNames, juce::StringArray ({ "Halvane", "Halvane" }));
    EXPECT_EQ (description.packageVersion, 0x00010200u);
    EXPECT_EQ (description.names, juce::StringArray ({ "Halvane" }));
    EXPECT_EQ (description.category, 0x40u); // Harmonic
    EXPECT_EQ (description.hostMeters, 0);
}

TEST_F (AaxDescription, OffersMonoAndStereoInsertsOnly)
{
    struct Expected
    {
        juce::AudioChannelSet layout;
        juce::uint32 native, audioSuite;
    };
    const Expected expected[] = {
        { juce::AudioChannelSet::mono(), code ("jcbb"), code ("jybb") },
        { juce::AudioChannelSet::stereo(), code ("jccc"), code ("jycc") },
    };

    // An ASSERT rather than an EXPECT: the loop below indexes expected[i], which must not run past
    // the two rows.
    ASSERT_EQ (description.components.size(), std::size (expected));

    for (size_t i = 0; i < description.components.size(); ++i)
    {
        const auto& component = description.components[i];
        // Tags every failure in this iteration with the layout's name, so a mismatch says whether
        // the mono or the stereo component failed.
        SCOPED_TRACE (component.inputLayout.getDescription().toStdString());

        EXPECT_EQ (component.inputLayout, expected[i].layout);
        EXPECT_EQ (component.outputLayout, expected[i].layout);
        EXPECT_EQ (component.nativePluginId, expected[i].native);
        EXPECT_EQ (component.audioSuitePluginId, expected[i].audioSuite);
        EXPECT_EQ (component.manufacturerId, 0x4D616E75u); // 'Manu'
        EXPECT_EQ (component.productId, code ("HALV"));
        EXPECT_TRUE (component.canBypass);
        EXPECT_TRUE (component.multiMonoSupported);
        EXPECT_TRUE (component.observesTransportState);
        EXPECT_EQ (component.midiNodes, 0);
        EXPECT_FALSE (component.sideChainInput);
        EXPECT_EQ (component.auxOutputStems, 0);
    }

    // Pins the helper itself to known values, so a fault in code() cannot make both sides of the
    // comparisons above agree.
    EXPECT_EQ (code ("jcbb"), 0x6A636262u);
    EXPECT_EQ (code ("jycc"), 0x6A796363u);
}

TEST_F (AaxDescription, NoMixedOrSurroundInsertIsOffered)
{
    for (const auto& component : description.components)
    {
        // Every component's input layout equals its output layout, and no output is 5.1.
        EXPECT_EQ (component.inputLayout, component.outputLayout);
        EXPECT_NE (component.outputLayout, juce::AudioChannelSet::create5point1());
    }
}

TEST_F (AaxDescription, PluginIdsFollowTheFrameworksRuleForEveryLayoutPair)
{
    const auto& layouts = aaxLayoutList();
    // Checked before the loops, which index layouts by position; the loops then compare 19 x 19 x
    // 2 = 722 IDs and stop at the first mismatch, printing the input index, the output index and
    // the audioSuite flag.
    ASSERT_EQ (layouts.size(), 19u);
    EXPECT_EQ (layouts[0], juce::AudioChannelSet::disabled());
    EXPECT_EQ (layouts[1], juce::AudioChannelSet::mono());
    EXPECT_EQ (layouts[2], juce::AudioChannelSet::stereo());

    // The framework computes the same IDs on its own; the wrapper publishes its answer.
    for (int in = 0; in < (int) layouts.size(); ++in)
        for (int out = 0; out < (int) layouts.size(); ++out)
            for (bool audioSuite : { false, true })
                ASSERT_EQ ((juce::int32) aaxPluginId (in, out, audioSuite),
                           processor->getAAXPluginIDForMainBusConfig (layouts[(size_t) in], layouts[(size_t) out], audioSuite))
                    << in << " " << out << " " << audioSuite;
}
