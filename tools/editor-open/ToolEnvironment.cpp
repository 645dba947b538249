/*
 * ScratchEnvironment makes a private folder under /tmp with mkdtemp and points HOME and the XDG
 * config, data and documents variables into it. The destructor clears the editor's settings
 * override and deletes the folder.
 */
#include "editor-open/ToolEnvironment.h"

#include "editor/PluginEditor.h"

#include <cstdlib>

namespace halvane::tools
{
ScratchEnvironment::ScratchEnvironment()
{
    char pattern[] = "/tmp/halvane-tool-XXXXXX";

    // If mkdtemp fails, folder stays a default File and no environment variable is changed.
    if (const char* made = ::mkdtemp (pattern))
    {
        folder = juce::File (juce::String (made));
        const std::string home = made;
        ::setenv ("HOME", home.c_str(), 1);
        ::setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        ::setenv ("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        ::setenv ("XDG_DOCUMENTS_DIR", (home + "/Documents").c_str(), 1);
    }
}

ScratchEnvironment::~ScratchEnvironment()
{
    CorvellAudioProcessorEditor::overrideSettingsFolder ({});

    if (folder != juce::File())
        folder.deleteRecursively();
}

void ScratchEnvironment::keepEditorSettingsInside()
{
    CorvellAudioProcessorEditor::overrideSettingsFolder (folder.getChildFile ("settings"));
}
}
