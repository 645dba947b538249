#pragma once

#include <juce_core/juce_core.h>

namespace halvane::test
{
    /** A folder on a tiny tmpfs of its own, filled up so every further write
    fails with "no space left". Mounting needs root; without it the folder is
    not usable and whyUnavailable says why. Unmounted on destruction, also
    while files in it are still open (lazy unmount). */
    class FullDiskFolder
    {
    public:
        explicit FullDiskFolder (const juce::File& mountPoint);
        ~FullDiskFolder();

        FullDiskFolder (const FullDiskFolder&) = delete;
        FullDiskFolder& operator= (const FullDiskFolder&) = delete;

        bool isAvailable() const { return mounted; }
        juce::String whyUnavailable() const { return problem; }

        /** Takes every free byte, after the test has written what it needs, but
        bytesLeftFree (whole pages of 4096 bytes, as the tmpfs counts them). */
        bool fill (size_t bytesLeftFree = 0);

        const juce::File folder;

    private:
        bool mounted = false;
        juce::String problem;
    };
}
