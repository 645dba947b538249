#include "support/TestEnvironment.h"

#if HALVANE_TESTS_LINK_PLUGIN
#include "editor/PluginEditor.h"
#endif

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    // Before JUCE looks up any folder: every test runs with its own HOME, so
    // no test touches the real user's documents, presets or settings.
    halvane::test::redirectUserFoldersToTemporaryHome();

#if HALVANE_TESTS_LINK_PLUGIN
    // The editor's shared settings file lives in an all-users folder; tests
    // keep theirs in the temporary HOME so parallel test processes never share it.
    CorvellAudioProcessorEditor::overrideSettingsFolder (halvane::test::temporaryHome().getChildFile ("settings"));
#endif

    testing::InitGoogleTest (&argc, argv);

    juce::ScopedJuceInitialiser_GUI juce;
    const int result = RUN_ALL_TESTS();
    juce::DeletedAtShutdown::deleteAll();
    halvane::test::temporaryHome().deleteRecursively();
    return result;
}
