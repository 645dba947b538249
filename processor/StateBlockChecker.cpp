/*
 * Walks a saved-state block in the binary value-tree format once, without allocating, and returns
 * a verdict before the framework's reader sees it. check refuses empty or oversized blocks, then a
 * BlockWalker reads the root: tree reads a name, a property count with each name and value, and a
 * child count, then recurses into each child. value switches on the type marker and recurses into
 * arrays. Every count and length goes through compressedInt and is tested against the bytes still
 * remaining before anything is skipped. Position, tree count and property total are shared by all
 * recursion, so the limits cover the whole block, and the first verdict other than readable ends
 * the walk and is returned.
 */
#include "processor/StateBlockChecker.h"

#include "shared/Utf8Text.h"

#include <cstdint>
#include <cstring>

namespace
{
    using Verdict = StateBlockChecker::Verdict;

    // Value type markers of juce::var's stream form.
    enum Marker : unsigned char
    {
        markerInt = 1,
        markerBoolTrue = 2,
        markerBoolFalse = 3,
        markerDouble = 4,
        markerString = 5,
        markerInt64 = 6,
        markerArray = 7,
        markerBinary = 8,
        markerUndefined = 9
    };

    // The fewest bytes each item can take, to test a count against what remains.
    constexpr size_t smallestProperty = 3; // one-character name, its zero, an empty value
    constexpr size_t smallestTree = 4;     // one-character type, its zero, two zero counts
    constexpr size_t smallestValue = 1;

    // Reads forward through one block. Position only grows, and each step checks what remains
    // before touching a byte.
    class BlockWalker
    {
    public:
        BlockWalker (const unsigned char* bytes, size_t size) noexcept
            : data (bytes),
              end (size)
        {
        }

        // The root is depth 1, so with maximumNesting at 4 a tree at depth 5 is refused before any
        // of its bytes are read.
        Verdict tree (int depth) noexcept
        {
            if (depth > StateBlockChecker::maximumNesting)
                return Verdict::nestedTooDeep;

            // trees counts every tree in the block, not only this tree's children, so the limit
            // bounds the whole walk.
            if (++trees > StateBlockChecker::maximumTrees)
                return Verdict::tooManyItems;

            if (auto v = name(); v != Verdict::readable)
                return v;

            int64_t numProperties = 0;

            if (auto v = count (smallestProperty, numProperties); v != Verdict::readable)
                return v;

            // properties is also a running total over all trees. Adding the count before the loop
            // refuses a huge count without reading its properties.
            properties += numProperties;

            if (properties > StateBlockChecker::maximumProperties)
                return Verdict::tooManyItems;

            for (int64_t i = 0; i < numProperties; ++i)
            {
                if (auto v = name(); v != Verdict::readable)
                    return v;

                if (auto v = value (depth); v != Verdict::readable)
                    return v;
            }

            int64_t numChildren = 0;

            if (auto v = count (smallestTree, numChildren); v != Verdict::readable)
                return v;

            for (int64_t i = 0; i < numChildren; ++i)
                if (auto v = tree (depth + 1); v != Verdict::readable)
                    return v;

            return Verdict::readable;
        }

    private:
        size_t remaining() const noexcept { return end - position; }

        /** As InputStream::readCompressedInt reads it, without its overflow. */
        Verdict compressedInt (int64_t& result) noexcept
        {
            if (remaining() < 1)
                return Verdict::pastTheEnd;

            // The low seven bits give the byte count and the top bit the sign. For example, 0x82
            // 0x10 0x00 reads two little-endian bytes, magnitude 16, sign set, result -16.
            const unsigned char sizeByte = data[position++];
            const size_t numBytes = sizeByte & 0x7f;

            if (sizeByte == 0)
            {
                result = 0;
                return Verdict::readable;
            }

            // At most four bytes fit the 32-bit value the reader builds.
            if (numBytes > 4)
                return Verdict::malformed;

            if (remaining() < numBytes)
                return Verdict::pastTheEnd;

            uint32_t magnitude = 0;

            for (size_t i = 0; i < numBytes; ++i)
                magnitude |= (uint32_t) data[position + i] << (8 * i);

            position += numBytes;

            // For example, magnitude 0x80000000 becomes -2147483648 here. With the sign bit set it
            // turns into 2147483648, above INT32_MAX.
            const auto asInt = (int64_t) (int32_t) magnitude;
            result = (sizeByte & 0x80) != 0 ? -asInt : asInt;

            // The reader negates in 32 bits: the one value that overflows is refused.
            if (result > INT32_MAX)
                return Verdict::malformed;

            return Verdict::readable;
        }

