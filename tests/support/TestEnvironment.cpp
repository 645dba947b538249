#include "support/TestEnvironment.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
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

void redirectUserFoldersToTemporaryHome()
{
    char pattern[] = "/tmp/halvane-test-home-XXXXXX";
    if (const char* made = ::mkdtemp (pattern))
    {
        homePath() = made;
        const std::string home = made;
        ::setenv ("HOME", home.c_str(), 1);
        ::setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        ::setenv ("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        ::setenv ("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
        ::setenv ("XDG_DOCUMENTS_DIR", (home + "/Documents").c_str(), 1);
        ::unsetenv ("XDG_CONFIG_DIRS");
    }
}

juce::File temporaryHome()
{
    return juce::File (juce::String (homePath()));
}

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
}
