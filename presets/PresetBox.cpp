#include "presets/PresetBox.h"

#include "presets/ProcessorPresetManager.h"

PresetBox::PresetBox (ProcessorPresetManager& manager)
    : presetManager (manager)
{
}

PresetBox::~PresetBox() = default;

void PresetBox::rebindValues() {}
void PresetBox::refreshPresetList() {}
void PresetBox::addPresetsFromDirectory (juce::PopupMenu&, juce::File) {}
void PresetBox::saveCurrentPreset() {}
void PresetBox::deleteSelectedPreset() {}
void PresetBox::selectNextPreset() {}
void PresetBox::selectPreviousPreset() {}
void PresetBox::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) {}
