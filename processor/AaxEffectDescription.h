#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** One AAX component: the plug-in on one main-bus layout. */
struct AaxComponentDescription
{
    juce::AudioChannelSet inputLayout, outputLayout;
    juce::uint32 manufacturerId = 0;
    juce::uint32 productId = 0;
    juce::uint32 nativePluginId = 0;
    juce::uint32 audioSuitePluginId = 0; // 0 when AudioSuite is not offered
    bool canBypass = false;
    bool multiMonoSupported = false;
    bool observesTransportState = false;
    int midiNodes = 0;
    bool sideChainInput = false;
    int auxOutputStems = 0;
};

/** What the AAX wrapper registers for the plug-in: the collection's fields and
    the effect description with one component per accepted layout. */
struct AaxEffectDescription
{
    juce::String identifier;
    juce::String manufacturerName;
    juce::StringArray packageNames;
    juce::uint32 packageVersion = 0;

    juce::StringArray names;
    juce::uint32 category = 0;
    int hostMeters = 0;
    std::vector<AaxComponentDescription> components;
};

/** Computes, from the build's plug-in identity and from what the processor
    accepts, the description JUCE's AAX wrapper would publish. Builds without
    the AAX SDK use it to check the AAX identity; nothing on the audio path
    calls it. */
AaxEffectDescription describeAaxEffect (const juce::AudioProcessor& processor);

/** The layouts AAX knows, in the order whose positions make up the plug-in IDs
    (0 disabled, 1 mono, 2 stereo, ...). */
const std::vector<juce::AudioChannelSet>& aaxLayoutList();

/** 'jcaa' (native) or 'jyaa' (AudioSuite) plus input index * 256 + output index. */
juce::uint32 aaxPluginId (int inputLayoutIndex, int outputLayoutIndex, bool forAudioSuite);
