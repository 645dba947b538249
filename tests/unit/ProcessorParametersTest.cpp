/*
 * Checks the parameters hosts see against a table written here: order, IDs, names, labels, types,
 * ranges, steps and defaults. The processor's own parameterTable must state the same rows and
 * point at the members that hold the live values. Further tests cover step snapping, accepted bus
 * layouts, the declared buses, and fixed answers about the name, MIDI, programs, an unprepared
 * processBlock and the plug-in factory.
 */
#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

using namespace halvane::test;

namespace
{
    // One expected parameter. minimum, maximum and step are checked only for knobs, not switches.
    struct ParameterRow
    {
        const char* id;
        const char* name;
        bool isSwitch;
        float minimum, maximum, step, defaultValue;
    };

    // The order is the order hosts list the parameters in.
    const ParameterRow parameterTable[] = {
        { "intrimKnob", "Input Adj", false, -12.0f, 12.0f, 0.1f, 0.0f },
        { "outtrimKnob", "Output Adj", false, -12.0f, 12.0f, 0.1f, 0.0f },
        { "drymixKnob", "Dry Mix", false, 0.0f, 100.0f, 0.01f, 100.0f },
        { "driveKnob", "Bias", false, 0.1f, 1.0f, 0.01f, 0.1f },
        { "outPKnob", "Output", false, -12.0f, 12.0f, 0.01f, 0.0f },
        { "lpKnob", "Low Pass Filter", false, 8000.0f, 20000.0f, 1.0f, 20000.0f },
        { "hpKnob", "High Pass Filter", false, 20.0f, 110.0f, 1.0f, 20.0f },
        { "ultraButton", "Ultra Mode", true, 0.0f, 1.0f, 1.0f, 0.0f },
        { "powerButton", "Power Switch", true, 0.0f, 1.0f, 1.0f, 1.0f },
        { "OVDButton", "Overdrive", true, 0.0f, 1.0f, 1.0f, 0.0f },
        { "ZButton", "Impedance", true, 0.0f, 1.0f, 1.0f, 0.0f },
        { "AGButton", "AutoGain", true, 0.0f, 1.0f, 1.0f, 1.0f },
        { "PhaseButton", "Phase Switch", true, 0.0f, 1.0f, 1.0f, 0.0f },
    };

    class ProcessorParameters : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            clearDocumentsFolder();
            processor = makeProcessor();
        }

        std::unique_ptr<CorvellAudioProcessor> processor;
    };
}

TEST_F (ProcessorParameters, HostsSeeTheThirteenParametersInTableOrder)
{
    const auto& parameters = processor->getParameters();
    ASSERT_EQ (parameters.size(), (int) std::size (parameterTable));

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& row = parameterTable[i];
        SCOPED_TRACE (row.id);

        // Every parameter must carry an ID. The cast fails, and the test stops, for any that does
        // not.
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), row.id);
        // Every parameter is expected to report version hint 0.
        EXPECT_EQ (withId->getVersionHint(), 0);
        EXPECT_EQ (withId->getName (100), row.name);
        EXPECT_EQ (withId->getLabel(), row.id); // the unit hosts show is the ID itself
        EXPECT_FLOAT_EQ (parameterValue (*processor, row.id), row.defaultValue);

        if (row.isSwitch)
        {
            auto* toggle = dynamic_cast<juce::AudioParameterBool*> (parameters[i]);
            ASSERT_NE (toggle, nullptr);
            // For a switch, the normalised default 0 or 1 equals its plain default.
            EXPECT_EQ (parameters[i]->getDefaultValue(), row.defaultValue);
        }
        else
        {
            auto* knob = dynamic_cast<juce::AudioParameterFloat*> (parameters[i]);
            ASSERT_NE (knob, nullptr);
            EXPECT_EQ (knob->getCategory(), juce::AudioProcessorParameter::genericParameter);
            EXPECT_EQ (knob->range.start, row.minimum);
            EXPECT_EQ (knob->range.end, row.maximum);
            EXPECT_EQ (knob->range.interval, row.step); // the same single-precision step
            EXPECT_EQ (knob->range.skew, 1.0f);
            EXPECT_FALSE (knob->range.symmetricSkew);
            // Converting the normalised default back into the range must give the plain default.
            EXPECT_FLOAT_EQ (knob->convertFrom0to1 (parameters[i]->getDefaultValue()), row.defaultValue);
        }
    }
}

// The plug-in's own table, from which the layout, the raw values and the
// editor's controls are made, states exactly the parameters above.
TEST_F (ProcessorParameters, TheParameterTableStatesTheParametersAndFillsEachRawValue)
{
    // The processor's own static table, compared row by row with the local one.
    const auto& table = CorvellAudioProcessor::parameterTable;
    ASSERT_EQ (table.size(), std::size (parameterTable));

    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& row = parameterTable[i];
        const auto& stated = table[i];
        SCOPED_TRACE (row.id);

        EXPECT_STREQ (stated.id, row.id);
        EXPECT_STREQ (stated.name, row.name);
        EXPECT_EQ (stated.kind == ParameterSpec::Kind::toggle, row.isSwitch);
        EXPECT_EQ (stated.defaultValue, row.defaultValue);

        if (! row.isSwitch)
        {
            EXPECT_EQ (stated.minimum, row.minimum);
            EXPECT_EQ (stated.maximum, row.maximum);
            EXPECT_EQ (stated.step, row.step);
            EXPECT_EQ (stated.skew, 1.0f);
        }

        // The member the chain reads follows the parameter's own value.
        if (row.isSwitch)
        {
            EXPECT_EQ (stated.knobValue, nullptr);
            // toggleValue is a pointer to member. Applied to the processor, it must give the same
            // raw-value pointer the value-tree state hands out for that ID.
            EXPECT_EQ (processor.get()->*stated.toggleValue, processor->getValueTreeState().getRawParameterValue (row.id));
        }
        else
        {
            ASSERT_EQ (stated.toggleValue, nullptr);
            // A quarter of the way into the range; for intrimKnob, -12 + 24 × 0.25 = -6.
            const float inRange = row.minimum + (row.maximum - row.minimum) * 0.25f;
            setParameter (*processor, row.id, inRange);
            // Reading the knob's member must give the value the parameter now holds.
            EXPECT_EQ ((processor.get()->*stated.knobValue).read(), parameterValue (*processor, row.id));
        }
    }
}

