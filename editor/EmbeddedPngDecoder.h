#pragma once

#include <juce_graphics/juce_graphics.h>

/** A quick decoder for the plug-in's own large PNGs.

    Handles 8-bit RGB and RGBA images without interlacing or a tRNS chunk, and
    makes exactly the image JUCE's PNG loader makes from them: the same format
    (RGB, or premultiplied ARGB), the same pixel values, the same properties.
    It inflates the whole image in one pass with libdeflate, where JUCE's loader
    streams through libpng and zlib row by row.

    Anything else (palette, grey, 16-bit, interlaced, damaged or oversized
    data) gives a null image, for the caller to hand to JUCE's own loader. */
namespace EmbeddedPngDecoder
{
    juce::Image decode (const void* data, size_t size);
}
