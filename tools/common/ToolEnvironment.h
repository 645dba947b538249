#pragma once

#include <juce_core/juce_core.h>

namespace halvane::tools
{
    /** A throw-away HOME (documents, presets) and editor settings folder for a
    tool run, so a tool never touches the user's files or the shared settings
    file. Construct it before JUCE starts; removed again on destruction. */
    class ScratchEnvironment
    {
    public:
        ScratchEnvironment();
        ~ScratchEnvironment();

        /** Call once JUCE runs: the editor's settings then live inside the scratch folder. */
        void keepEditorSettingsInside();

    private:
        juce::File folder;
    };
}
