#pragma once

#include "presets/PresetFileAccess.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ProcessorPresetManager;

/** The preset menu: lists the preset folder, loads the picked preset and
    marks the state modified when anything in it changes.

    Item IDs run from 1 in the depth-first order of the menu, so an item's
    combo-box index (ID - 1) is also the index of its file in the manager's
    presetFiles.

    The box lives on the message thread only: a state change made on another
    thread (a host restoring its state) reaches it through the message loop.
    It reads and writes the state tree under the value-tree state's lock, which
    a host's save and restore take on their own threads.

    The listener base is public so the manager, which receives the box as the
    listener to exclude, can tell while a dialog runs whether the box still
    exists (through a SafePointer to the component). */
class PresetBox
    : public juce::ComboBox
    , public juce::ValueTree::Listener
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

    /** Bounds of one listing, so a huge or deeply nested folder cannot hold
        the host's window. */
    static constexpr int maximumFolderDepth = 8;
    static constexpr int maximumListedEntries = 10000;

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void markPresetModified();
    void loadSelectedPreset();
    void showMarkedText (const juce::String& text);
    bool isInsideListedFolder (const juce::File& entry) const;
    juce::ValueTree& presentState() const;
    juce::CriticalSection& stateLock() const;

    ProcessorPresetManager& presetsManager;
    bool loadingPreset = false;
    int nextItemId = 1;
    juce::File presetDirectory;
    juce::String presetExtension;
    juce::Value presetModified;
    juce::Value currentPresetName;

    // Folders of the walk in progress, by file-system identity, so a link
    // back to one of them cannot make the listing recurse without end.
    juce::Array<PresetFileAccess::Identity> foldersBeingListed;
    juce::File listingRoot; // the listed folder with its links resolved
    int entriesListed = 0;

    // Made on the message thread; copies of it may be taken on any thread.
    juce::Component::SafePointer<PresetBox> aliveBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBox)
};
