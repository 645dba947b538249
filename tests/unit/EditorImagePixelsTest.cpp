// The pixels the editor shows: every embedded picture decodes to the same
// premultiplied pixels as before the quick decoder and the repainted preset
// field, and the quick decoder makes exactly what JUCE's PNG loader makes.

#include "editor/EditorImageSet.h"
#include "editor/EmbeddedPngDecoder.h"

#include <BinaryData.h>

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>
#include <libdeflate.h>

#include <cstring>
#include <vector>

namespace
{
    /** Calls `use` with the image's pixel bytes row by row, without the padding
    at each row's end, in runs that leave out the pixels inside `masked`. */
    template <typename Use>
    void forEachPixelRun (const juce::Image& image, const std::vector<juce::Rectangle<int>>& masked, Use&& use)
    {
        // Reads in read-only mode; each row pointer leads to width * pixelStride bytes of pixels,
        // followed by padding up to the line stride.
        const juce::Image::BitmapData bits (image, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < image.getHeight(); ++y)
        {
            const auto* row = bits.getLinePointer (y);
            int x = 0;

            while (x < image.getWidth())
            {
                int runEnd = image.getWidth();

                // Rectangles that miss row y or end at or before x are skipped. If one covers x, x
                // jumps past it and the loop starts over from there, since another rectangle may
                // cover the new x. Otherwise the run is cut at the nearest rectangle start to the
                // right. For width 10 and one rectangle over x 3 to 5, this gives bytes for x 0 to
                // 2, a jump to 6, then x 6 to 9.
                for (const auto& r : masked)
                {
                    if (y < r.getY() || y >= r.getBottom() || r.getRight() <= x)
                        continue;

                    if (r.getX() <= x)
                    {
                        x = r.getRight();
                        runEnd = -1;
                        break;
                    }

                    runEnd = juce::jmin (runEnd, r.getX());
                }

                // A jump past a rectangle leaves no run to emit yet.
                if (runEnd < 0)
                    continue;

                use (row + x * bits.pixelStride, (size_t) ((runEnd - x) * bits.pixelStride));
                x = runEnd;
            }
        }
    }

    /** CRC-32 and Adler-32 of the pixel bytes, as 16 hex digits (what Python's zlib gives too). */
    juce::String pixelChecksum (const juce::Image& image, const std::vector<juce::Rectangle<int>>& masked = {})
    {
        // 0 and 1 are the starting values of CRC-32 and Adler-32, so pixel bytes fed run by run
        // give the same sums as one contiguous buffer.
        uint32_t crc = 0, adler = 1;

        forEachPixelRun (image, masked,
                         [&] (const juce::uint8* bytes, size_t size)
                         {
                             crc = libdeflate_crc32 (crc, bytes, size);
                             adler = libdeflate_adler32 (adler, bytes, size);
                         });

        // The CRC comes first, then the Adler sum, each zero-padded to 8 hex digits.
        return juce::String::toHexString ((juce::int64) crc).paddedLeft ('0', 8)
               + juce::String::toHexString ((juce::int64) adler).paddedLeft ('0', 8);
    }

    // Expects equal sizes, as only expectSamePixels calls it and only after the bounds match. Row
    // padding is skipped, so two images differing only in stride still compare equal.
    bool samePixelBytes (const juce::Image& a, const juce::Image& b)
    {
        const juce::Image::BitmapData bitsA (a, juce::Image::BitmapData::readOnly), bitsB (b, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < a.getHeight(); ++y)
            if (std::memcmp (bitsA.getLinePointer (y), bitsB.getLinePointer (y), (size_t) (a.getWidth() * bitsA.pixelStride))
                != 0)
                return false;

        return true;
    }

    struct ImageCase
    {
        const char* name;
        const char* data;
        int size;
        juce::Image::PixelFormat format;
        const char* pixelChecksum; // of the images as decoded before the quick decoder came in
    };

