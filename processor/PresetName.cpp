#include "processor/PresetName.h"

#include "shared/Utf8Text.h"

namespace
{
    // The UTF-8 form of U+FFFD, the replacement character.
    constexpr const char replacement[] = "\xef\xbf\xbd";

    /** The byte count of the UTF-8 character starting at text, or 0 when none does. */
    size_t characterLength (const char* text, size_t remaining)
    {
        for (size_t length = 1; length <= 4 && length <= remaining; ++length)
            if (isWellFormedUtf8 (text, length))
                return length;

        return 0;
    }
}

bool PresetName::isStorable (const juce::String& name)
{
    const auto numBytes = name.getNumBytesAsUTF8();
    return numBytes <= maximumBytes && isWellFormedUtf8 (name.toRawUTF8(), numBytes);
}

juce::String PresetName::storable (const juce::String& name)
{
    if (isStorable (name))
        return name;

    // The raw bytes: juce::String keeps whatever bytes it was made from.
    const auto* text = name.toRawUTF8();
    const auto numBytes = name.getNumBytesAsUTF8();

    juce::MemoryOutputStream stored;

    for (size_t i = 0; i < numBytes;)
    {
        const auto length = characterLength (text + i, numBytes - i);
        const auto* character = length == 0 ? replacement : text + i;
        const auto characterBytes = length == 0 ? sizeof (replacement) - 1 : length;

        if (stored.getDataSize() + characterBytes > maximumBytes)
            break;

        stored.write (character, characterBytes);
        i += length == 0 ? 1 : length;
    }

    return juce::String::fromUTF8 (static_cast<const char*> (stored.getData()), (int) stored.getDataSize());
}
