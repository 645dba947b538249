#include "editor/SettingsFileCheck.h"

#include "processor/Utf8Text.h"

#if ! JUCE_WINDOWS
#include <sys/stat.h>
#endif

#include <cstring>

namespace
{
    /** A cursor over the file's text that accepts only the expected shape. */
    class ShapeReader
    {
    public:
        ShapeReader (const char* text, size_t length)
            : position (text),
              end (text + length)
        {
        }

        bool readDocument()
        {
            skipWhitespace();

            if (skipIf ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"))
                skipWhitespace();

            if (! skipIf ("<PROPERTIES"))
                return false;

            skipWhitespace();

            if (skipIf ("/>"))
                return atEndAfterWhitespace();

            if (! skipIf (">"))
                return false;

            for (;;)
            {
                skipWhitespace();

                if (skipIf ("</PROPERTIES"))
                {
                    skipWhitespace();
                    return skipIf (">") && atEndAfterWhitespace();
                }

                if (! readValueElement())
                    return false;
            }
        }

    private:
        /** <VALUE name="..." val="..."/>, each attribute once, in either order. */
        bool readValueElement()
        {
            if (! skipIf ("<VALUE"))
                return false;

            bool hasName = false, hasValue = false;

            for (;;)
            {
                const bool spaced = skipWhitespace();

                if (skipIf ("/>"))
                    return hasName && hasValue;

                if (! spaced)
                    return false;

                if (skipIf ("name=\""))
                {
                    if (hasName || ! readAttributeText (true))
                        return false;

                    hasName = true;
                }
                else if (skipIf ("val=\""))
                {
                    if (hasValue || ! readAttributeText (false))
                        return false;

                    hasValue = true;
                }
                else
                {
                    return false;
                }
            }
        }

        /** Up to the closing quote. No markup, entities or control characters;
            a key is a plain identifier and never empty. */
        bool readAttributeText (bool isKey)
        {
            const char* start = position;

            for (; position < end && *position != '"'; ++position)
            {
                const auto c = (unsigned char) *position;

                if (c < 0x20 || c == '<' || c == '>' || c == '&' || c == '\'' || c == 0x7f)
                    return false;

                if (isKey
                    && ! ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
                          || c == '.'))
                    return false;
            }

            if (position == end || (isKey && position == start))
                return false;

            ++position; // the closing quote
            return true;
        }

        bool skipIf (const char* literal)
        {
            const auto length = std::strlen (literal);

            if ((size_t) (end - position) < length || std::memcmp (position, literal, length) != 0)
                return false;

            position += length;
            return true;
        }

        bool skipWhitespace()
        {
            const char* start = position;

            while (position < end && (*position == ' ' || *position == '\t' || *position == '\r' || *position == '\n'))
                ++position;

            return position != start;
        }

        bool atEndAfterWhitespace()
        {
            skipWhitespace();
            return position == end;
        }

        const char* position;
        const char* end;
    };

    bool isRegularFile (const juce::File& file)
    {
#if JUCE_WINDOWS
        return file.existsAsFile();
#else
        // A FIFO or device passes File::existsAsFile, and opening a FIFO blocks.
        struct stat info;
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
#endif
    }
}

bool SettingsFileCheck::hasExpectedContent (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0 || numBytes > (size_t) maximumFileSize)
        return false;

    const auto* text = static_cast<const char*> (data);

    return isWellFormedUtf8 (text, numBytes) && ShapeReader (text, numBytes).readDocument();
}

bool SettingsFileCheck::isSafeToRead (const juce::File& file)
{
    if (! file.exists())
        return true;

    if (! isRegularFile (file) || file.getSize() > maximumFileSize)
        return false;

    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        return false;

    // One byte more than allowed, to tell a file that grew since its size was read.
    char bytes[maximumFileSize + 1];
    const auto numRead = stream.read (bytes, (int) sizeof (bytes));

    return numRead > 0 && hasExpectedContent (bytes, (size_t) numRead);
}

bool SettingsFileCheck::removeIfUnsafe (const juce::File& file)
{
    if (isSafeToRead (file))
        return true;

    file.deleteFile();
    return ! file.exists();
}