    // Checksums of JUCE's premultiplied pixels (B, G, R, A or B, G, R in memory),
    // taken from the images as they were shipped before.
    const ImageCase shippedImages[] = {
        { "Knob1_png", BinaryData::Knob1_png, BinaryData::Knob1_pngSize, juce::Image::ARGB, "658b2d6e4ff1defd" },
        { "Knob2_png", BinaryData::Knob2_png, BinaryData::Knob2_pngSize, juce::Image::ARGB, "f835b1bccb4088e5" },
        { "knob_png", BinaryData::knob_png, BinaryData::knob_pngSize, juce::Image::ARGB, "fa943f74cd81c140" },
        { "knob_reverse_png", BinaryData::knob_reverse_png, BinaryData::knob_reverse_pngSize, juce::Image::ARGB,
          "8569538f093ba4da" },
        { "knob_bidirectional_png", BinaryData::knob_bidirectional_png, BinaryData::knob_bidirectional_pngSize, juce::Image::ARGB,
          "b7a80e340e926cf8" },
        { "meter_led_png", BinaryData::meter_led_png, BinaryData::meter_led_pngSize, juce::Image::ARGB, "d8539f62eb3b8ddb" },
        { "Save_60x60_png", BinaryData::Save_60x60_png, BinaryData::Save_60x60_pngSize, juce::Image::ARGB, "926eb336bd3c8e58" },
        { "Delete_60x60_png", BinaryData::Delete_60x60_png, BinaryData::Delete_60x60_pngSize, juce::Image::ARGB,
          "d2721dcd74705a7c" },
        { "LeftPreset_60x60_png", BinaryData::LeftPreset_60x60_png, BinaryData::LeftPreset_60x60_pngSize, juce::Image::ARGB,
          "1c16891a0776898d" },
        { "RightPreset_60x60_png", BinaryData::RightPreset_60x60_png, BinaryData::RightPreset_60x60_pngSize, juce::Image::ARGB,
          "01417d891e908923" },
        { "UltraX_Button_png", BinaryData::UltraX_Button_png, BinaryData::UltraX_Button_pngSize, juce::Image::ARGB,
          "a4e9b3053f1abbc2" },
        { "BL1_png", BinaryData::BL1_png, BinaryData::BL1_pngSize, juce::Image::ARGB, "9be97961c25db364" },
        { "RED1_png", BinaryData::RED1_png, BinaryData::RED1_pngSize, juce::Image::ARGB, "7e4f7c6128cd9428" },
    };

    // The background was repainted only around the preset field (and its label)
    // and at the bottom-right screw; every other pixel is pinned.
    const std::vector<juce::Rectangle<int>> repaintedBackground { { 1000, 0, 1000, 350 }, { 3600, 1500, 240, 100 } };
    // Covers every background pixel outside the two rectangles above.
    constexpr const char* backgroundOutsideRepaintChecksum = "a91a8d4fcd89e04d";

    juce::Image imageTheEditorGets (const char* data, int size)
    {
        // Drops cache entries that nothing else holds, so the result does not depend on what an
        // earlier test left in the cache.
        juce::ImageCache::releaseUnusedImages();
        return EditorImageSet::cachedImage (data, size);
    }

    void expectSamePixels (const juce::Image& actual, const juce::Image& expected, const char* name)
    {
        ASSERT_TRUE (actual.isValid()) << name;
        ASSERT_TRUE (expected.isValid()) << name;
        EXPECT_EQ (actual.getFormat(), expected.getFormat()) << name;
        EXPECT_EQ (actual.getBounds(), expected.getBounds()) << name;
        // Also compares whether the source had alpha, as recorded in the image properties, since
        // two images can match in format yet differ in this flag.
        EXPECT_EQ ((bool) actual.getProperties()->getWithDefault ("originalImageHadAlpha", false),
                   (bool) expected.getProperties()->getWithDefault ("originalImageHadAlpha", false))
            << name;

        // Pixel bytes are compared only when format and bounds agree, because samePixelBytes walks
        // both images using the first one's size and stride.
        if (actual.getFormat() == expected.getFormat() && actual.getBounds() == expected.getBounds())
        {
            EXPECT_TRUE (samePixelBytes (actual, expected)) << name;
        }
    }
}

TEST (EditorImagePixels, EveryImageDecodesToTheShippedPixels)
{
    for (const auto& c : shippedImages)
    {
        const auto image = imageTheEditorGets (c.data, c.size);
        ASSERT_TRUE (image.isValid()) << c.name;
        EXPECT_EQ (image.getFormat(), c.format) << c.name;
        EXPECT_EQ (pixelChecksum (image), juce::String (c.pixelChecksum)) << c.name;
    }
}

