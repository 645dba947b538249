#include "presets/ProcessorPresetManager.h"

#include "presets/PresetBox.h"
#include "processor/PluginProcessor.h"

ProcessorPresetManager::ProcessorPresetManager (CorvellAudioProcessor& processor,
                                                juce::AudioProcessorValueTreeState& state,
                                                const juce::File& folder,
                                                const juce::String& extension)
    : ownerProcessor (processor),
      parameterState (state),
      presetDirectory (folder),
      presetExtension (extension)
{
    if (! presetDirectory.exists())
        presetDirectory.createDirectory();

    parameterState.state.setProperty (currentPresetId, "Default", nullptr);
    parameterState.state.setProperty (presetModifiedId, false, nullptr);

    createDefaultPresetIfMissing();
}

ProcessorPresetManager::~ProcessorPresetManager() = default;

void ProcessorPresetManager::createDefaultPresetIfMissing()
{
    const auto defaultPreset = presetDirectory.getChildFile ("Default" + presetExtension);

    // A default preset the user has changed is theirs: never rewrite it.
    if (! defaultPreset.existsAsFile())
        savePreset (nullptr, defaultPreset);
}

//==============================================================================
PresetFileDialogRequest ProcessorPresetManager::saveDialogRequest() const
{
    PresetFileDialogRequest request;
    request.forSaving = true;
    request.title = "Choose output file location...";
    request.initialFileOrDirectory = presetDirectory.getNonexistentChildFile ("New Preset", presetExtension, true);
    request.filePatterns = "*" + presetExtension;
    request.browserFlags = juce::FileBrowserComponent::saveMode
                         | juce::FileBrowserComponent::canSelectFiles
                         | juce::FileBrowserComponent::warnAboutOverwriting;
    return request;
}

PresetFileDialogRequest ProcessorPresetManager::openDialogRequest() const
{
    PresetFileDialogRequest request;
    request.forSaving = false;
    request.title = "Choose preset...";
    request.initialFileOrDirectory = presetDirectory;
    request.filePatterns = "*" + presetExtension;
    request.browserFlags = juce::FileBrowserComponent::openMode
                         | juce::FileBrowserComponent::canSelectFiles;
    return request;
}

//==============================================================================
void ProcessorPresetManager::savePreset (juce::ValueTree::Listener* listenerToExclude, juce::File target)
{
    juce::MemoryBlock bytes;

    if (target == juce::File())
    {
        target = fileDialog (saveDialogRequest());

        // Cancelled: the current preset keeps its name and its modified mark.
        if (target == juce::File())
            return;
    }

    // Bring the tree up to date before naming the preset: a parameter change
    // still waiting for the value-tree state's timer would otherwise reach the
    // tree after the save and mark the new preset modified at once.
    parameterState.copyState();

    if (target.existsAsFile())
        target.deleteFile();

    const auto name = target.getFileNameWithoutExtension();
    auto& tree = parameterState.state;

    if (listenerToExclude != nullptr)
    {
        tree.setPropertyExcludingListener (listenerToExclude, currentPresetId, name, nullptr);
        tree.setPropertyExcludingListener (listenerToExclude, presetModifiedId, false, nullptr);
    }
    else
    {
        tree.setProperty (currentPresetId, name, nullptr);
        tree.setProperty (presetModifiedId, false, nullptr);
    }

    // The state is taken after naming it, so the file carries its own name.
    ownerProcessor.getStateInformation (bytes);

    juce::FileOutputStream stream (target, 16384);

    if (stream.openedOk())
    {
        // If the old file could not be deleted, do not append to it.
        stream.setPosition (0);
        stream.truncate();
        stream.write (bytes.getData(), bytes.getSize());
    }
}

void ProcessorPresetManager::loadPreset (juce::File file, PresetBox* box)
{
    juce::MemoryBlock bytes;

    if (! file.exists())
    {
        const auto chosen = fileDialog (openDialogRequest());

        if (chosen != juce::File())
            file = chosen;
    }

    // A folder opens as a stream on POSIX systems but has nothing to read.
    if (file.isDirectory())
        return;

    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        return;

    // Stop when a read brings nothing, so a file that shrinks while being
    // read cannot keep this loop running.
    while (! stream.isExhausted())
        if (stream.readIntoMemoryBlock (bytes) == 0)
            break;

    ownerProcessor.setStateInformation (bytes.getData(), static_cast<int> (bytes.getSize()));

    if (box != nullptr)
        box->rebindValues();
}
