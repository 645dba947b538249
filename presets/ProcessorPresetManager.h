#pragma once

#include "presets/PresetFileDialog.h"
#include "presets/PresetProblemReport.h"
#include "processor/ParameterIds.h"

#include <juce_audio_processors/juce_audio_processors.h>

class CorvellAudioProcessor;
class PresetBox;

/** The preset folder, its file list and the saving and loading of preset files,
    which hold exactly the bytes of the plug-in's saved state. */
class ProcessorPresetManager
{
public:
    ProcessorPresetManager (CorvellAudioProcessor& processor, juce::AudioProcessorValueTreeState& state, const juce::File& folder,
                            const juce::String& extension);
    ~ProcessorPresetManager();

    /** Writes the current state to target; an empty target asks the user first.
        The two preset properties are set without notifying listenerToExclude.
        True when the preset was written; on failure the file, the name, the
        marker and the parameters are as they were and the user is told. */
    bool savePreset (juce::ValueTree::Listener* listenerToExclude, juce::File target);

    /** Restores the state from file; a path that does not exist asks the user
        first. The box, when given and still open, is rebound to the restored
        tree. A file that is refused changes nothing and the user is told. */
    void loadPreset (juce::File file, PresetBox* box);

    void createDefaultPresetIfMissing();

    /** False when the user's documents folder could not be found: the preset
        folder is then an empty file and the menu stays empty. */
    bool hasPresetFolder() const;

    CorvellAudioProcessor& ownerProcessor;
    juce::AudioProcessorValueTreeState& parameterState;
    juce::Identifier presetModifiedId { StateProperties::presetHasBeenModified };
    juce::Identifier currentPresetId { StateProperties::currentSelectedPreset };
    juce::Array<juce::File> presetFiles;
    juce::File presetDirectory;
    juce::String presetExtension;

    /** Runs the save and open dialogs; replaceable so tests can answer them. */
    PresetFileDialog fileDialog { runNativePresetFileDialog };

    /** Tells the user of a failed save, load or delete; replaceable for tests. */
    PresetProblemReport reportProblem { showPresetProblemAsync };

private:
    PresetFileDialogRequest saveDialogRequest() const;
    PresetFileDialogRequest openDialogRequest() const;
    juce::File askForFile (const PresetFileDialogRequest& request, bool& managerGone);
    juce::Result writePreset (juce::ValueTree::Listener* listenerToExclude, const juce::File& target);
    void setPresetProperties (juce::ValueTree::Listener* listenerToExclude, const juce::var& name, const juce::var& modified);

    JUCE_DECLARE_WEAK_REFERENCEABLE (ProcessorPresetManager)
    JUCE_DECLARE_NON_COPYABLE (ProcessorPresetManager)
};