TEST (EditorImagePixels, BackgroundKeepsEveryPixelOutsideThePresetFieldAndTheMovedScrew)
{
    const auto background = imageTheEditorGets (BinaryData::HALV_BACK_png, BinaryData::HALV_BACK_pngSize);
    ASSERT_TRUE (background.isValid());
    EXPECT_EQ (background.getFormat(), juce::Image::RGB);
    EXPECT_EQ (background.getBounds(), juce::Rectangle<int> (0, 0, 3840, 1600));
    EXPECT_EQ (pixelChecksum (background, repaintedBackground), juce::String (backgroundOutsideRepaintChecksum));
}

TEST (EditorImagePixels, PresetFieldSpansThePresetBoxAndTheScrewLeavesTheResizeCorner)
{
    const auto background = imageTheEditorGets (BinaryData::HALV_BACK_png, BinaryData::HALV_BACK_pngSize);
    // Brightness is scaled to 0 to 255 so that it can be compared with the thresholds below.
    const juce::Image::BitmapData bits (background, juce::Image::BitmapData::readOnly);
    const auto brightness = [&] (int x, int y) { return bits.getPixelColour (x, y).getBrightness() * 255.0f; };

    // The box covers x 1053 to 1853: the dark field runs edge to edge inside it, bare metal outside.
    for (int x : { 1058, 1100, 1453, 1800, 1849 })
        EXPECT_LT (brightness (x, 180), 16.0f) << "inside the box at x " << x;

    // Points just beyond both ends of the box, from 1053 to 1853.
    for (int x : { 1020, 1040, 1862, 1900, 1960 })
        EXPECT_GT (brightness (x, 180), 24.0f) << "outside the box at x " << x;

    // A light chevron under the box's arrow (box x 770 to 790, centred on the box's height).
    const int arrowCentreX = 1053 + 780, arrowCentreY = 5 + 125;
    // Six pixels below the centre at (1833, 130) must be bright, and eight above it must be dark.
    EXPECT_GT (brightness (arrowCentreX, arrowCentreY + 6), 180.0f);
    EXPECT_LT (brightness (arrowCentreX, arrowCentreY - 8), 16.0f);

    // JUCE's resize corner is 18 pixels: up to 108 design units at the smallest
    // window (640 wide). No screw lies under it any more, and one sits left of it.
    const juce::Rectangle<int> cornerAtSmallestSize (3840 - 108, 1600 - 108, 108, 108);
    // The reference metal brightness is taken at (3700, 1450), which lies outside the corner: the
    // corner starts at x 3732 and y 1492.
    const auto metal = brightness (3700, 1450);

    // Samples every fourth pixel in both directions across the 108 by 108 corner, and stops at the
    // first one that differs from the metal.
    for (int y = cornerAtSmallestSize.getY(); y < 1600; y += 4)
        for (int x = cornerAtSmallestSize.getX(); x < 3840; x += 4)
            ASSERT_NEAR (brightness (x, y), metal, 12.0f) << "corner pixel " << x << ", " << y;

    // x 3699 lies left of the corner's 3732, where the remaining screw must stand out above the
    // bare metal.
    EXPECT_GT (brightness (3680 + 19, 1554), metal + 30.0f); // the screw's rim
}

TEST (EditorImagePixels, QuickDecoderMakesWhatJucesLoaderMakes)
{
    int decodedQuickly = 0;

    for (const auto& resource : EditorImageSet::resources())
    {
        // A null result means the decoder leaves that resource to JUCE; those are skipped, not
        // counted as failures.
        const auto quick = EmbeddedPngDecoder::decode (resource.data, (size_t) resource.size);

        // Only the images the quick decoder accepts are compared here.
        if (quick.isNull())
            continue;

        ++decodedQuickly;
        expectSamePixels (quick, juce::ImageFileFormat::loadFrom (resource.data, (size_t) resource.size), resource.name);
    }

    // The background, both knobs, the meter and the switches are 8-bit RGB or RGBA.
    EXPECT_GE (decodedQuickly, 7);
}

