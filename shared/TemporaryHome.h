#pragma once

#include <string>

namespace halvane
{
    /** Points HOME and the XDG folders at a new empty folder /tmp/<prefix>-XXXXXX,
    for this process, so whatever the plug-in writes below the user's folders
    (documents, presets, settings) lands there. Call it before JUCE first asks
    for a folder. Returns the folder, or an empty string when none could be
    made (the environment is then left as it was). */
    std::string redirectHomeToNewTemporaryFolder (const std::string& prefix);

    /** The same, for the lifetime of this object; the folder is removed with it. */
    class ScopedTemporaryHome
    {
    public:
        explicit ScopedTemporaryHome (const std::string& prefix);
        ~ScopedTemporaryHome();

        const std::string& path() const { return folder; }

    private:
        std::string folder;

        ScopedTemporaryHome (const ScopedTemporaryHome&) = delete;
        ScopedTemporaryHome& operator= (const ScopedTemporaryHome&) = delete;
    };
}
