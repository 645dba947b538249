#include "presets/PresetFileDialog.h"

juce::File runNativePresetFileDialog (const PresetFileDialogRequest& request)
{
    juce::FileChooser chooser (request.title, request.initialFileOrDirectory, request.filePatterns, true, false, nullptr);

    // The same as browseForFileToSave (true) or browseForFileToOpen(), by the request's flags.
    return chooser.showDialog (request.browserFlags, nullptr) ? chooser.getResult() : juce::File();
}
