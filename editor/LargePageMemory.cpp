/*
 * Allocates image memory aligned to 2 MiB and, on Linux, asks for huge pages. On that memory it
 * builds a juce::ImagePixelData that hands out bitmap data and draws through JUCE's software
 * renderer. Copies of it, and new images of its type, are ordinary software images.
 */
#include "editor/LargePageMemory.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#if JUCE_LINUX
#include <sys/mman.h>
#endif

namespace
{
    // 2 MiB, used as the alignment so the block starts on a large-page boundary.
    constexpr size_t largePageSize = size_t { 2 } << 20;
}

LargePageBlock::LargePageBlock (size_t bytesWanted)
{
    void* memory = nullptr;

    // A request for 0 bytes, or a failed allocation, leaves the block empty, with data() null and
    // size() 0.
    if (bytesWanted == 0 || posix_memalign (&memory, largePageSize, bytesWanted) != 0)
        return;

#if JUCE_LINUX
    // Only a hint: without transparent huge pages this is plain memory.
    ::madvise (memory, bytesWanted, MADV_HUGEPAGE);
#endif

    bytes = static_cast<uint8_t*> (memory);
    numBytes = bytesWanted;
}

LargePageBlock::~LargePageBlock() { std::free (bytes); }

// The source is left empty, so its destructor frees nothing.
LargePageBlock::LargePageBlock (LargePageBlock&& other) noexcept
    : bytes (std::exchange (other.bytes, nullptr)),
      numBytes (std::exchange (other.numBytes, 0))
{
}

LargePageBlock& LargePageBlock::operator= (LargePageBlock&& other) noexcept
{
    if (this != &other)
    {
        // The block's own memory is freed before it takes the other's; std::free does nothing for
        // null.
        std::free (bytes);
        bytes = std::exchange (other.bytes, nullptr);
        numBytes = std::exchange (other.numBytes, 0);
    }

    return *this;
}

//==============================================================================
LargePagePixelData::LargePagePixelData (juce::Image::PixelFormat format, int w, int h, size_t minimumBytes)
    : juce::ImagePixelData (format, w, h),
      pixelStride (format == juce::Image::RGB ? 3 : (format == juce::Image::ARGB ? 4 : 1)),
      lineStride ((pixelStride * juce::jmax (1, w) + 3) & ~3),
      pixels (juce::jmax (minimumBytes, (size_t) lineStride * (size_t) juce::jmax (1, h)))
{
}

std::unique_ptr<juce::LowLevelGraphicsContext> LargePagePixelData::createLowLevelContext()
{
    // Listeners are told the pixels are about to change, before any drawing happens.
    sendDataChangeMessage();
    return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (juce::Image (*this));
}

void LargePagePixelData::initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y,
                                               juce::Image::BitmapData::ReadWriteMode mode)
{
    // The byte offset of pixel (x, y): for RGB at width 5 the stride is 16, so (2, 1) lies at 22.
    const auto offset = (size_t) x * (size_t) pixelStride + (size_t) y * (size_t) lineStride;
    bitmap.data = pixels.data() + offset;
    // Counts the bytes from that pixel to the end of the last row.
    bitmap.size = (size_t) height * (size_t) lineStride - offset;
    bitmap.pixelFormat = pixelFormat;
    bitmap.lineStride = lineStride;
    bitmap.pixelStride = pixelStride;

    // Only a writable view counts as a change.
    if (mode != juce::Image::BitmapData::readOnly)
        sendDataChangeMessage();
}

juce::ImagePixelData::Ptr LargePagePixelData::clone()
{
    // A copy is someone's own image to draw into: plain memory will do.
    auto copy = juce::SoftwareImageType().create (pixelFormat, width, height, false);
    juce::Image::BitmapData destination (juce::Image (copy), juce::Image::BitmapData::writeOnly);

    // The new software image has the same strides, so each row is copied whole, padding included.
    for (int y = 0; y < height; ++y)
        std::memcpy (destination.getLinePointer (y), pixels.data() + (size_t) y * (size_t) lineStride, (size_t) lineStride);

    return copy;
}

// New images made from this image's type are ordinary software images.
std::unique_ptr<juce::ImageType> LargePagePixelData::createType() const { return std::make_unique<juce::SoftwareImageType>(); }