// Requested values are snapped to the step and clamped to the range. For example, 0.123 with step
// 0.1 gives 0.1, and hpKnob at 500 is held at its maximum of 110.
TEST_F (ProcessorParameters, ValuesSnapToTheStep)
{
    struct Case
    {
        const char* id;
        float requested, expected, step;
    };
    const Case cases[] = {
        { "intrimKnob", 0.123f, 0.1f, 0.1f },     { "outPKnob", 4.567f, 4.57f, 0.01f }, { "lpKnob", 8000.4f, 8000.0f, 1.0f },
        { "drymixKnob", 33.335f, 33.34f, 0.01f }, { "hpKnob", 500.0f, 110.0f, 1.0f }, // beyond the range: clamped
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        setParameter (*processor, c.id, c.requested);
        // Far below half a step, which is what a missing snap would leave; far
        // above the single-precision rounding of the snap itself.
        EXPECT_NEAR (parameterValue (*processor, c.id), c.expected, c.step * 0.01f);
    }
}

// Only mono to mono and stereo to stereo are accepted. Disabled buses, one-channel discrete sets,
// surround sets and unequal pairs are all refused.
TEST_F (ProcessorParameters, AcceptsOnlyEqualMonoOrStereoLayouts)
{
    using Set = juce::AudioChannelSet;

    struct Case
    {
        const char* what;
        Set input, output;
        bool accepted;
    };
    const Case cases[] = {
        { "mono/mono", Set::mono(), Set::mono(), true },
        { "stereo/stereo", Set::stereo(), Set::stereo(), true },
        { "mono/stereo", Set::mono(), Set::stereo(), false },
        { "stereo/mono", Set::stereo(), Set::mono(), false },
        { "disabled/stereo", Set::disabled(), Set::stereo(), false },
        { "stereo/disabled", Set::stereo(), Set::disabled(), false },
        { "disabled/disabled", Set::disabled(), Set::disabled(), false },
        { "discrete 1/1", Set::discreteChannels (1), Set::discreteChannels (1), false },
        { "5.1/5.1", Set::create5point1(), Set::create5point1(), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor->isBusesLayoutSupported (layout), c.accepted);
        // The public check must agree with isBusesLayoutSupported for every case.
        EXPECT_EQ (processor->checkBusesLayoutSupported (layout), c.accepted);
    }

    // A layout with no output bus at all is refused.
    juce::AudioProcessor::BusesLayout noOutputBus;
    noOutputBus.inputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_FALSE (processor->isBusesLayoutSupported (noOutputBus));
}

TEST_F (ProcessorParameters, DeclaresStereoBusesNamedInputAndOutput)
{
    ASSERT_EQ (processor->getBusCount (true), 1);
    ASSERT_EQ (processor->getBusCount (false), 1);
    EXPECT_EQ (processor->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor->getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor->getBus (true, 0)->isEnabled());
}

TEST_F (ProcessorParameters, SimpleAnswers)
{
    EXPECT_EQ (processor->getName(), "Halvane");
    EXPECT_EQ (processor->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_FALSE (processor->isMidiEffect());
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_FALSE (processor->supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor->getBypassParameter(), nullptr);
    EXPECT_EQ (processor->getLatencySamples(), 0);
}

TEST_F (ProcessorParameters, OneProgramThatCannotBeChangedOrRenamed)
{
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getCurrentProgram(), 0);

    processor->setCurrentProgram (3);
    processor->changeProgramName (0, "Renamed");

    EXPECT_EQ (processor->getCurrentProgram(), 0);
    for (int index : { 0, 5, -1 })
        EXPECT_EQ (processor->getProgramName (index), juce::String());
}

// Before prepareToPlay, processBlock must leave every sample bit-for-bit unchanged, and both
// meters must stay at 0.
TEST_F (ProcessorParameters, ProcessBlockBeforePreparationLeavesTheBufferUntouched)
{
    juce::AudioBuffer<float> buffer (2, 64);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i, std::sin (0.1f * (float) i + (float) channel));

    juce::AudioBuffer<float> original;
    original.makeCopyOf (buffer);
    juce::MidiBuffer midi;

    // No prepareToPlay call comes first; that is the case under test.
    processor->processBlock (buffer, midi);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (channel, i), original.getSample (channel, i));

    EXPECT_EQ (processor->leftMeterLevel.load(), 0.0f);
    EXPECT_EQ (processor->rightMeterLevel.load(), 0.0f);
}

// The plug-in factory returns a new CorvellAudioProcessor with all 13 parameters.
TEST_F (ProcessorParameters, CreatePluginFilterMakesAFreshProcessor)
{
    std::unique_ptr<juce::AudioProcessor> made (createPluginFilter());
    ASSERT_NE (dynamic_cast<CorvellAudioProcessor*> (made.get()), nullptr);
    EXPECT_EQ (made->getParameters().size(), 13);
}
