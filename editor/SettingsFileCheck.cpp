/*
 * Checks the shared settings file byte by byte before anything else parses it, and takes its
 * key-value pairs from those same bytes. read opens the path once without blocking, uses fstat on
 * that descriptor to confirm a regular file within the size limit, reads at most one byte past the
 * limit, and accepts the bytes only when they are well-formed UTF-8 that ShapeReader walks as
 * exactly the expected document. ShapeReader is a forward-only cursor: each step consumes a fixed
 * literal or whitespace, or fails, and values are recorded as each VALUE element closes.
 * isSafeToRead and removeIfUnsafe decide from read's outcome alone.
 */
#include "editor/SettingsFileCheck.h"

#include "shared/Utf8Text.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    /** A cursor over the file's text that accepts only the expected shape. */
    class ShapeReader
    {
    public:
        // With a null values pointer the reader only checks the shape, as hasExpectedContent uses
        // it.
        ShapeReader (const char* text, size_t length, juce::StringPairArray* valuesToFill)
            : position (text),
              end (text + length),
              values (valuesToFill)
        {
        }

        bool readDocument()
        {
            skipWhitespace();

            // The declaration is optional but must match this exact text byte for byte, quotes and
            // case included.
            if (skipIf ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"))
                skipWhitespace();

            if (! skipIf ("<PROPERTIES"))
                return false;

            skipWhitespace();

            if (skipIf ("/>"))
                return atEndAfterWhitespace();

            if (! skipIf (">"))
                return false;

            // Each pass either reaches the closing tag, fails, or consumes at least one VALUE
            // element, so the loop ends within the text.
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
            juce::String name, value;

            for (;;)
            {
                // An attribute must be preceded by whitespace, while "/>" may follow directly:
                // name="a"val="b" fails.
                const bool spaced = skipWhitespace();

                if (skipIf ("/>"))
                {
                    // As the framework reads it: a later value of a key wins.
                    if (hasName && hasValue && values != nullptr)
                        values->set (name, value);

                    // An element missing either attribute rejects the whole document.
                    return hasName && hasValue;
                }

                if (! spaced)
                    return false;

                if (skipIf ("name=\""))
                {
                    // A repeated name or val attribute rejects the element rather than overriding
                    // the first.
                    if (hasName || ! readAttributeText (true, name))
                        return false;

                    hasName = true;
                }
                else if (skipIf ("val=\""))
                {
                    if (hasValue || ! readAttributeText (false, value))
                        return false;

                    hasValue = true;
                }
                else
                {
                    return false;
                }
            }
        }

        /** Up to the closing quote. No markup, entities or control characters,
            so the text is the value as it stands; a key is a plain identifier
            and never empty. */
        bool readAttributeText (bool isKey, juce::String& text)
        {
            const char* start = position;

            for (; position < end && *position != '"'; ++position)
            {
                const auto c = (unsigned char) *position;

                // Quotes, angle brackets, ampersands and control characters are refused, so no
                // entity or markup decoding is ever needed.
                if (c < 0x20 || c == '<' || c == '>' || c == '&' || c == '\'' || c == 0x7f)
                    return false;

                if (isKey
                    && ! ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
                          || c == '.'))
                    return false;
            }

            // Reaching the end without a closing quote, or an empty key, fails.
            if (position == end || (isKey && position == start))
                return false;

            text = juce::String::fromUTF8 (start, (int) (position - start));
            ++position; // the closing quote
            return true;
        }

        bool skipIf (const char* literal)
        {
            const auto length = std::strlen (literal);

            // The remaining length is checked first, so memcmp never reads past end.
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

            // Reports whether anything was skipped, which readValueElement uses to require spacing
            // between attributes.
            return position != start;
        }

        bool atEndAfterWhitespace()
        {
            skipWhitespace();
            return position == end;
        }

        const char* position;
        const char* end;
        juce::StringPairArray* values;
    };
}

bool SettingsFileCheck::hasExpectedContent (const void* data, size_t numBytes)
{
    // Null, empty or oversized input is refused before any byte is examined.
    if (data == nullptr || numBytes == 0 || numBytes > (size_t) maximumFileSize)
        return false;

    const auto* text = static_cast<const char*> (data);

    return isWellFormedUtf8 (text, numBytes) && ShapeReader (text, numBytes, nullptr).readDocument();
}

SettingsFileCheck::Reading SettingsFileCheck::read (const juce::File& file)
{
    Reading reading;
    // Starts as unsafe: only a missing file (ENOENT) becomes absent; any other open failure, such
    // as denied permission, stays unsafe.
    reading.outcome = Reading::Outcome::unsafe;
    const auto path = file.getFullPathName();

    // One open, never blocking (a FIFO may be put in the file's place at any
    // moment), and every check on the file that open gave.
    const int descriptor = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);

    if (descriptor < 0)
    {
        if (errno == ENOENT)
            reading.outcome = Reading::Outcome::absent;

        return reading;
    }

    // One byte more than allowed, to tell a file that grew since it was looked at.
    char bytes[maximumFileSize + 1];
    size_t numRead = 0;
    struct stat info
    {
    };

    // fstat runs on the open descriptor, so the type and size checked belong to the very file
    // read; a non-regular or oversized file leaves numRead at 0.
    if (::fstat (descriptor, &info) == 0 && S_ISREG (info.st_mode) && info.st_size <= maximumFileSize)
    {
        // Reads until the buffer is full, at end of file or on an error; an interrupted read is
        // retried.
        while (numRead < sizeof (bytes))
        {
            const auto got = ::read (descriptor, bytes + numRead, sizeof (bytes) - numRead);

            if (got < 0 && errno == EINTR)
                continue;

            if (got <= 0)
                break;

            numRead += (size_t) got;
        }
    }

    ::close (descriptor);

    // A count of maximumFileSize + 1 means the file grew past the limit after fstat and is
    // refused; an empty file also reads 0 bytes and so counts as unsafe, not absent.
    if (numRead > 0 && numRead <= (size_t) maximumFileSize && isWellFormedUtf8 (bytes, numRead)
        && ShapeReader (bytes, numRead, &reading.values).readDocument())
    {
        reading.outcome = Reading::Outcome::read;
    }
    else
    {
        // ShapeReader fills values as each element closes, so a document failing later may have
        // left entries; clearing keeps values empty unless read.
        reading.values.clear();
    }

    return reading;
}

// An absent file counts as safe to read.
bool SettingsFileCheck::isSafeToRead (const juce::File& file) { return read (file).outcome != Reading::Outcome::unsafe; }

bool SettingsFileCheck::removeIfUnsafe (const juce::File& file)
{
    if (isSafeToRead (file))
        return true;

    // The result of deleteFile is not used; success is judged by whether the file still exists
    // afterwards.
    file.deleteFile();
    return ! file.exists();
}
