#pragma once

#include <juce_core/juce_core.h>

/** The name of the current preset as the saved state holds it: the preset
    file's name without its extension, which on Linux is bytes that need not
    be UTF-8, while the state's text must be. */
namespace PresetName
{
    /** A file name's bound on the file systems the plug-in runs on. */
    constexpr size_t maximumBytes = 255;

    /** True when the name can be stored as it is: UTF-8, within the bound. */
    bool isStorable (const juce::String& name);

    /** The name as it can be stored: each byte that is not part of a UTF-8
        character replaced by U+FFFD, then cut at a character boundary to at
        most maximumBytes. */
    juce::String storable (const juce::String& name);
}
