/*
 * Checks each embedded PNG in two ways: it reads the raw header bytes to confirm the signature,
 * the IHDR size, bit depth and colour type, that the image is not interlaced, and that palette
 * images carry a tRNS chunk, and it decodes each image through the JUCE image cache to check its
 * size, its alpha channel and a clear pixel in every frame. The images table drives both
 * parameterised suites. strips() narrows it to multi-frame entries so that neighbouring frames can
 * be compared, and paramName makes each instance carry its resource name.
 */
#include <BinaryData.h>

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    // The IHDR colour type and bit depth an image is expected to have, checked against the raw
    // header bytes.
    enum class PngKind
    {
        rgb,     // colour type 2, no alpha
        rgba,    // colour type 6
        palette, // colour type 3, 8 bits, with a transparency chunk
        palette4 // colour type 3, 4 bits, with a transparency chunk
    };

    // width and height describe the whole image; frames is the number of equal-height frames
    // stacked vertically, so height must divide evenly by it.
    struct ImageSpec
    {
        const char* name;
        const char* data;
        int size;
        int width;
        int height;
        int frames;
        PngKind kind;
    };

    // Frame height is height / frames, for example Knob1 gives 33240 / 60 = 554 and meter_led
    // gives 19740 / 141 = 140.
    const ImageSpec images[] = {
        { "HALV_BACK_png", BinaryData::HALV_BACK_png, BinaryData::HALV_BACK_pngSize, 3840, 1600, 1, PngKind::rgb },
        { "Knob1_png", BinaryData::Knob1_png, BinaryData::Knob1_pngSize, 567, 33240, 60, PngKind::rgba },
        { "Knob2_png", BinaryData::Knob2_png, BinaryData::Knob2_pngSize, 382, 22500, 60, PngKind::rgba },
        { "knob_png", BinaryData::knob_png, BinaryData::knob_pngSize, 64, 3840, 60, PngKind::palette },
        { "knob_reverse_png", BinaryData::knob_reverse_png, BinaryData::knob_reverse_pngSize, 64, 3840, 60, PngKind::palette },
        { "knob_bidirectional_png", BinaryData::knob_bidirectional_png, BinaryData::knob_bidirectional_pngSize, 64, 8320, 130,
          PngKind::palette },
        { "meter_led_png", BinaryData::meter_led_png, BinaryData::meter_led_pngSize, 4, 19740, 141, PngKind::rgba },
        { "Save_60x60_png", BinaryData::Save_60x60_png, BinaryData::Save_60x60_pngSize, 60, 120, 2, PngKind::palette },
        { "Delete_60x60_png", BinaryData::Delete_60x60_png, BinaryData::Delete_60x60_pngSize, 60, 120, 2, PngKind::palette },
        { "LeftPreset_60x60_png", BinaryData::LeftPreset_60x60_png, BinaryData::LeftPreset_60x60_pngSize, 60, 120, 2,
          PngKind::palette4 },
        { "RightPreset_60x60_png", BinaryData::RightPreset_60x60_png, BinaryData::RightPreset_60x60_pngSize, 60, 120, 2,
          PngKind::palette4 },
        { "UltraX_Button_png", BinaryData::UltraX_Button_png, BinaryData::UltraX_Button_pngSize, 99, 202, 2, PngKind::rgba },
        { "BL1_png", BinaryData::BL1_png, BinaryData::BL1_pngSize, 172, 606, 2, PngKind::rgba },
        { "RED1_png", BinaryData::RED1_png, BinaryData::RED1_pngSize, 172, 606, 2, PngKind::rgba },
        // carried but read by nothing
        { "button_settings_151x72_png", BinaryData::button_settings_151x72_png, BinaryData::button_settings_151x72_pngSize, 84,
          168, 2, PngKind::palette },
        { "VU_meter_single_207x29px_png", BinaryData::VU_meter_single_207x29px_png, BinaryData::VU_meter_single_207x29px_pngSize,
          128, 1102, 38, PngKind::rgba },
    };

    uint32_t bigEndian (const char* p)
    {
        // The bytes are read as unsigned before shifting, so a byte at or above 0x80 is not
        // sign-extended into the upper bits.
        const auto* b = reinterpret_cast<const uint8_t*> (p);
        return (uint32_t (b[0]) << 24) | (uint32_t (b[1]) << 16) | (uint32_t (b[2]) << 8) | uint32_t (b[3]);
    }

    // Walks the chunk list from offset 8, just past the signature, and returns at the first chunk
    // whose type matches; a chunk spans 4 length bytes, 4 type bytes, its data and a 4-byte CRC,
    // which is why the step is 12 + length.
    bool hasChunk (const ImageSpec& spec, const char* tag)
    {
        // The loop stops once fewer than 8 bytes remain for a chunk header, so a missing tag gives
        // false.
        for (int pos = 8; pos + 8 <= spec.size;)
        {
            const auto length = (int) bigEndian (spec.data + pos);
            if (std::memcmp (spec.data + pos + 4, tag, 4) == 0)
                return true;
            pos += 12 + length;
        }
        return false;
    }

    // Scans only the rows of one frame, for example frame 2 of knob_png covers rows 128 to 191,
    // and returns true at the first pixel whose alpha is zero.
    bool frameHasTransparentPixel (const juce::Image& image, int frame, int frameHeight)
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        for (int y = frame * frameHeight; y < (frame + 1) * frameHeight; ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (pixels.getPixelColour (x, y).getAlpha() == 0)
                    return true;
        return false;
    }

    // Copies only entries with more than one frame, which leaves out the single-frame background.
    std::vector<ImageSpec> strips()
    {
        std::vector<ImageSpec> result;
        for (const auto& spec : images)
            if (spec.frames > 1)
                result.push_back (spec);
        return result;
    }

    // Both fixtures are empty; they exist so the same spec type can be instantiated over two
    // different lists.
    class EmbeddedImage : public testing::TestWithParam<ImageSpec>
    {
    };
    class EmbeddedStrip : public testing::TestWithParam<ImageSpec>
    {
    };

    // gtest needs instance names made of letters, digits and underscores, which the resource
    // identifiers already are.
    std::string paramName (const testing::TestParamInfo<ImageSpec>& info) { return info.param.name; }
}