        Verdict count (size_t smallestItem, int64_t& result) noexcept
        {
            if (auto v = compressedInt (result); v != Verdict::readable)
                return v;

            // Only the sign bit can make a count negative, and a count must be zero or more.
            if (result < 0)
                return Verdict::malformed;

            // Dividing the remaining bytes, rather than multiplying the count, keeps this test
            // from overflowing.
            if ((uint64_t) result > remaining() / smallestItem)
                return Verdict::pastTheEnd;

            return Verdict::readable;
        }

        /** A zero-terminated, non-empty type or property name. */
        Verdict name() noexcept
        {
            const auto* start = data + position;
            // The search covers only the remaining bytes, so an unterminated name is caught
            // without reading past the end.
            const auto* terminator = static_cast<const unsigned char*> (std::memchr (start, 0, remaining()));

            if (terminator == nullptr)
                return Verdict::pastTheEnd;

            const auto length = (size_t) (terminator - start);

            if (length == 0)
                return Verdict::malformed;

            if (! isWellFormedUtf8 (reinterpret_cast<const char*> (start), length))
                return Verdict::invalidText;

            // Skips the name and its zero terminator.
            position += length + 1;
            return Verdict::readable;
        }

        Verdict value (int depth) noexcept
        {
            int64_t numBytes = 0;

            if (auto v = compressedInt (numBytes); v != Verdict::readable)
                return v;

            if (numBytes < 0)
                return Verdict::malformed;

            if (numBytes == 0)
                return Verdict::readable; // a void value

            // The byte count includes the marker, so the payload is one less. This test keeps both
            // the marker and the payload inside the block.
            if ((uint64_t) numBytes > remaining())
                return Verdict::pastTheEnd;

            const auto marker = data[position++];
            const auto payload = (size_t) numBytes - 1;

            // The reader takes the fixed-size types by their own size, whatever
            // the count says: the two must agree, or it reads out of step.
            auto fixedSize = [&] (size_t expected)
            {
                if (payload != expected)
                    return Verdict::malformed;

                position += payload;
                return Verdict::readable;
            };

            switch (marker)
            {
                case markerInt:
                    return fixedSize (4);
                case markerInt64:
                    return fixedSize (8);
                case markerDouble:
                    return fixedSize (8);
                case markerBoolTrue:
                case markerBoolFalse:
                case markerUndefined:
                    return fixedSize (0);

                case markerBinary:
                    // The payload is skipped without being inspected.
                    position += payload;
                    return Verdict::readable;

                case markerString:
                {
                    // The text and its terminating zero, nothing after it.
                    if (payload == 0 || data[position + payload - 1] != 0)
                        return Verdict::malformed;

                    if (! isWellFormedUtf8 (reinterpret_cast<const char*> (data + position), payload - 1))
                        return Verdict::invalidText;

                    position += payload;
                    return Verdict::readable;
                }

                case markerArray:
                {
                    // An array nests one level below its owner and shares the trees' depth limit.
                    if (depth + 1 > StateBlockChecker::maximumNesting)
                        return Verdict::nestedTooDeep;

                    // start is just after the marker, so the difference below covers the count
                    // bytes plus every value.
                    const auto start = position;
                    int64_t numValues = 0;

                    if (auto v = count (smallestValue, numValues); v != Verdict::readable)
                        return v;

                    for (int64_t i = 0; i < numValues; ++i)
                        if (auto v = value (depth + 1); v != Verdict::readable)
                            return v;

                    // The values must fill the declared payload exactly. Falling short or running
                    // over both leave the reader out of step.
                    return position - start == payload ? Verdict::readable : Verdict::malformed;
                }

                default:
                    return Verdict::malformed;
            }
        }

        const unsigned char* data;
        size_t end;
        size_t position = 0;
        int trees = 0;
        int64_t properties = 0;
    };
}

StateBlockChecker::Verdict StateBlockChecker::check (const void* data, size_t numBytes) noexcept
{
    // A null or empty block gets its own verdict, so callers can tell it apart from a malformed
    // one.
    if (data == nullptr || numBytes == 0)
        return Verdict::empty;

    if (numBytes > maximumBlockSize)
        return Verdict::tooLarge;

    // Bytes after the tree are left unread by the framework, as here.
    return BlockWalker (static_cast<const unsigned char*> (data), numBytes).tree (1);
}

const char* StateBlockChecker::describe (Verdict verdict) noexcept
{
    switch (verdict)
    {
        case Verdict::readable:
            return "readable";
        case Verdict::empty:
            return "empty";
        case Verdict::tooLarge:
            return "too large";
        case Verdict::pastTheEnd:
            return "a count or length past the end";
        case Verdict::invalidText:
            return "text that is not UTF-8";
        case Verdict::nestedTooDeep:
            return "nested too deep";
        case Verdict::tooManyItems:
            return "too many trees or properties";
        case Verdict::malformed:
            return "malformed";
    }

    // Reached only for a value outside the enumerators, because the switch returns for each one.
    return "unknown";
}