//==============================================================================
namespace
{
    // Writes one PNG chunk: a big-endian body length, the four-byte type, the body, then a CRC
    // over the type and the body, but not the length.
    void writeChunk (juce::MemoryOutputStream& out, const char* type, const void* body, size_t size)
    {
        juce::MemoryBlock typeAndBody (type, 4);
        typeAndBody.append (body, size);

        const auto writeBigEndian = [&] (juce::uint32 v)
        {
            const juce::uint8 b[] = { juce::uint8 (v >> 24), juce::uint8 (v >> 16), juce::uint8 (v >> 8), juce::uint8 (v) };
            out.write (b, 4);
        };

        writeBigEndian ((juce::uint32) size);
        out.write (typeAndBody.getData(), typeAndBody.getSize());

        // Bitwise reflected CRC-32 with polynomial 0xedb88320, starting from all ones and inverted
        // at the end, as PNG chunks require. `0u - (crc & 1u)` is all ones when the low bit is set
        // and zero otherwise, so the polynomial is XORed in only on odd values.
        juce::uint32 crc = 0xffffffffu;
        for (size_t i = 0; i < typeAndBody.getSize(); ++i)
        {
            crc ^= (juce::uint8) typeAndBody[i];
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        writeBigEndian (crc ^ 0xffffffffu);
    }

    /** A PNG whose rows cycle through all five filter types, over random pixels
    with every kind of alpha; the stream is split over `idatChunks` chunks. */
    juce::MemoryBlock pngWithEveryFilter (int width, int height, bool alpha, int idatChunks, juce::Random& random)
    {
        const int channels = alpha ? 4 : 3;
        const size_t rowBytes = (size_t) width * (size_t) channels;
        std::vector<juce::uint8> pixels (rowBytes * (size_t) height);

        for (auto& p : pixels)
            p = (juce::uint8) random.nextInt (256);

        // Alpha bytes sit at indices 3, 7, 11, 15 and so on. Taking i % 5 then gives 3, 2, 1, 0,
        // 4, so index 11 is opaque (255), 15 is transparent (0) and the others are random partial
        // alphas.
        if (alpha)
            for (size_t i = 3; i < pixels.size(); i += 4)
                pixels[i] = (juce::uint8) (i % 5 == 0 ? 0 : i % 5 == 1 ? 255 : random.nextInt (256));

        std::vector<juce::uint8> filtered;
        const std::vector<juce::uint8> zeroRow (rowBytes, 0);

        for (int y = 0; y < height; ++y)
        {
            // Rows 0 to 4 use filter types None, Sub, Up, Average and Paeth, and the pattern
            // repeats.
            const int filter = y % 5;
            const auto* row = pixels.data() + rowBytes * (size_t) y;
            // The first row's Up, Average and Paeth predictions read a row of zeros, as PNG
            // defines for the row above the image.
            const auto* up = y > 0 ? row - rowBytes : zeroRow.data();
            filtered.push_back ((juce::uint8) filter);

            for (size_t i = 0; i < rowBytes; ++i)
            {
                // a is the byte one pixel to the left, b the one above, and c the one above-left;
                // outside the image each is 0.
                const int a = i >= (size_t) channels ? row[i - (size_t) channels] : 0;
                const int b = up[i];
                const int c = i >= (size_t) channels ? up[i - (size_t) channels] : 0;
                const int p = a + b - c, pa = std::abs (p - a), pb = std::abs (p - b), pc = std::abs (p - c);
                // Average rounds down, and Paeth breaks ties in the order a, b, c, as the format
                // specifies.
                const int predictions[] = { 0, a, b, (a + b) / 2, (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c) };
                // The cast wraps the difference modulo 256, which the decoder must undo by adding
                // the prediction back.
                filtered.push_back ((juce::uint8) (row[i] - predictions[filter]));
            }
        }

        juce::MemoryOutputStream compressed;
        {
            // The inner scope destroys the compressor, which finishes the stream before
            // `compressed` is read.
            juce::GZIPCompressorOutputStream zlib (compressed, 6); // zlib format, as PNG wants
            zlib.write (filtered.data(), filtered.size());
        }

        juce::MemoryOutputStream png;
        const juce::uint8 signature[] = { 137, 80, 78, 71, 13, 10, 26, 10 };
        png.write (signature, sizeof (signature));

        // Width and height take only two bytes each, so both must stay under 65536. The remaining
        // bytes give bit depth 8, colour type 6 (RGBA) or 2 (RGB), and zero for compression,
        // filter and interlace.
        const juce::uint8 header[] = { 0,
                                       0,
                                       juce::uint8 (width >> 8),
                                       juce::uint8 (width),
                                       0,
                                       0,
                                       juce::uint8 (height >> 8),
                                       juce::uint8 (height),
                                       8,
                                       juce::uint8 (alpha ? 6 : 2),
                                       0,
                                       0,
                                       0 };
        writeChunk (png, "IHDR", header, sizeof (header));

        const auto stream = compressed.getMemoryBlock();
        // The + 1 keeps the number of chunks at no more than idatChunks. For 100 bytes over 3
        // chunks, piece is 34 and the chunks hold 34, 34 and 32 bytes; without it, 33-byte pieces
        // would make 4 chunks.
        const size_t piece = stream.getSize() / (size_t) idatChunks + 1;

        for (size_t start = 0; start < stream.getSize(); start += piece)
            writeChunk (png, "IDAT", static_cast<const char*> (stream.getData()) + start,
                        std::min (piece, stream.getSize() - start));

        // An IEND chunk with an empty body closes the file.
        writeChunk (png, "IEND", nullptr, 0);
        return png.getMemoryBlock();
    }
}

TEST (EditorImagePixels, QuickDecoderUndoesEveryRowFilterAsJuceDoes)
{
    juce::Random random (1402);

    struct Case
    {
        int width, height;
        bool alpha;
        int idatChunks;
    };

    // A width of 1 gives rows with no left neighbour beyond the first pixel. Widths of 37 and 129
    // are odd, and several IDAT chunks split the zlib stream across chunk boundaries.
    for (const auto& c : { Case { 37, 23, true, 1 }, Case { 37, 23, false, 1 }, Case { 1, 11, true, 3 },
                           Case { 64, 40, false, 4 }, Case { 129, 17, true, 7 } })
    {
        const auto png = pngWithEveryFilter (c.width, c.height, c.alpha, c.idatChunks, random);
        const auto label = juce::String (c.width) + " x " + juce::String (c.height) + (c.alpha ? " RGBA" : " RGB");
        const auto quick = EmbeddedPngDecoder::decode (png.getData(), png.getSize());

        expectSamePixels (quick, juce::ImageFileFormat::loadFrom (png.getData(), png.getSize()), label.toRawUTF8());
    }
}

TEST (EditorImagePixels, QuickDecoderLeavesDamagedAndOtherKindsOfPngToJuce)
{
    juce::Random random (14);
    const auto good = pngWithEveryFilter (20, 10, true, 2, random);
    // Confirms the unchanged file decodes, so each null result below is caused by that case's
    // change alone.
    ASSERT_TRUE (EmbeddedPngDecoder::decode (good.getData(), good.getSize()).isValid());

    const auto changed = [&] (size_t offset, juce::uint8 value)
    {
        // Each case edits a single byte of its own copy and leaves `good` untouched.
        juce::MemoryBlock copy (good);
        copy[offset] = (char) value;
        return copy;
    };

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
    };

