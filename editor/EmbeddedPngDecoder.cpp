/*
 * Decodes an embedded PNG straight into a LargePagePixelData image. readLayout checks the
 * signature, every chunk's CRC and the IHDR fields, and collects the IDAT bodies. decode then
 * sizes one block for the whole filtered stream, and inflateAll inflates the IDAT bodies into it
 * in one libdeflate call. Each row is then unfiltered against the row above and converted to
 * JUCE's byte order, with alpha premultiplied. Every failure returns a null image and frees
 * whatever was allocated.
 */
#include "editor/EmbeddedPngDecoder.h"

#include "editor/LargePageMemory.h"

#include <libdeflate.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace EmbeddedPngDecoder
{
    namespace
    {
        // Larger pictures than this are left to JUCE's loader (and its own limits).
        constexpr uint64_t maximumPixels = uint64_t { 1 } << 28;

        // Reads the four bytes at p as a big-endian unsigned number, the byte order PNG uses for
        // lengths, sizes and CRCs; the caller must already have checked that four bytes are there.
        uint32_t readBigEndian32 (const uint8_t* p) noexcept
        {
            return (uint32_t (p[0]) << 24) | (uint32_t (p[1]) << 16) | (uint32_t (p[2]) << 8) | uint32_t (p[3]);
        }

        bool chunkTypeIs (const uint8_t* type, const char* name) noexcept { return std::memcmp (type, name, 4) == 0; }

        // A chunk body that points into the caller's data, so that data must outlive the Layout
        // holding it.
        struct Chunk
        {
            const uint8_t* body;
            size_t size;
        };

        // What readLayout takes from IHDR, plus the IDAT bodies in file order, which together make
        // up one zlib stream.
        struct Layout
        {
            uint32_t width = 0, height = 0;
            int channels = 0;
            std::vector<Chunk> imageData;
        };

        // The CRC covers the four type bytes and the body, and is stored in the four bytes right
        // after the body; typeAndBody must point at the type.
        bool chunkCrcMatches (const uint8_t* typeAndBody, size_t bodySize) noexcept
        {
            const auto crc = libdeflate_crc32 (0, typeAndBody, bodySize + 4);
            return crc == readBigEndian32 (typeAndBody + 4 + bodySize);
        }

        // Walks the chunks; true only for a complete file of the kind this decoder handles.
        bool readLayout (const uint8_t* bytes, size_t size, Layout& layout)
        {
            // The eight bytes every PNG file starts with.
            static constexpr uint8_t signature[8] = { 137, 80, 78, 71, 13, 10, 26, 10 };

            if (size < sizeof (signature) || std::memcmp (bytes, signature, sizeof (signature)) != 0)
                return false;

            size_t position = sizeof (signature);
            bool headerSeen = false;

            // Each chunk needs 12 bytes besides its body: length, type and CRC. With fewer left,
            // the walk ends without having seen IEND, and that fails.
            while (size - position >= 12)
            {
                const size_t length = readBigEndian32 (bytes + position);
                const uint8_t* type = bytes + position + 4;

                // Written as a subtraction so that a huge length cannot wrap the sum: with 20
                // bytes left, a body may be at most 8 bytes long.
                if (length > size - position - 12 || ! chunkCrcMatches (type, length))
                    return false;

                const uint8_t* body = type + 4;
                position += 12 + length;

                // The first chunk must be IHDR. After it, any chunk that no branch below names is
                // passed over, including a repeated IHDR.
                if (! headerSeen)
                {
                    if (! chunkTypeIs (type, "IHDR") || length != 13)
                        return false;

                    layout.width = readBigEndian32 (body);
                    layout.height = readBigEndian32 (body + 4);
                    const int bitDepth = body[8], colourType = body[9];
                    const int compression = body[10], filterMethod = body[11], interlace = body[12];

                    // Only 8-bit truecolour (type 2) and truecolour with alpha (type 6) are
                    // accepted, with deflate compression, the standard filter method and no
                    // interlace.
                    if (bitDepth != 8 || (colourType != 2 && colourType != 6) || compression != 0 || filterMethod != 0
                        || interlace != 0)
                        return false;

                    // Width and height must fit an int for juce::Image, and their product may not
                    // exceed 2^28 pixels; the product is taken in 64 bits so it cannot overflow.
                    if (layout.width == 0 || layout.height == 0 || layout.width > 0x7fffffffu || layout.height > 0x7fffffffu
                        || uint64_t { layout.width } * layout.height > maximumPixels)
                        return false;

                    layout.channels = colourType == 6 ? 4 : 3;
                    headerSeen = true;
                }
                else if (chunkTypeIs (type, "IDAT"))
                {
                    // Bodies are only remembered here; they are joined once the whole chunk walk
                    // has succeeded.
                    layout.imageData.push_back ({ body, length });
                }
                else if (chunkTypeIs (type, "IEND"))
                {
                    // IEND stops the walk at once, so bytes after it are never read; an image with
                    // no IDAT fails.
                    return ! layout.imageData.empty();
                }
                else if (chunkTypeIs (type, "tRNS") || chunkTypeIs (type, "PLTE"))
                {
                    // A transparent colour key changes what JUCE makes of the pixels: leave it to JUCE.
                    return false;
                }
            }

            return false;
        }

        // The PNG Paeth predictor, with a the left byte, b the one above and c the one above-left.
        // Ties go to a, then b. For a = 10, b = 20, c = 15 the distances are 5, 5 and 0, so c is
        // chosen.
        int paethPredictor (int a, int b, int c) noexcept
        {
            const int pa = std::abs (b - c), pb = std::abs (a - c), pc = std::abs (a + b - 2 * c);
            return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
        }

        // Undoes one row's filter in place; `previous` is the row above, already unfiltered (or zeros).
        bool unfilterRow (int filter, uint8_t* row, const uint8_t* previous, size_t rowBytes, int bytesPerPixel) noexcept
        {
            // Left neighbours lie one pixel back, 3 or 4 bytes. The first pixel's bytes have no
            // left neighbour and take zero.
            const size_t bpp = (size_t) bytesPerPixel;

            // Filter types 0 to 4 are none, Sub, Up, Average and Paeth; every addition wraps
            // modulo 256.
            switch (filter)
            {
                case 0:
                    return true;

                case 1:
                    for (size_t i = bpp; i < rowBytes; ++i)
                        row[i] = uint8_t (row[i] + row[i - bpp]);
                    return true;

                case 2:
                    for (size_t i = 0; i < rowBytes; ++i)
                        row[i] = uint8_t (row[i] + previous[i]);
                    return true;

                // The sum is taken in int before halving, so 200 and 100 average to 150 rather
                // than wrapping.
                case 3:
                    for (size_t i = 0; i < bpp; ++i)
                        row[i] = uint8_t (row[i] + (previous[i] >> 1));
                    for (size_t i = bpp; i < rowBytes; ++i)
                        row[i] = uint8_t (row[i] + ((row[i - bpp] + previous[i]) >> 1));
                    return true;

                case 4:
                    for (size_t i = 0; i < bpp; ++i)
                        row[i] = uint8_t (row[i] + previous[i]);
                    for (size_t i = bpp; i < rowBytes; ++i)
                        row[i] = uint8_t (row[i] + paethPredictor (row[i - bpp], previous[i], previous[i - bpp]));
                    return true;

                // Any other filter byte marks the data as damaged, and decode gives up.
                default:
                    return false;
            }
        }

        // JUCE's PixelARGB::premultiply: opaque and fully transparent pixels come out
        // exactly, the others as (colour * alpha + 0x7f) >> 8.
        inline uint8_t premultiplied (uint32_t colour, uint32_t alpha) noexcept
        {
            // Example: colour 200 at alpha 128 gives 200 * 128 + 127 = 25727, shifted right by 8
            // to 100. Alpha 0 gives 127 >> 8 = 0.
            return alpha == 255 ? uint8_t (colour) : uint8_t ((colour * alpha + 0x7f) >> 8);
        }

        // Writes through JUCE's index constants, so the result matches PixelARGB's byte order. It
        // also finishes the pixels the SIMD loop leaves over.
        void convertRgbaPixels (const uint8_t* __restrict source, uint8_t* __restrict destination, uint32_t count) noexcept
        {
            for (uint32_t i = 0; i < count; ++i)
            {
                const uint8_t* s = source + 4 * i;
                uint8_t* d = destination + 4 * i;
                const uint32_t alpha = s[3];
                d[juce::PixelARGB::indexR] = premultiplied (s[0], alpha);
                d[juce::PixelARGB::indexG] = premultiplied (s[1], alpha);
                d[juce::PixelARGB::indexB] = premultiplied (s[2], alpha);
                d[juce::PixelARGB::indexA] = uint8_t (alpha);
            }
        }

#if defined(__SSE2__)
        // Two RGBA pixels widened to 16 bits: premultiplied as above (the products fit
        // in 16 bits), then red and blue swapped into JUCE's B, G, R, A order.
        inline __m128i premultipliedSwapped (__m128i rgba) noexcept
        {
            // Copies each pixel's alpha lane (lane 3 of its four) into all four of its lanes.
            const __m128i alpha =
                _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (rgba, _MM_SHUFFLE (3, 3, 3, 3)), _MM_SHUFFLE (3, 3, 3, 3));
            // 255 * 255 + 127 = 65152 still fits an unsigned 16-bit lane, and the shift is
            // logical, so no product is lost.
            const __m128i scaled = _mm_srli_epi16 (_mm_add_epi16 (_mm_mullo_epi16 (rgba, alpha), _mm_set1_epi16 (0x7f)), 8);
            const __m128i alphaLanes = _mm_set_epi16 (-1, 0, 0, 0, -1, 0, 0, 0);
            // Lanes keep their original value where alpha is 255, and the alpha lanes always do;
            // without that, the alpha itself would be scaled by alpha.
            const __m128i keep = _mm_or_si128 (_mm_cmpeq_epi16 (alpha, _mm_set1_epi16 (255)), alphaLanes);
            const __m128i mixed = _mm_or_si128 (_mm_and_si128 (keep, rgba), _mm_andnot_si128 (keep, scaled));
            // Reorders each pixel's lanes from R, G, B, A to B, G, R, A.
            return _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (mixed, _MM_SHUFFLE (3, 0, 1, 2)), _MM_SHUFFLE (3, 0, 1, 2));
        }

        void convertRgbaRow (const uint8_t* __restrict source, uint8_t* __restrict destination, uint32_t width) noexcept
        {
            static_assert (juce::PixelARGB::indexB == 0 && juce::PixelARGB::indexA == 3, "B, G, R, A in memory");
            const __m128i zero = _mm_setzero_si128();
            uint32_t i = 0;

            // Takes four pixels (16 bytes) per step. Each half is widened to 16 bits, converted
            // and packed back; no value exceeds 255, so the saturating pack changes nothing. The 0
            // to 3 pixels left over go through the scalar loop.
            for (; i + 4 <= width; i += 4)
            {
                const __m128i pixels = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (source + 4 * i));
                const __m128i converted = _mm_packus_epi16 (premultipliedSwapped (_mm_unpacklo_epi8 (pixels, zero)),
                                                            premultipliedSwapped (_mm_unpackhi_epi8 (pixels, zero)));
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (destination + 4 * i), converted);
            }

            convertRgbaPixels (source + 4 * i, destination + 4 * i, width - i);
        }
