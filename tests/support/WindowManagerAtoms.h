#pragma once

namespace halvane::test
{
    /** Creates, on the X display of $DISPLAY, the window-manager atoms that a
        bare Xvfb lacks, and keeps that connection open for the process.

        JUCE looks WM_PROTOCOLS up without creating it and then writes a
        property under it for every new window; with no window manager
        running the atom does not exist, and X ends the process with BadAtom.
        Must run before JUCE first opens the display. Does nothing without a
        display. Runs once by itself before main (see the .cpp). */
    void internWindowManagerAtoms();
}
