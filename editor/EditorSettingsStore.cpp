#include "editor/EditorSettingsStore.h"

#include "editor/SettingsFileCheck.h"
#include "presets/PresetFileAccess.h"
#include "processor/DocumentsFolderAccess.h"

#include <optional>

namespace
{
    /** The file's values, or nothing when a damaged file is still there. */
    std::optional<juce::StringPairArray> readOrRemove (const juce::File& file)
    {
        auto reading = SettingsFileCheck::read (file);

        if (reading.outcome == SettingsFileCheck::Reading::Outcome::unsafe)
        {
            file.deleteFile();

            if (file.exists())
                return std::nullopt;
        }

        return reading.values;
    }
}

EditorSettingsStore::~EditorSettingsStore() { saveIfNeeded(); }

bool EditorSettingsStore::open (const juce::PropertiesFile::Options& options)
{
    auto optionsForFile = options;
    optionsForFile.commonToAllUsers = true;
    commonFile = optionsForFile.getDefaultFile();
    optionsForFile.commonToAllUsers = false;

    // Below an empty or relative HOME the per-user file would land at the file
    // system's root or below the host's working folder: then there is none.
    userFile = homeFolderIsUsable() ? optionsForFile.getDefaultFile() : juce::File();
    millisecondsBeforeSaving = options.millisecondsBeforeSaving;

    const auto common = readOrRemove (commonFile);
    const auto user = readOrRemove (userFile);

    if (! common || ! user)
        return false;

    commonValues = *common;
    userValues = *user;

    // As the framework decides: the all-users file is used when it can be
    // written now, which also makes its folder and the file itself.
    usingCommon = write (commonFile, commonValues);
    isOpen = true;
    return true;
}

juce::String EditorSettingsStore::getValue (const juce::String& key) const
{
    if (! usingCommon && userValues.getAllKeys().contains (key))
        return userValues[key];

    return commonValues[key];
}

juce::StringPairArray& EditorSettingsStore::activeValues() { return usingCommon ? commonValues : userValues; }

void EditorSettingsStore::setValue (const juce::String& key, const juce::var& value)
{
    if (! isOpen)
        return;

    auto& values = activeValues();
    const auto text = value.toString();

    if (values.getAllKeys().contains (key) && values[key] == text)
        return;

    values.set (key, text);
    needsWriting = true;

    if (millisecondsBeforeSaving > 0)
        startTimer (millisecondsBeforeSaving);
    else if (millisecondsBeforeSaving == 0)
        saveIfNeeded();
}

void EditorSettingsStore::timerCallback()
{
    saveIfNeeded();
    stopTimer();
}

void EditorSettingsStore::saveIfNeeded()
{
    if (needsWriting && write (usingCommon ? commonFile : userFile, activeValues()))
        needsWriting = false;
}

bool EditorSettingsStore::write (const juce::File& file, const juce::StringPairArray& values)
{
    if (file == juce::File() || file.isDirectory() || ! file.getParentDirectory().createDirectory())
        return false;

    // The framework's own layout, which SettingsFileCheck takes.
    juce::XmlElement document ("PROPERTIES");

    for (int i = 0; i < values.size(); ++i)
    {
        auto* element = document.createNewChildElement ("VALUE");
        element->setAttribute ("name", values.getAllKeys()[i]);
        element->setAttribute ("val", values.getAllValues()[i]);
    }

    const auto text = document.toString();
    const juce::MemoryBlock bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
    return PresetFileAccess::replaceFileContent (file, bytes).wasOk();
}
