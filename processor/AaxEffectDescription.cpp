/*
 * Builds the description an AAX host registers: identity, names, category and meter count, then
 * one component for each pair of main input and output layouts the processor accepts.
 * describeAaxEffect walks index pairs into aaxLayoutList, checks each with acceptsMainLayouts, and
 * for each accepted pair calls describeComponent, which derives both plug-in IDs from those
 * indices through aaxPluginId. The list's order therefore fixes every ID, so reordering or
 * inserting layouts changes the IDs after them.
 */
#include "processor/AaxEffectDescription.h"

#ifndef JucePlugin_AAXDisableAudioSuite
// Unless the build defines it, AudioSuite stays enabled and every component gets an AudioSuite ID.
#define JucePlugin_AAXDisableAudioSuite 0
#endif

namespace
{
    // Packs the four characters big-endian, the first into the top byte; casting through uint8
    // keeps a char above 127 from sign-extending into higher bytes, and the fifth slot, the
    // terminator, is ignored.
    constexpr juce::uint32 fourCharCode (const char (&code)[5])
    {
        return (juce::uint32 (juce::uint8 (code[0])) << 24) | (juce::uint32 (juce::uint8 (code[1])) << 16)
               | (juce::uint32 (juce::uint8 (code[2])) << 8) | juce::uint32 (juce::uint8 (code[3]));
    }

    // Parameters whose category is one of the framework's meter kinds become host meters.
    int countMeterParameters (const juce::AudioProcessor& processor)
    {
        int meters = 0;

        // Only the upper 16 bits of the category are compared, so every category in that group
        // counts, whatever its lower half.
        for (auto* parameter : processor.getParameters())
            if (((static_cast<juce::uint32> (parameter->getCategory()) & 0xffff0000u) >> 16) == 2)
                ++meters;

        return meters;
    }

    bool acceptsMainLayouts (const juce::AudioProcessor& processor, const juce::AudioChannelSet& input,
                             const juce::AudioChannelSet& output)
    {
        // Starts from the current layout so any side-chain or auxiliary bus keeps its present set
        // and only bus 0 of each direction is tried; with no bus in a direction, that argument is
        // ignored.
        auto layout = processor.getBusesLayout();

        if (! layout.inputBuses.isEmpty())
            layout.inputBuses.getReference (0) = input;

        if (! layout.outputBuses.isEmpty())
            layout.outputBuses.getReference (0) = output;

        return processor.checkBusesLayoutSupported (layout);
    }

    AaxComponentDescription describeComponent (const juce::AudioProcessor& processor, int inputIndex, int outputIndex)
    {
        const auto& layouts = aaxLayoutList();

        AaxComponentDescription component;
        component.inputLayout = layouts[(size_t) inputIndex];
        component.outputLayout = layouts[(size_t) outputIndex];
        component.manufacturerId = (juce::uint32) JucePlugin_AAXManufacturerCode;
        component.productId = (juce::uint32) JucePlugin_AAXProductId;
        component.nativePluginId = aaxPluginId (inputIndex, outputIndex, false);
        // Zero stands for no AudioSuite variant.
        component.audioSuitePluginId = JucePlugin_AAXDisableAudioSuite ? 0u : aaxPluginId (inputIndex, outputIndex, true);
        component.canBypass = ! JucePlugin_AAXDisableBypass;
        component.multiMonoSupported = ! JucePlugin_AAXDisableMultiMono;
        component.observesTransportState = true;
        // One node for MIDI in and one for MIDI out, so 0 to 2; a MIDI effect gets both.
        component.midiNodes = (JucePlugin_WantsMidiInput || JucePlugin_IsMidiEffect ? 1 : 0)
                              + (JucePlugin_ProducesMidiOutput || JucePlugin_IsSynth || JucePlugin_IsMidiEffect ? 1 : 0);

        const auto* sideChain = processor.getBus (true, 1);
        // A side-chain input is declared only when a second input bus exists and is currently
        // mono.
        component.sideChainInput = sideChain != nullptr && sideChain->getCurrentLayout() == juce::AudioChannelSet::mono();
        // Output buses beyond the main one, clamped to 0..15: one bus gives 0, none gives -1
        // clamped to 0, twenty give 15.
        component.auxOutputStems = juce::jlimit (0, 15, processor.getBusCount (false) - 1);
        return component;
    }
}

