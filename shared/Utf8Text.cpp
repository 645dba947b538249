/*
 * Walks the bytes one sequence at a time. A lead byte sets the sequence length and the allowed
 * range of the second byte, and every later byte only has to be a continuation byte of the form
 * 10xxxxxx.
 */
#include "shared/Utf8Text.h"

bool isWellFormedUtf8 (const char* text, size_t numBytes) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    size_t i = 0;

    while (i < numBytes)
    {
        const unsigned char lead = bytes[i];

        if (lead == 0)
            return false;

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        size_t length = 0;
        // Narrowing the second byte rejects over-long forms and out-of-range forms. After E0 it
        // must be at least A0, after ED at most 9F (surrogates), and after F4 at most 8F, so F4 90
        // 80 80 fails.
        unsigned char lowest = 0x80, highest = 0xbf; // allowed range of the second byte

        if (lead >= 0xc2 && lead <= 0xdf)
        {
            length = 2;
        }
        else if (lead == 0xe0)
        {
            length = 3;
            lowest = 0xa0;
        }
        else if (lead == 0xed)
        {
            length = 3;
            highest = 0x9f;
        }
        else if (lead >= 0xe1 && lead <= 0xef)
        {
            length = 3;
        }
        else if (lead == 0xf0)
        {
            length = 4;
            lowest = 0x90;
        }
        else if (lead >= 0xf1 && lead <= 0xf3)
        {
            length = 4;
        }
        else if (lead == 0xf4)
        {
            length = 4;
            highest = 0x8f;
        }
        else
        {
            return false;
        }

        // i is below numBytes here, so the subtraction cannot wrap. A sequence cut off by the end
        // fails: E1 as the last byte leaves 1 < 3.
        if (numBytes - i < length)
            return false;

        if (bytes[i + 1] < lowest || bytes[i + 1] > highest)
            return false;

        for (size_t k = 2; k < length; ++k)
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;

        i += length;
    }

    return true;
}
