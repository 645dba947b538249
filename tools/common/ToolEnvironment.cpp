/*
 * ScratchEnvironment redirects HOME to a new temporary folder when constructed. It can point the
 * editor's settings into that folder, and on destruction it clears the override and deletes the
 * folder.
 */
#include "common/ToolEnvironment.h"

#include "editor/PluginEditor.h"

#include "shared/TemporaryHome.h"

namespace halvane::tools
{
    ScratchEnvironment::ScratchEnvironment()
    {
        if (const auto made = redirectHomeToNewTemporaryFolder ("halvane-tool"); ! made.empty())
            folder = juce::File (juce::String (made));
    }

    ScratchEnvironment::~ScratchEnvironment()
    {
        CorvellAudioProcessorEditor::overrideSettingsFolder ({});

        // When redirecting failed, folder stays a default File and nothing is deleted.
        if (folder != juce::File())
            folder.deleteRecursively();
    }

    void ScratchEnvironment::keepEditorSettingsInside()
    {
        CorvellAudioProcessorEditor::overrideSettingsFolder (folder.getChildFile ("settings"));
    }
}
