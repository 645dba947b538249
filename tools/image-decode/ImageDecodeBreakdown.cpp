// Where the time of decoding the editor's images goes.
//
// For each image an open editor holds, the best of several runs of:
//   inflate (zlib)    zlib's inflate of the whole image stream, nothing else
//   libpng rows       libpng reading every row as JUCE's loader asks it to
//                     (inflate, undoing the row filters, expanding to 4 bytes)
//   JUCE loader       juce::ImageFileFormat::loadFrom: libpng, then the
//                     conversion to JUCE's (premultiplied) pixel format
//   inflate (libdeflate)  libdeflate's one-pass inflate of the same stream
//   quick decoder     EmbeddedPngDecoder::decode, what the editor now uses
// so "libpng rows - inflate (zlib)" is the row filters and libpng's per-row
// work, and "JUCE loader - libpng rows" is the conversion.
//
//   taskset -c 3 halvane_image_decode [runs]

#include "editor/EditorImageSet.h"
#include "editor/EmbeddedPngDecoder.h"

#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iomanip>
#include <iostream>
#include <vector>

namespace
{
    // Runs work the given number of times and returns the shortest wall time in milliseconds. best
    // starts at 1e30, so the first run always replaces it.
    double bestMilliseconds (int runs, const std::function<void()>& work)
    {
        double best = 1.0e30;

        for (int run = 0; run < runs; ++run)
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            work();
            best = std::min (best, juce::Time::getMillisecondCounterHiRes() - start);
        }

        return best;
    }

    // Reads four bytes as an unsigned big-endian value, the byte order PNG uses for chunk lengths
    // and IHDR fields.
    uint32_t bigEndian32 (const unsigned char* p)
    {
        return (uint32_t (p[0]) << 24) | (uint32_t (p[1]) << 16) | (uint32_t (p[2]) << 8) | uint32_t (p[3]);
    }

    // The zlib stream of a PNG (its IDAT chunks joined) and the size it inflates to.
    struct Stream
    {
        std::vector<unsigned char> bytes;
        size_t inflatedSize = 0;
    };

    Stream imageStream (const char* data, int size)
    {
        Stream stream;
        const auto* bytes = reinterpret_cast<const unsigned char*> (data);
        uint32_t width = 0, height = 0, bitsPerPixel = 0;

        // Walks the chunks that follow the 8-byte PNG signature. Each chunk is a 4-byte length, a
        // 4-byte type, the body and a 4-byte CRC, so the next chunk starts 12 plus length bytes
        // further on. The walk stops once fewer than 12 bytes remain.
        for (size_t position = 8; position + 12 <= (size_t) size;)
        {
            const uint32_t length = bigEndian32 (bytes + position);
            const auto* type = bytes + position + 4;
            const auto* body = type + 4;

            if (std::memcmp (type, "IHDR", 4) == 0)
            {
                width = bigEndian32 (body);
                height = bigEndian32 (body + 4);
                // Channels per pixel, indexed by PNG colour type: grey 1, RGB 3, palette 1, grey
                // with alpha 2, RGBA 4. Types 1 and 5 give 0, and any type above 6 is read as 6.
                const int channels[] = { 1, 0, 3, 1, 2, 0, 4 };
                bitsPerPixel = (uint32_t) body[8] * (uint32_t) channels[std::min<int> (body[9], 6)];
            }
            else if (std::memcmp (type, "IDAT", 4) == 0)
            {
                // IDAT bodies are appended in file order, which joins them into one zlib stream.
                stream.bytes.insert (stream.bytes.end(), body, body + length);
            }

            position += 12 + length;
        }

        // Each row inflates to one filter-type byte plus its pixel bytes rounded up to whole
        // bytes. For example, an 8-bit RGBA image 100 wide and 50 high has 32 bits per pixel, so a
        // row is 1 + (3200 + 7) / 8 = 401 bytes, and the stream is 20050 bytes.
        stream.inflatedSize = (size_t) height * (1 + ((size_t) width * bitsPerPixel + 7) / 8);
        return stream;
    }

    void readWithLibpng (const char* data, int size)
    {
        struct Reader
        {
            const char* data;
            size_t size, position;
        } reader { data, (size_t) size, 0 };

        png_structp png = png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct (png);

        // Serves libpng's reads from the in-memory image, copying at most the bytes that remain
        // and advancing position.
        png_set_read_fn (png, &reader,
                         [] (png_structp p, png_bytep out, png_size_t count)
                         {
                             auto* r = static_cast<Reader*> (png_get_io_ptr (p));
                             const auto n = std::min (count, r->size - r->position);
                             std::memcpy (out, r->data + r->position, n);
                             r->position += n;
                         });

        png_read_info (png, info);
        png_uint_32 width = 0, height = 0;
        int bitDepth = 0, colourType = 0;
        png_get_IHDR (png, info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);

        // The transforms JUCE's loader sets.
        if (bitDepth == 16)
            png_set_strip_16 (png);
        // Together with the transforms around it, this makes every image come out as 4 bytes per
        // pixel, which the row buffers below are sized for.
        if (colourType == PNG_COLOR_TYPE_PALETTE || bitDepth < 8 || png_get_valid (png, info, PNG_INFO_tRNS))
            png_set_expand (png);
        if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb (png);
        png_set_add_alpha (png, 0xff, PNG_FILLER_AFTER);

        // One pixel buffer with a row pointer into it for each row, so png_read_image decodes the
        // whole image in a single call.
        std::vector<unsigned char> pixels ((size_t) width * 4 * height);
        std::vector<png_bytep> rows (height);

        for (size_t y = 0; y < height; ++y)
            rows[y] = pixels.data() + (size_t) width * 4 * y;

        png_read_image (png, rows.data());
        png_read_end (png, info);
        png_destroy_read_struct (&png, &info, nullptr);
    }
}

