#include "presets/PresetBox.h"

#include "presets/ProcessorPresetManager.h"

namespace
{
    // Full paths without regard to case on every platform, so a, B and c list
    // as a, B, c on Linux too, where juce::File's own ordering is case-sensitive.
    struct PresetFileOrder
    {
        static int compareElements (const juce::File& first, const juce::File& second)
        {
            return first.getFullPathName().compareIgnoreCase (second.getFullPathName());
        }
    };
}

PresetBox::PresetBox (ProcessorPresetManager& manager)
    : juce::ComboBox (juce::String()),
      presetsManager (manager),
      presetDirectory (manager.presetDirectory),
      presetExtension (manager.presetExtension)
{
    setTextWhenNothingSelected ("No Preset Selected");
    setTextWhenNoChoicesAvailable ("No Presets In Directory");

    onChange = [this] { loadSelectedPreset(); };

    rebindValues();
    presetsManager.parameterState.state.addListener (this);
    refreshPresetList();
}

PresetBox::~PresetBox()
{
    presetsManager.parameterState.state.removeListener (this);
}

juce::ValueTree& PresetBox::presentState() const
{
    return presetsManager.parameterState.state;
}

void PresetBox::rebindValues()
{
    currentPresetName.referTo (presentState().getPropertyAsValue (presetsManager.currentPresetId, nullptr, true));
    presetModified.referTo (presentState().getPropertyAsValue (presetsManager.presetModifiedId, nullptr, true));
}

void PresetBox::refreshPresetList()
{
    // The host may have replaced the state tree since the last bind.
    rebindValues();

    presetsManager.presetFiles.clear();
    clear (juce::sendNotificationAsync);
    addPresetsFromDirectory (*getRootMenu(), presetDirectory);
    nextItemId = 1;

    setText (currentPresetName.toString(), juce::dontSendNotification);

    if (static_cast<bool> (presetModified.getValue()))
        setText (getItemText (getSelectedItemIndex()) + "*", juce::dontSendNotification);
}

void PresetBox::addPresetsFromDirectory (juce::PopupMenu& menu, juce::File folder)
{
    foldersBeingListed.add (folder.getFileIdentifier());

    juce::Array<juce::File> presetsHere;
    PresetFileOrder order;

    // Hidden entries included; the file system's own order.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::yes))
    {
        const auto file = entry.getFile();

        if (file.hasFileExtension (presetExtension))
        {
            presetsHere.addSorted (order, file);
        }
        else if (file.isDirectory())
        {
            // A link back to a folder above is left out: it would list without end.
            if (foldersBeingListed.contains (file.getFileIdentifier()))
                continue;

            juce::PopupMenu subMenu;
            addPresetsFromDirectory (subMenu, file);
            menu.addSubMenu (file.getFileNameWithoutExtension(), subMenu, true);
        }
    }

    for (const auto& file : presetsHere)
    {
        menu.addItem (nextItemId, file.getFileNameWithoutExtension(), true, false);
        ++nextItemId;
        presetsManager.presetFiles.add (file);
    }

    foldersBeingListed.removeLast();
}

void PresetBox::loadSelectedPreset()
{
    const auto wasLoading = loadingPreset;
    loadingPreset = true;

    const auto index = getSelectedItemIndex();

    if (index != -1)
        presetsManager.loadPreset (presetsManager.presetFiles[index], this);

    loadingPreset = wasLoading;
}

void PresetBox::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (loadingPreset)
        return;

    if (property == presetsManager.currentPresetId || property == presetsManager.presetModifiedId)
        return;

    if (static_cast<bool> (presentState().getProperty (presetsManager.presetModifiedId)))
        return;

    presentState().getPropertyAsValue (presetsManager.presetModifiedId, nullptr, true) = true;
}

void PresetBox::saveCurrentPreset()
{
    presetsManager.savePreset (this, juce::File());
    refreshPresetList();
}

void PresetBox::deleteSelectedPreset()
{
    const auto index = getSelectedItemIndex();
    const auto file = juce::isPositiveAndBelow (index, presetsManager.presetFiles.size())
                          ? presetsManager.presetFiles.getReference (index)
                          : juce::File();

    if (! file.existsAsFile())
        return;

    file.deleteFile();

    rebindValues();
    presetModified = false;
    currentPresetName = juce::String();

    refreshPresetList();
    setSelectedItemIndex (-1, juce::sendNotificationSync);
}

void PresetBox::selectNextPreset()
{
    const auto numItems = getNumItems();

    if (numItems == 0)
        return;

    setSelectedItemIndex ((getSelectedItemIndex() + 1) % numItems, juce::sendNotificationAsync);
}

void PresetBox::selectPreviousPreset()
{
    auto index = getSelectedItemIndex();

    if (index <= 0)
        index = getNumItems();

    setSelectedItemIndex (index - 1, juce::sendNotificationAsync);
}
