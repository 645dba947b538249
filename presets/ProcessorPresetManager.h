#pragma once

#include "presets/PresetFileDialog.h"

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

    /** Writes the current state to target; an empty target asks the user first.
        The two preset properties are set without notifying listenerToExclude. */
    void savePreset (juce::ValueTree::Listener* listenerToExclude, juce::File target);

    /** Restores the state from file; a path that does not exist asks the user
        first. The box, when given, is rebound to the restored tree. */
    void loadPreset (juce::File file, PresetBox* box);

    void createDefaultPresetIfMissing();

    CorvellAudioProcessor& ownerProcessor;
    juce::AudioProcessorValueTreeState& parameterState;
    juce::Identifier presetModifiedId { "Preset_Has_Been_Modified" };
    juce::Identifier currentPresetId { "Current_Selected_Preset" };
    juce::Array<juce::File> presetFiles;
    juce::File presetDirectory;
    juce::String presetExtension;

    /** Runs the save and open dialogs; replaceable so tests can answer them. */
    PresetFileDialog fileDialog { runNativePresetFileDialog };

private:
    PresetFileDialogRequest saveDialogRequest() const;
    PresetFileDialogRequest openDialogRequest() const;

    JUCE_DECLARE_NON_COPYABLE (ProcessorPresetManager)
};
