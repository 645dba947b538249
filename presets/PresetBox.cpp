#include "presets/PresetBox.h"

#include "presets/ProcessorPresetManager.h"
#include "processor/ValueTreeStateLock.h"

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
    setTextWhenNothingSelected (manager.hasPresetFolder() ? "No Preset Selected" : "No Preset Folder");
    setTextWhenNoChoicesAvailable (manager.hasPresetFolder() ? "No Presets In Directory" : "No Preset Folder");

    onChange = [this] { loadSelectedPreset(); };
    aliveBox = this;

    {
        const juce::ScopedLock lock (stateLock());
        rebindValues();
        presetsManager.parameterState.state.addListener (this);
    }

    refreshPresetList();
}

PresetBox::~PresetBox()
{
    const juce::ScopedLock lock (stateLock());
    presetsManager.parameterState.state.removeListener (this);
}

juce::CriticalSection& PresetBox::stateLock() const { return valueTreeStateLock (presetsManager.parameterState); }

juce::ValueTree& PresetBox::presentState() const { return presetsManager.parameterState.state; }

void PresetBox::rebindValues()
{
    // A host may save or restore the state on its own thread meanwhile.
    const juce::ScopedLock lock (stateLock());
    currentPresetName.referTo (presentState().getPropertyAsValue (presetsManager.currentPresetId, nullptr, true));
    presetModified.referTo (presentState().getPropertyAsValue (presetsManager.presetModifiedId, nullptr, true));
}

void PresetBox::refreshPresetList()
{
    juce::String name;
    bool modified = false;

    {
        // The host may have replaced the state tree since the last bind.
        const juce::ScopedLock lock (stateLock());
        rebindValues();
        name = currentPresetName.toString();
        modified = static_cast<bool> (presetModified.getValue());
    }

    presetsManager.presetFiles.clear();
    clear (juce::sendNotificationAsync);
    addPresetsFromDirectory (*getRootMenu(), presetDirectory);
    nextItemId = 1;

    // No name stands in for the words that say there is no folder.
    if (! presetsManager.hasPresetFolder())
    {
        setText ({}, juce::dontSendNotification);
        return;
    }

    setText (name, juce::dontSendNotification);

    if (modified)
        showMarkedText (getItemText (getSelectedItemIndex()) + "*");
}

void PresetBox::showMarkedText (const juce::String& text)
{
    // setText would select an item whose own name ends in "*" (a preset named
    // "A*" would take the marker of "A"): select nothing, then show the text.
    setSelectedId (0, juce::dontSendNotification);

    for (auto* child : getChildren())
    {
        if (auto* label = dynamic_cast<juce::Label*> (child))
        {
            label->setText (text, juce::dontSendNotification);
            return;
        }
    }

    setText (text, juce::dontSendNotification);
}

void PresetBox::addPresetsFromDirectory (juce::PopupMenu& menu, juce::File folder)
{
    const auto identity = PresetFileAccess::identityOf (folder);

    if (! identity)
        return;

    if (foldersBeingListed.isEmpty())
    {
        listingRoot = PresetFileAccess::resolvedPath (folder).value_or (folder);
        entriesListed = 0;
    }

    foldersBeingListed.add (*identity);

    juce::Array<juce::File> presetsHere;
    PresetFileOrder order;

    // Hidden entries included; the file system's own order.
    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::yes))
    {
        if (++entriesListed > maximumListedEntries)
            break;

        const auto file = entry.getFile();

        // A link is followed only within the listed folder; a dangling or
        // looping one leads nowhere.
        if (file.isSymbolicLink() && ! isInsideListedFolder (file))
            continue;

        const auto kind = PresetFileAccess::kindOf (file);

        // Only regular files are presets: a FIFO would block whoever opens it.
        if (kind == PresetFileAccess::Kind::regularFile && file.hasFileExtension (presetExtension))
        {
            presetsHere.addSorted (order, file);
        }
        else if (kind == PresetFileAccess::Kind::folder && foldersBeingListed.size() < maximumFolderDepth)
        {
            // A link back to a folder above is left out: it would list without end.
            const auto subFolder = PresetFileAccess::identityOf (file);

            if (! subFolder || foldersBeingListed.contains (*subFolder))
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

bool PresetBox::isInsideListedFolder (const juce::File& entry) const
{
    const auto target = PresetFileAccess::resolvedPath (entry);
    return target && (*target == listingRoot || target->isAChildOf (listingRoot));
}

void PresetBox::loadSelectedPreset()
{
    const auto wasLoading = loadingPreset;
    loadingPreset = true;

    const auto index = getSelectedItemIndex();

    // The load may ask for a file, and the host may close the editor with
    // this box while that dialog runs.
    const juce::Component::SafePointer<PresetBox> self (this);

    if (index != -1)
        presetsManager.loadPreset (presetsManager.presetFiles[index], this);

    if (self != nullptr)
        loadingPreset = wasLoading;
}

void PresetBox::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (property == presetsManager.currentPresetId || property == presetsManager.presetModifiedId)
        return;

    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        // A host restoring its state on its own thread: the box reads the tree
        // only on the message thread, and only while it still exists.
        juce::MessageManager::callAsync (
            [box = aliveBox]
            {
                if (box != nullptr)
                    box->markPresetModified();
            });
        return;
    }

    markPresetModified();
}

void PresetBox::markPresetModified()
{
    if (loadingPreset)
        return;

    const juce::ScopedLock lock (stateLock());

    if (static_cast<bool> (presentState().getProperty (presetsManager.presetModifiedId)))
        return;

    presentState().getPropertyAsValue (presetsManager.presetModifiedId, nullptr, true) = true;
}

void PresetBox::saveCurrentPreset()
{
    // The save dialog runs modally; the host may close the editor meanwhile.
    const juce::Component::SafePointer<PresetBox> self (this);
    const auto saved = presetsManager.savePreset (this, juce::File());

    // After a failure the name, the marker and the parameters are as they
    // were; a refresh could read the old file back over the user's changes.
    if (self != nullptr && saved)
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

    const auto allowed = PresetFileAccess::checkDeletable (file);

    if (allowed.failed() || ! file.deleteFile())
    {
        presetsManager.reportProblem ("Preset not deleted", allowed.failed()
                                                                ? allowed.getErrorMessage()
                                                                : PresetFileAccess::quoted (file) + " could not be deleted.");
        return;
    }

    {
        const juce::ScopedLock lock (stateLock());
        rebindValues();
        presetModified = false;
        currentPresetName = juce::String();
    }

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
