#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class CorvellAudioProcessor;
class PresetBox;

/** The preset folder, its file list and the saving and loading of preset files,
    which hold exactly the bytes of the plug-in's saved state. */
class ProcessorPresetManager
{
public:
    ProcessorPresetManager (CorvellAudioProcessor& processor,
                            juce::AudioProcessorValueTreeState& state,
                            const juce::File& folder,
                            const juce::String& extension);
    ~ProcessorPresetManager();

    void savePreset (juce::ValueTree::Listener* listenerToExclude, juce::File target);
    void loadPreset (juce::File file, PresetBox* box);
    void createDefaultPresetIfMissing();

    CorvellAudioProcessor& ownerProcessor;
    juce::AudioProcessorValueTreeState& parameterState;
    juce::Identifier presetModifiedId { "Preset_Has_Been_Modified" };
    juce::Identifier currentPresetId { "Current_Selected_Preset" };
    juce::Array<juce::File> presetFiles;
    juce::File presetDirectory;
    juce::String presetExtension;
};
