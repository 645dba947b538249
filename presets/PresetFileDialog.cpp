#include "presets/PresetFileDialog.h"

juce::File runNativePresetFileDialog (const PresetFileDialogRequest& request)
{
    juce::FileChooser chooser (request.title, request.initialFileOrDirectory, request.filePatterns,
                               true, false, nullptr);

    const bool confirmed = request.forSaving ? chooser.browseForFileToSave (true)
                                             : chooser.browseForFileToOpen();

    return confirmed ? chooser.getResult() : juce::File();
}
