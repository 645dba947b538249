#pragma once

#include <juce_core/juce_core.h>

namespace halvane::test
{
    /** Points HOME and the XDG folders at a fresh temporary folder, for this process. */
    void redirectUserFoldersToTemporaryHome();

    /** The temporary HOME chosen by redirectUserFoldersToTemporaryHome. */
    juce::File temporaryHome();

    /** Runs the JUCE message loop for about the given time, so posted messages and timers fire. */
    void pumpMessages (int milliseconds);
}
