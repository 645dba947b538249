#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <cstdint>

/** Memory for the editor's large decoded images, in 2 MiB pages where the
    system offers them.

    On the machines we measure on, first touching fresh memory costs far more
    than decoding into it: a 72 MiB knob strip takes hundreds of milliseconds
    of page faults in 4 KiB pages and about ten in 2 MiB pages. */
class LargePageBlock
{
public:
    LargePageBlock() = default;
    explicit LargePageBlock (size_t bytes);
    ~LargePageBlock();

    LargePageBlock (LargePageBlock&&) noexcept;
    LargePageBlock& operator= (LargePageBlock&&) noexcept;

    uint8_t* data() const noexcept { return bytes; }
    size_t size() const noexcept { return numBytes; }

private:
    uint8_t* bytes = nullptr;
    size_t numBytes = 0;

    JUCE_DECLARE_NON_COPYABLE (LargePageBlock)
};

/** A software image whose pixels live in a LargePageBlock. Its layout (pixel
    and line stride) is exactly that of JUCE's own software images, and it
    draws through JUCE's software renderer as they do. */
class LargePagePixelData : public juce::ImagePixelData
{
public:
    /** The pixels are not cleared. At least `minimumBytes` are allocated, so a
        decoder can inflate into the image's own memory and convert in place.
        Check isAllocated() before use. */
    LargePagePixelData (juce::Image::PixelFormat format, int width, int height, size_t minimumBytes = 0);

    bool isAllocated() const noexcept { return pixels.data() != nullptr; }
    int getLineStride() const noexcept { return lineStride; }

    /** All the allocated bytes; the pixels start at the first. */
    uint8_t* memory() const noexcept { return pixels.data(); }
    size_t memorySize() const noexcept { return pixels.size(); }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override;
    void initialiseBitmapData (juce::Image::BitmapData&, int x, int y, juce::Image::BitmapData::ReadWriteMode) override;
    ImagePixelData::Ptr clone() override;
    std::unique_ptr<juce::ImageType> createType() const override;

private:
    const int pixelStride, lineStride;
    LargePageBlock pixels;

    JUCE_LEAK_DETECTOR (LargePagePixelData)
};
