#pragma once

// Hand-made blocks in JUCE's binary value-tree form, for tests that feed the
// state reader bytes no writer of ours would produce.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace halvane::test
{
    class StateBytes
    {
    public:
        /** A zero-terminated type or property name, bytes as given. */
        StateBytes& name (const char* text)
        {
            append (text, std::strlen (text) + 1);
            return *this;
        }

        /** A count the way OutputStream::writeCompressedInt writes it. */
        StateBytes& count (int64_t value)
        {
            const auto magnitude = (uint32_t) (value < 0 ? -value : value);
            unsigned char size = 0;
            unsigned char data[4];

            for (auto m = magnitude; m != 0; m >>= 8)
                data[size++] = (unsigned char) (m & 0xff);

            raw ({ (int) (size | (value < 0 ? 0x80 : 0)) });

            for (int i = 0; i < size; ++i)
                raw ({ data[i] });

            return *this;
        }

        StateBytes& raw (std::initializer_list<int> values)
        {
            for (auto v : values)
            {
                bytes.push_back ((char) (unsigned char) v);
            }

            return *this;
        }

        StateBytes& doubleValue (double value)
        {
            count (9).raw ({ 4 });
            append (&value, sizeof (value));
            return *this;
        }

        /** A string value; the text's bytes are taken as given. */
        StateBytes& stringValue (const char* text)
        {
            count ((int64_t) std::strlen (text) + 2).raw ({ 5 });
            append (text, std::strlen (text) + 1);
            return *this;
        }

        /** One parameter child: type "PARAM", an "id" and a double "value". */
        StateBytes& parameter (const char* id, double value)
        {
            return name ("PARAM").count (2).name ("id").stringValue (id).name ("value").doubleValue (value).count (0);
        }

        StateBytes& append (const StateBytes& other)
        {
            bytes.insert (bytes.end(), other.bytes.begin(), other.bytes.end());
            return *this;
        }

        StateBytes& append (const void* data, size_t size)
        {
            const auto* first = static_cast<const char*> (data);
            bytes.insert (bytes.end(), first, first + size);
            return *this;
        }

        juce::MemoryBlock block() const { return juce::MemoryBlock (bytes.data(), bytes.size()); }

        std::vector<char> bytes;
    };
}