int main (int argc, char** argv)
{
    // The number of runs comes from the first argument and is at least 1, with 3 by default. A
    // non-numeric argument gives 0 from atoi and so becomes 1.
    const int runs = argc > 1 ? std::max (1, std::atoi (argv[1])) : 3;
    juce::ScopedJuceInitialiser_GUI juce;

    const char* columns[] = { "inflate (zlib)", "libpng rows", "JUCE loader", "inflate (libdeflate)", "quick decoder" };
    // Per-column sums over all images, printed as the "all" row.
    double totals[5] = {};

    std::cout << "Decoding the editor's images, best of " << runs << " runs (ms)\n"
              << std::left << std::setw (24) << "image" << std::right;
    for (auto* column : columns)
        std::cout << std::setw (22) << column;
    std::cout << "\n" << std::fixed << std::setprecision (1);

    // One libdeflate decompressor is reused for every image and run, so its allocation is not part
    // of the timings.
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();

    for (const auto& resource : EditorImageSet::resources())
    {
        const auto stream = imageStream (resource.data, resource.size);
        // The output buffer is sized from the header, and both inflaters write into it. Only their
        // time is measured; their results are not checked.
        std::vector<unsigned char> inflated (stream.inflatedSize);

        const double figures[5] = {
            bestMilliseconds (runs,
                              [&]
                              {
                                  // uncompress reads the buffer's capacity from length and writes
                                  // the produced size back into it, so length is reset on every
                                  // run.
                                  auto length = (uLongf) inflated.size();
                                  uncompress (inflated.data(), &length, stream.bytes.data(), (uLong) stream.bytes.size());
                              }),
            bestMilliseconds (runs, [&] { readWithLibpng (resource.data, resource.size); }),
            bestMilliseconds (runs, [&] { juce::ImageFileFormat::loadFrom (resource.data, (size_t) resource.size); }),
            bestMilliseconds (runs,
                              [&]
                              {
                                  // With no pointer for the produced size, libdeflate expects the
                                  // output to fill the buffer exactly, which the size taken from
                                  // the header gives.
                                  libdeflate_zlib_decompress (decompressor, stream.bytes.data(), stream.bytes.size(),
                                                              inflated.data(), inflated.size(), nullptr);
                              }),
            bestMilliseconds (runs, [&] { EmbeddedPngDecoder::decode (resource.data, (size_t) resource.size); }),
        };

        std::cout << std::left << std::setw (24) << resource.name << std::right;
        for (int i = 0; i < 5; ++i)
        {
            std::cout << std::setw (22) << figures[i];
            // Each figure is printed and added to its column's total in the same pass.
            totals[i] += figures[i];
        }
        std::cout << "\n";
    }

    // Freed only after the last image, since every image shares it.
    libdeflate_free_decompressor (decompressor);

    std::cout << std::left << std::setw (24) << "all" << std::right;
    for (double total : totals)
        std::cout << std::setw (22) << total;

    // These differences are taken between totals over all images, not per image.
    std::cout << "\n\nrow filters and libpng's per-row work (libpng rows - inflate (zlib)): " << totals[1] - totals[0]
              << "\nconversion to JUCE's pixel format (JUCE loader - libpng rows):         " << totals[2] - totals[1] << "\n";
    return 0;
}