const std::vector<juce::AudioChannelSet>& aaxLayoutList()
{
    // Built once on the first call; a layout's position is its index in the plug-in IDs, with 0
    // meaning no bus.
    static const std::vector<juce::AudioChannelSet> layouts { juce::AudioChannelSet::disabled(),
                                                              juce::AudioChannelSet::mono(),
                                                              juce::AudioChannelSet::stereo(),
                                                              juce::AudioChannelSet::createLCR(),
                                                              juce::AudioChannelSet::createLCRS(),
                                                              juce::AudioChannelSet::quadraphonic(),
                                                              juce::AudioChannelSet::create5point0(),
                                                              juce::AudioChannelSet::create5point1(),
                                                              juce::AudioChannelSet::create6point0(),
                                                              juce::AudioChannelSet::create6point1(),
                                                              juce::AudioChannelSet::create7point0(),
                                                              juce::AudioChannelSet::create7point1(),
                                                              juce::AudioChannelSet::create7point0SDDS(),
                                                              juce::AudioChannelSet::create7point1SDDS(),
                                                              juce::AudioChannelSet::create7point0point2(),
                                                              juce::AudioChannelSet::create7point1point2(),
                                                              juce::AudioChannelSet::ambisonic (1),
                                                              juce::AudioChannelSet::ambisonic (2),
                                                              juce::AudioChannelSet::ambisonic (3) };

    return layouts;
}

juce::uint32 aaxPluginId (int inputLayoutIndex, int outputLayoutIndex, bool forAudioSuite)
{
    const auto base = forAudioSuite ? fourCharCode ("jyaa") : fourCharCode ("jcaa");
    // Input index in the upper byte of the offset, output in the lower: input 2, output 2 adds 514
    // to the base; pairs stay distinct because there are fewer than 256 layouts.
    return base + (juce::uint32) (inputLayoutIndex * 256 + outputLayoutIndex);
}

AaxEffectDescription describeAaxEffect (const juce::AudioProcessor& processor)
{
    AaxEffectDescription description;
    description.identifier = JUCE_STRINGIFY (JucePlugin_AAXIdentifier);
    description.manufacturerName = JucePlugin_Manufacturer;
    description.packageNames = { JucePlugin_Desc, JucePlugin_Name };
    description.packageVersion = (juce::uint32) JucePlugin_VersionCode;

    description.names = processor.getAlternateDisplayNames();
    // The plug-in name goes first and later copies of it, compared case-sensitively, are dropped.
    description.names.insert (0, JucePlugin_Name);
    description.names.removeDuplicates (false);
    description.category = (juce::uint32) JucePlugin_AAXCategory;
    description.hostMeters = countMeterParameters (processor);

    // A bus the processor has is offered every real layout; a missing one only "disabled".
    const int layoutCount = (int) aaxLayoutList().size();
    // With buses, indices run from 1 to layoutCount - 1, skipping disabled; without, only index 0.
    // A processor with both directions tries 18 × 18 = 324 pairs, one with no input tries 18.
    const int firstInput = processor.getBusCount (true) > 0 ? 1 : 0;
    const int lastInput = processor.getBusCount (true) > 0 ? layoutCount : 1;
    const int firstOutput = processor.getBusCount (false) > 0 ? 1 : 0;
    const int lastOutput = processor.getBusCount (false) > 0 ? layoutCount : 1;

    for (int input = firstInput; input < lastInput; ++input)
        for (int output = firstOutput; output < lastOutput; ++output)
            if (acceptsMainLayouts (processor, aaxLayoutList()[(size_t) input], aaxLayoutList()[(size_t) output]))
                description.components.push_back (describeComponent (processor, input, output));

    return description;
}
