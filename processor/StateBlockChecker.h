#pragma once

#include <cstddef>

/** Looks over a saved-state block before the framework's binary value-tree
    reader sees it. That reader trusts every count and length it reads: a few
    bytes can make it allocate gigabytes, loop for minutes, recurse until the
    stack runs out or decode text past its end. The check walks the same
    format once, allocating nothing, and passes a block only when the reader
    will find exactly what the block says it holds.

    The format, as juce::ValueTree::writeToStream and juce::var::writeToStream
    write it: a tree is its type name, a compressed count of properties (each a
    name and a value), and a compressed count of child trees. A value is a
    compressed byte count, then a type marker and its payload; an array's
    payload is a compressed count of values. Names and string values end in a
    zero byte. */
class StateBlockChecker
{
public:
    enum class Verdict
    {
        readable,
        empty,
        tooLarge,
        pastTheEnd,  // a count or length needs more bytes than remain
        invalidText, // a name or string value is not well-formed UTF-8
        nestedTooDeep,
        tooManyItems, // more trees or properties than any saved state holds
        malformed     // something the framework's writer never produces
    };

    /** The real state is about a kilobyte; anything near this is not ours. */
    static constexpr size_t maximumBlockSize = 1 << 20;

    /** The state is a root with one child per parameter; a little room beyond. */
    static constexpr int maximumNesting = 4;

    /** The framework adds each property by a search through those before it and
        pools every name, so their number bounds the reader's time. */
    static constexpr int maximumTrees = 1024;
    static constexpr int maximumProperties = 4096;

    static Verdict check (const void* data, size_t numBytes) noexcept;
    static const char* describe (Verdict) noexcept;
};