    // The signature is 8 bytes and IHDR takes 4 + 4 + 13 + 4 = 25, so offset 33 is the top byte of
    // the first IDAT length and 0x7f there points far past the end. Offset 18 lies inside the IHDR
    // width bytes. IEND takes the last 12 bytes, so size - 20 is a data byte just before the last
    // IDAT's CRC.
    const Case cases[] = {
        { "empty", {} },
        { "signature only", juce::MemoryBlock (good.getData(), 8) },
        { "cut inside the image data", juce::MemoryBlock (good.getData(), good.getSize() - 40) },
        { "without its end chunk", juce::MemoryBlock (good.getData(), good.getSize() - 12) },
        { "wrong signature", changed (1, 'Q') },
        { "header checksum broken", changed (8 + 8 + 2, 0x7f) },
        { "image data checksum broken", changed (good.getSize() - 20, (juce::uint8) (good[good.getSize() - 20] ^ 0x01)) },
        { "chunk length past the end", changed (8 + 25, 0x7f) },
        { "palette image", juce::MemoryBlock (BinaryData::knob_png, (size_t) BinaryData::knob_pngSize) },
    };

    for (const auto& c : cases)
        EXPECT_TRUE (EmbeddedPngDecoder::decode (c.bytes.getData(), c.bytes.getSize()).isNull()) << c.what;

    // A null pointer with a non-zero size must be turned down, not read.
    EXPECT_TRUE (EmbeddedPngDecoder::decode (nullptr, 100).isNull());
}
