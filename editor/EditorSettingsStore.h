#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

/** The editor's settings, kept as juce::ApplicationProperties keeps them: the
    all-users file, or the per-user one when the all-users file cannot be
    written (a key missing there is then looked up in the all-users file); a
    change is written the given time after the last one, and when the store
    goes.

    Unlike the framework's classes it opens each file once, through
    SettingsFileCheck, and takes the values from the bytes that were checked:
    the framework would open the path again, and a FIFO put there in between
    would hold the host's window for ever. A file is written whole through a
    temporary file beside it, never in place. Message thread only. */
class EditorSettingsStore : private juce::Timer
{
public:
    EditorSettingsStore() = default;
    ~EditorSettingsStore() override;

    /** Reads both files the options name; a damaged one is removed and taken
        as absent. False when one could not be removed (a folder in its place):
        the store then reads and writes nothing. */
    bool open (const juce::PropertiesFile::Options& options);

    juce::String getValue (const juce::String& key) const;
    void setValue (const juce::String& key, const juce::var& value);

private:
    void timerCallback() override;
    void saveIfNeeded();
    juce::StringPairArray& activeValues();

    static bool write (const juce::File& file, const juce::StringPairArray& values);

    juce::File commonFile, userFile;
    juce::StringPairArray commonValues { false }, userValues { false };
    int millisecondsBeforeSaving = 3000;
    bool isOpen = false;
    bool usingCommon = true;
    bool needsWriting = false;

    JUCE_DECLARE_NON_COPYABLE (EditorSettingsStore)
};
