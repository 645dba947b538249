#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ProcessorPresetManager;

/** The preset menu: lists the preset folder, loads the picked preset and
    marks the state modified when anything in it changes. */
class PresetBox : public juce::ComboBox,
                  private juce::ValueTree::Listener
{
public:
    explicit PresetBox (ProcessorPresetManager& manager);
    ~PresetBox() override;

    void rebindValues();
    void refreshPresetList();
    void addPresetsFromDirectory (juce::PopupMenu& menu, juce::File folder);

    void saveCurrentPreset();
    void deleteSelectedPreset();
    void selectNextPreset();
    void selectPreviousPreset();

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    ProcessorPresetManager& presetManager;
    bool loadingPreset = false;
    int nextItemId = 1;
    juce::File presetDirectory;
    juce::String presetExtension;
    juce::Value presetModified;
    juce::Value currentPresetName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBox)
};