TEST_P (EmbeddedImage, IsANonInterlacedPngOfTheTablesKind)
{
    const auto& spec = GetParam();
    // The signature (8 bytes), the IHDR length and type (8), its 13 data bytes and its CRC (4)
    // make 33, so every fixed offset read below lies inside the data.
    ASSERT_GT (spec.size, 33);
    ASSERT_EQ (std::memcmp (spec.data, "\x89PNG\r\n\x1a\n", 8), 0);
    // IHDR must be the first chunk. After its type come width at 16, height at 20, bit depth at
    // 24, colour type at 25 and the interlace method at 28.
    ASSERT_EQ (std::memcmp (spec.data + 12, "IHDR", 4), 0);
    EXPECT_EQ ((int) bigEndian (spec.data + 16), spec.width);
    EXPECT_EQ ((int) bigEndian (spec.data + 20), spec.height);

    const auto bitDepth = (uint8_t) spec.data[24];
    const auto colourType = (uint8_t) spec.data[25];
    EXPECT_EQ ((uint8_t) spec.data[28], 0) << "interlaced";

    switch (spec.kind)
    {
        case PngKind::rgb:
            EXPECT_EQ (colourType, 2);
            EXPECT_EQ (bitDepth, 8);
            break;
        case PngKind::rgba:
            EXPECT_EQ (colourType, 6);
            EXPECT_EQ (bitDepth, 8);
            break;
        case PngKind::palette:
            EXPECT_EQ (colourType, 3);
            EXPECT_EQ (bitDepth, 8);
            // Without tRNS a palette image has no transparency, and the decode test would find no
            // clear pixel in any frame.
            EXPECT_TRUE (hasChunk (spec, "tRNS"));
            break;
        case PngKind::palette4:
            EXPECT_EQ (colourType, 3);
            EXPECT_EQ (bitDepth, 4);
            EXPECT_TRUE (hasChunk (spec, "tRNS"));
            break;
    }
}

TEST_P (EmbeddedImage, DecodesThroughTheImageCacheAtItsSizeAndFrameLayout)
{
    const auto& spec = GetParam();
    const auto image = juce::ImageCache::getFromMemory (spec.data, spec.size);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), spec.width);
    EXPECT_EQ (image.getHeight(), spec.height);
    // A remainder here would mean the frame layout in the table does not match the real strip.
    EXPECT_EQ (spec.height % spec.frames, 0);

    // The opaque background is checked only for having no alpha channel; it skips the frame scan.
    if (spec.kind == PngKind::rgb)
    {
        EXPECT_FALSE (image.hasAlphaChannel());
        return;
    }

    // Every frame leaves some of its area clear, so the panel shows through.
    ASSERT_TRUE (image.hasAlphaChannel());
    // Integer division is exact here because the remainder was checked above.
    const int frameHeight = spec.height / spec.frames;
    for (int frame = 0; frame < spec.frames; ++frame)
        EXPECT_TRUE (frameHasTransparentPixel (image, frame, frameHeight)) << "frame " << frame;
}

// Each frame is compared pixel by pixel with the one before it, stopping at the first difference.
TEST_P (EmbeddedStrip, NoTwoNeighbouringFramesAreTheSamePicture)
{
    // A strip whose frames repeat would hold a control still while its value moves.
    const auto& spec = GetParam();

    const auto image = juce::ImageCache::getFromMemory (spec.data, spec.size);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    const int frameHeight = spec.height / spec.frames;

    // Starts at frame 1 because each frame is paired with its predecessor.
    for (int frame = 1; frame < spec.frames; ++frame)
    {
        // The meter's first two frames are both dark by design.
        if (spec.data == BinaryData::meter_led_png && frame == 1)
            continue;
        // So are its last two, both fully lit.
        if (spec.data == BinaryData::meter_led_png && frame == 140)
            continue;

        bool differs = false;
        for (int y = 0; y < frameHeight && ! differs; ++y)
            for (int x = 0; x < spec.width && ! differs; ++x)
                differs = pixels.getPixelColour (x, frame * frameHeight + y)
                          != pixels.getPixelColour (x, (frame - 1) * frameHeight + y);
        EXPECT_TRUE (differs) << "frame " << frame << " repeats frame " << frame - 1;
    }
}

INSTANTIATE_TEST_SUITE_P (ResourceImages, EmbeddedImage, testing::ValuesIn (images), paramName);
// strips() runs when the suite is registered, so it sees the same table as the first suite.
INSTANTIATE_TEST_SUITE_P (ResourceImages, EmbeddedStrip, testing::ValuesIn (strips()), paramName);
