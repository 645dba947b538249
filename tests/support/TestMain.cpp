#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    // Before JUCE looks up any folder: every test runs with its own HOME, so
    // no test touches the real user's documents, presets or settings.
    halvane::test::redirectUserFoldersToTemporaryHome();

    testing::InitGoogleTest (&argc, argv);

    juce::ScopedJuceInitialiser_GUI juce;
    const int result = RUN_ALL_TESTS();
    juce::DeletedAtShutdown::deleteAll();
    halvane::test::temporaryHome().deleteRecursively();
    return result;
}
