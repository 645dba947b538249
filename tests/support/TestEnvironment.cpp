/*
 * Keeps the temporary HOME chosen by redirectUserFoldersToTemporaryHome in a function-local string
 * that temporaryHome reads back later, and runs the JUCE message loop for tests on request.
 */
#include "support/TestEnvironment.h"

#include "shared/TemporaryHome.h"

#include <juce_events/juce_events.h>

#include <string>

namespace halvane::test
{
    namespace
    {
        std::string& homePath()
        {
            static std::string path;
            return path;
        }
    }

    void redirectUserFoldersToTemporaryHome() { homePath() = redirectHomeToNewTemporaryFolder ("halvane-test-home"); }

    juce::File temporaryHome() { return juce::File (juce::String (homePath())); }

    void pumpMessages (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }
}
