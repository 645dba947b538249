#pragma once

#include <cstddef>

/** True when the bytes are well-formed UTF-8: no stray or missing continuation
    bytes, no over-long forms, no surrogates, nothing above U+10FFFF, and no
    zero byte. Text from outside is checked with this before the framework's
    string classes decode it, since they trust a lead byte's length. */
bool isWellFormedUtf8 (const char* text, size_t numBytes) noexcept;
