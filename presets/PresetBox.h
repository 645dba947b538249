#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ProcessorPresetManager;

/** The preset menu: lists the preset folder, loads the picked preset and
    marks the state modified when anything in it changes.

    Item IDs run from 1 in the depth-first order of the menu, so an item's
    combo-box index (ID - 1) is also the index of its file in the manager's
    presetFiles. */
class PresetBox : public juce::ComboBox,
                  private juce::ValueTree::Listener
{
public:
    explicit PresetBox (ProcessorPresetManager& manager);
    ~PresetBox() override;

    /** Binds the shown name and the modified flag to the present state tree;
        a loaded preset or a restored host state replaces that tree. */
    void rebindValues();
    void refreshPresetList();
    void addPresetsFromDirectory (juce::PopupMenu& menu, juce::File folder);

    void saveCurrentPreset();
    void deleteSelectedPreset();
    void selectNextPreset();
    void selectPreviousPreset();

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void loadSelectedPreset();
    juce::ValueTree& presentState() const;

    ProcessorPresetManager& presetsManager;
    bool loadingPreset = false;
    int nextItemId = 1;
    juce::File presetDirectory;
    juce::String presetExtension;
    juce::Value presetModified;
    juce::Value currentPresetName;

    // Folders of the walk in progress, by file-system identity, so a link
    // back to one of them cannot make the listing recurse without end.
    juce::Array<juce::uint64> foldersBeingListed;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBox)
};