#else
        void convertRgbaRow (const uint8_t* __restrict source, uint8_t* __restrict destination, uint32_t width) noexcept
        {
            convertRgbaPixels (source, destination, width);
        }
#endif

        // RGB has no alpha to premultiply, so only the byte order changes.
        void convertRgbRow (const uint8_t* __restrict source, uint8_t* __restrict destination, uint32_t width) noexcept
        {
            for (uint32_t i = 0; i < width; ++i)
            {
                const uint8_t* s = source + 3 * i;
                uint8_t* d = destination + 3 * i;
                d[juce::PixelRGB::indexR] = s[0];
                d[juce::PixelRGB::indexG] = s[1];
                d[juce::PixelRGB::indexB] = s[2];
            }
        }

        // Lets unique_ptr free the decompressor on every return from inflateAll.
        struct DecompressorDeleter
        {
            void operator() (libdeflate_decompressor* d) const noexcept { libdeflate_free_decompressor (d); }
        };

        bool inflateAll (const Layout& layout, uint8_t* output, size_t outputSize)
        {
            std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> decompressor (libdeflate_alloc_decompressor());

            if (decompressor == nullptr)
                return false;

            // The stream may be split over several IDAT chunks; libdeflate wants it whole.
            std::vector<uint8_t> joined;
            // With a single IDAT, the stream is decompressed where it lies, without a copy.
            const uint8_t* stream = layout.imageData.front().body;
            size_t streamSize = layout.imageData.front().size;

            if (layout.imageData.size() > 1)
            {
                size_t total = 0;

                for (const auto& chunk : layout.imageData)
                    total += chunk.size;

                joined.reserve (total);

                for (const auto& chunk : layout.imageData)
                    joined.insert (joined.end(), chunk.body, chunk.body + chunk.size);

                stream = joined.data();
                streamSize = joined.size();
            }

            size_t produced = 0;
            const auto result =
                libdeflate_zlib_decompress (decompressor.get(), stream, streamSize, output, outputSize, &produced);
            // produced must equal outputSize: a stream that ends early would leave rows unwritten,
            // so it is refused like a failed one.
            return result == LIBDEFLATE_SUCCESS && produced == outputSize;
        }
    }

    juce::Image decode (const void* data, size_t size)
    {
        if (data == nullptr)
            return {};

        Layout layout;

        if (! readLayout (static_cast<const uint8_t*> (data), size, layout))
            return {};

        // Example: for 1000 RGBA pixels a row is 4000 bytes, and 4001 filtered; the extra first
        // byte names the row's filter.
        const size_t rowBytes = size_t { layout.width } * (size_t) layout.channels;
        const size_t filteredRowBytes = rowBytes + 1;
        const size_t filteredBytes = filteredRowBytes * layout.height;
        const bool hasAlpha = layout.channels == 4;
        const int width = (int) layout.width, height = (int) layout.height;

        // The block is at least filteredBytes long, so the inflated stream fits in the image's own
        // memory.
        auto* pixelData = new LargePagePixelData (hasAlpha ? juce::Image::ARGB : juce::Image::RGB, width, height, filteredBytes);
        // Wrapped at once, so every early return below frees the pixel data.
        const juce::Image image { juce::ImagePixelData::Ptr { pixelData } };

        if (! pixelData->isAllocated())
            return {};

        // The stream is inflated into the image's own memory and each row converted
        // in place, top to bottom: a row's pixels never reach the filtered bytes of
        // the rows below it, so only one block of fresh memory is touched. Rows of
        // an RGB image whose line stride has more padding need a block of their own.
        const size_t lineStride = (size_t) pixelData->getLineStride();
        LargePageBlock separateBlock;
        uint8_t* filtered = pixelData->memory();

        // Only RGB rows can need this. At width 2 a row is 6 bytes, 7 filtered, with a stride of
        // 8: row 2's pixels would cover bytes 16 to 21, and row 3's filtered data starts at 21. An
        // RGBA stride is 4 × width, which is less than a filtered row.
        if (lineStride > filteredRowBytes)
        {
            separateBlock = LargePageBlock (filteredBytes);
            filtered = separateBlock.data();

            if (filtered == nullptr)
                return {};
        }

        if (! inflateAll (layout, filtered, filteredBytes))
            return {};

        // ARGB images report an alpha channel and RGB ones do not, so the property follows the
        // format chosen above.
        image.getProperties()->set ("originalImageHadAlpha", image.hasAlphaChannel());

        // The row above, as unfiltered bytes (the filters predict from those), and the current one.
        std::vector<uint8_t> previousRow (rowBytes, 0), currentRow (rowBytes);
        uint8_t* const pixels = pixelData->memory();

        for (int y = 0; y < height; ++y)
        {
            uint8_t* row = filtered + filteredRowBytes * (size_t) y;

            // row[0] is the filter byte; the rest of the row is unfiltered in place inside the
            // inflated data.
            if (! unfilterRow (row[0], row + 1, previousRow.data(), rowBytes, layout.channels))
                return {};

            // The copy is needed because writing destination can overwrite this row's own bytes in
            // the shared block, and the next row must predict from these unfiltered bytes.
            std::memcpy (currentRow.data(), row + 1, rowBytes);
            uint8_t* destination = pixels + lineStride * (size_t) y;

            if (hasAlpha)
                convertRgbaRow (currentRow.data(), destination, layout.width);
            else
                convertRgbRow (currentRow.data(), destination, layout.width);

            // Swapping keeps both allocations; currentRow is fully overwritten on the next row.
            std::swap (previousRow, currentRow);
        }

        return image;
    }
}
