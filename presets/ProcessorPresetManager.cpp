#include "presets/ProcessorPresetManager.h"

#include "presets/PresetBox.h"
#include "presets/PresetFileAccess.h"
#include "processor/PluginProcessor.h"
#include "processor/PresetName.h"
#include "processor/ValueTreeStateLock.h"

ProcessorPresetManager::ProcessorPresetManager (CorvellAudioProcessor& processor, juce::AudioProcessorValueTreeState& state,
                                                const juce::File& folder, const juce::String& extension)
    : ownerProcessor (processor),
      parameterState (state),
      presetDirectory (folder),
      presetExtension (extension)
{
    // Without a documents folder there is no preset folder (an empty file), and
    // nothing is written anywhere else in its place.
    if (hasPresetFolder() && ! presetDirectory.exists())
        presetDirectory.createDirectory();

    {
        const juce::ScopedLock lock (valueTreeStateLock (parameterState));
        parameterState.state.setProperty (currentPresetId, "Default", nullptr);
        parameterState.state.setProperty (presetModifiedId, false, nullptr);
    }

    createDefaultPresetIfMissing();
}

ProcessorPresetManager::~ProcessorPresetManager() = default;

bool ProcessorPresetManager::hasPresetFolder() const { return presetDirectory != juce::File(); }

void ProcessorPresetManager::createDefaultPresetIfMissing()
{
    if (! hasPresetFolder())
        return;

    const auto defaultPreset = presetDirectory.getChildFile ("Default" + presetExtension);

    // A default preset the user has changed is theirs: never rewrite it. One
    // that is empty or cannot be read (a full disk, a damaged copy) is no
    // preset at all, so it is written again. Nobody asked for this write, so
    // a failure is not shown.
    juce::MemoryBlock existing;

    if (! defaultPreset.existsAsFile() || PresetFileAccess::readPresetFile (defaultPreset, existing).failed()
        || existing.isEmpty())
    {
        writePreset (nullptr, defaultPreset);
    }
}

//==============================================================================
PresetFileDialogRequest ProcessorPresetManager::saveDialogRequest() const
{
    PresetFileDialogRequest request;
    request.forSaving = true;
    request.title = "Choose output file location...";
    request.initialFileOrDirectory =
        hasPresetFolder() ? presetDirectory.getNonexistentChildFile ("New Preset", presetExtension, true) : juce::File();
    request.filePatterns = "*" + presetExtension;
    request.browserFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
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
    request.browserFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    return request;
}

//==============================================================================
juce::File ProcessorPresetManager::askForFile (const PresetFileDialogRequest& request, bool& managerGone)
{
    // The dialog is modal without a parent, so the host stays usable while it
    // runs and may close the editor or delete this plug-in meanwhile: the
    // dialog function is a copy, and nothing of this object is touched after
    // it unless this object still exists.
    const juce::WeakReference<ProcessorPresetManager> self (this);
    const auto dialog = fileDialog;
    const auto chosen = dialog (request);
    managerGone = self == nullptr;
    return chosen;
}

bool ProcessorPresetManager::savePreset (juce::ValueTree::Listener* listenerToExclude, juce::File target)
{
    if (target == juce::File())
    {
        // The listener is the preset box, which goes with the editor.
        const juce::Component::SafePointer<juce::Component> listeningComponent (
            dynamic_cast<juce::Component*> (listenerToExclude));
        const auto listenerIsComponent = listeningComponent != nullptr;
        auto managerGone = false;

        target = askForFile (saveDialogRequest(), managerGone);

        if (managerGone)
            return false;

        // The user chose a file, so the preset is written even when the box
        // went meanwhile; a gone box is no longer a listener to exclude.
        if (listenerIsComponent && listeningComponent == nullptr)
            listenerToExclude = nullptr;

        // Cancelled: the current preset keeps its name and its modified mark.
        if (target == juce::File())
            return false;
    }

    const auto written = writePreset (listenerToExclude, target);

    if (written.failed())
        reportProblem ("Preset not saved", written.getErrorMessage());

    return written.wasOk();
}

juce::Result ProcessorPresetManager::writePreset (juce::ValueTree::Listener* listenerToExclude, const juce::File& target)
{
    // The preset is named after its file, and the saved state's text must be
    // UTF-8, which a Linux file name need not be.
    const auto name = target.getFileNameWithoutExtension();

    if (! PresetName::isStorable (name))
        return juce::Result::fail (
            "The name \"" + PresetName::storable (name) + "\" is not text a preset can hold (UTF-8, at most "
            + juce::String ((int) PresetName::maximumBytes) + " bytes). Save the preset under another name.");

    if (const auto allowed = PresetFileAccess::checkSaveTarget (target); allowed.failed())
        return allowed;

    juce::var previousName, previousModified;
    juce::MemoryBlock bytes;

    {
        // A host saving or restoring on its own thread waits until the preset
        // is named and its bytes are taken; the file is written without the lock.
        const juce::ScopedLock lock (valueTreeStateLock (parameterState));

        // Bring the tree up to date before naming the preset: a parameter change
        // still waiting for the value-tree state's timer would otherwise reach the
        // tree after the save and mark the new preset modified at once.
        parameterState.copyState();

        const auto& tree = parameterState.state;
        previousName = tree.getProperty (currentPresetId);
        previousModified = tree.getProperty (presetModifiedId);

        // The state is taken after naming it, so the file carries its own name.
        setPresetProperties (listenerToExclude, name, false);
        ownerProcessor.getStateInformation (bytes);
    }

    const auto written = PresetFileAccess::replaceFileContent (target, bytes);

    if (written.failed())
        setPresetProperties (listenerToExclude, previousName, previousModified);

    return written;
}

void ProcessorPresetManager::setPresetProperties (juce::ValueTree::Listener* listenerToExclude, const juce::var& name,
                                                  const juce::var& modified)
{
    const juce::ScopedLock lock (valueTreeStateLock (parameterState));
    auto& tree = parameterState.state;

    // A void value stands for a property the tree did not have.
    const auto set = [&] (const juce::Identifier& property, const juce::var& value)
    {
        if (value.isVoid())
            tree.removeProperty (property, nullptr);
        else if (listenerToExclude != nullptr)
            tree.setPropertyExcludingListener (listenerToExclude, property, value, nullptr);
        else
            tree.setProperty (property, value, nullptr);
    };

    set (currentPresetId, name);
    set (presetModifiedId, modified);
}

void ProcessorPresetManager::loadPreset (juce::File file, PresetBox* box)
{
    const juce::Component::SafePointer<PresetBox> openBox (box);

    if (! file.exists())
    {
        auto managerGone = false;
        const auto chosen = askForFile (openDialogRequest(), managerGone);

        if (managerGone || chosen == juce::File())
            return;

        file = chosen;
    }

    // A listed preset must still be a file inside the folder: it may have been
    // swapped for a link leading out of it since the menu was made.
    const auto requiredFolder = presetFiles.contains (file) ? presetDirectory : juce::File();
    juce::MemoryBlock bytes;

    if (const auto read = PresetFileAccess::readPresetFile (file, bytes, requiredFolder); read.failed())
    {
        reportProblem ("Preset not loaded", read.getErrorMessage());
        return;
    }

    if (! ownerProcessor.restoreState (bytes.getData(), static_cast<int> (bytes.getSize())))
    {
        reportProblem ("Preset not loaded",
                       PresetFileAccess::quoted (file) + " does not hold a preset of this plug-in, or it is damaged.");
        return;
    }

    if (openBox != nullptr)
        openBox->rebindValues();
}
