#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** What the preset manager asks the user for: a file to save to or a file to open. */
struct PresetFileDialogRequest
{
    bool forSaving = false;
    juce::String title;
    juce::File initialFileOrDirectory;
    juce::String filePatterns;
    int browserFlags = 0; // juce::FileBrowserComponent flags the dialog runs with
};

/** Shows the dialog and returns the chosen file, or juce::File() when the user
    cancelled. The manager holds one of these so tests can answer its dialogs. */
using PresetFileDialog = std::function<juce::File (const PresetFileDialogRequest&)>;

/** The operating system's own file dialog, run modally on the message thread. */
juce::File runNativePresetFileDialog (const PresetFileDialogRequest& request);
