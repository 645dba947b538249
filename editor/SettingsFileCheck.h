#pragma once

#include <juce_core/juce_core.h>

/** The editor's settings file is shared by every instance, and whatever else
    wrote it, the framework's properties reader trusts it: its XML parser
    decodes past the end of malformed UTF-8 and can loop for ever on entities
    of a document type, and its binary form is no safer. So the file is looked
    at first, and only a small, well-formed UTF-8 file holding nothing but the
    properties element the editor itself writes is taken, its values parsed
    here from the bytes checked.

    The expected shape, as juce::PropertiesFile writes it:
        <?xml version="1.0" encoding="UTF-8"?>
        <PROPERTIES>
          <VALUE name="sizeRatio" val="0.30000001192092896"/>
        </PROPERTIES>
    (or an empty <PROPERTIES/>). */
class SettingsFileCheck
{
public:
    /** The real file is under 200 bytes. */
    static constexpr juce::int64 maximumFileSize = 4096;

    /** True when the text has the expected shape and nothing else. */
    static bool hasExpectedContent (const void* data, size_t numBytes);

    /** What one look at the file found. The values are parsed from the very
        bytes that were checked, so nothing opens the path a second time (a
        FIFO swapped in meanwhile would hold the opener for ever). */
    struct Reading
    {
        enum class Outcome
        {
            absent,
            read,
            unsafe
        };

        Outcome outcome = Outcome::absent;
        juce::StringPairArray values { false }; // as the framework would read them; empty unless read
    };

    /** Opens the file once without blocking; only a regular file of at most
        maximumFileSize bytes with the expected content is read. */
    static Reading read (const juce::File& file);

    /** True when the file is absent, or read as above. */
    static bool isSafeToRead (const juce::File& file);

    /** Removes a file that is not safe to read, so the framework finds none and
        writes a fresh one. False when such a file is still there. */
    static bool removeIfUnsafe (const juce::File& file);
};
