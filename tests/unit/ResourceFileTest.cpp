// The non-image resources: the preset-menu typeface and the other fonts, the
// font container, and the entries no part of the plug-in reads, each of which
// must still be a valid file of its kind.

#include <BinaryData.h>

#include "models/NeuralPreampModel.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
    // Reads four bytes as an unsigned big-endian integer, the byte order sfnt headers use; bytes
    // 00 01 00 00 give 0x00010000.
    uint32_t bigEndian (const char* p)
    {
        const auto* b = reinterpret_cast<const uint8_t*> (p);
        return (uint32_t (b[0]) << 24) | (uint32_t (b[1]) << 16) | (uint32_t (b[2]) << 8) | uint32_t (b[3]);
    }

    /** The table tags of an sfnt font file (TrueType or OpenType). */
    std::vector<std::string> sfntTables (const char* data, int size)
    {
        std::vector<std::string> tags;
        // Shorter than the 12-byte offset table: no tags.
        if (size < 12)
            return tags;
        // The table count is the 16-bit field at offset 4, so it is the top half of the 32-bit
        // read; bytes 00 0F 00 80 read as 0x000F0080 and give 15.
        const int count = (int) (bigEndian (data + 4) >> 16);
        // Table records start at offset 12 and are 16 bytes each, tag first; a record is read only
        // when all 16 bytes lie inside the data, so a count larger than the file stops early
        // instead of reading past the end.
        for (int i = 0; i < count && 12 + 16 * (i + 1) <= size; ++i)
            tags.emplace_back (data + 12 + 16 * i, 4);
        return tags;
    }

    bool contains (const std::vector<std::string>& tags, const char* tag)
    {
        return std::find (tags.begin(), tags.end(), tag) != tags.end();
    }

    struct FontSpec
    {
        const char* name;
        const char* data;
        int size;
        // True for CFF-outline OpenType fonts, which start with OTTO; false for TrueType-outline
        // fonts, which start with version 1.0.
        bool cffOutlines;
    };

    // Each embedded font, by its resource name, with the outline kind its header should declare.
    const FontSpec fonts[] = {
        { "Techovier_Black_ttf", BinaryData::Techovier_Black_ttf, BinaryData::Techovier_Black_ttfSize, false },
        { "Techovier_Bold_otf", BinaryData::Techovier_Bold_otf, BinaryData::Techovier_Bold_otfSize, true },
        { "Techovier_Light_ttf", BinaryData::Techovier_Light_ttf, BinaryData::Techovier_Light_ttfSize, false },
        { "Techovier_Thin_ttf", BinaryData::Techovier_Thin_ttf, BinaryData::Techovier_Thin_ttfSize, false },
        { "Techovier_ttf", BinaryData::Techovier_ttf, BinaryData::Techovier_ttfSize, false },
        { "_01_Digit_ttf", BinaryData::_01_Digit_ttf, BinaryData::_01_Digit_ttfSize, false },
        { "basic_sans_serif_7_ttf", BinaryData::basic_sans_serif_7_ttf, BinaryData::basic_sans_serif_7_ttfSize, false },
        { "CHUBBYCHOOSEMIBOLD_OTF", BinaryData::CHUBBYCHOOSEMIBOLD_OTF, BinaryData::CHUBBYCHOOSEMIBOLD_OTFSize, true },
        { "VogieSemiBoldExpanded_ttf", BinaryData::VogieSemiBoldExpanded_ttf, BinaryData::VogieSemiBoldExpanded_ttfSize, false },
    };
}

TEST (ResourceFonts, EachIsAnSfntFontWithTheOutlinesItsKindNeeds)
{
    for (const auto& font : fonts)
    {
        SCOPED_TRACE (font.name);
        const auto tables = sfntTables (font.data, font.size);
        // CFF fonts must carry a CFF table, TrueType ones glyf and loca; cmap and name are
        // required of both, since without them no character can be mapped or drawn.
        if (font.cffOutlines)
        {
            EXPECT_EQ (std::memcmp (font.data, "OTTO", 4), 0);
            EXPECT_TRUE (contains (tables, "CFF "));
        }
        else
        {
            EXPECT_EQ (bigEndian (font.data), 0x00010000u);
            EXPECT_TRUE (contains (tables, "glyf"));
            EXPECT_TRUE (contains (tables, "loca"));
        }
        EXPECT_TRUE (contains (tables, "cmap"));
        EXPECT_TRUE (contains (tables, "name"));
    }
}

TEST (ResourceFonts, PresetTypefaceLoadsFromMemoryAndDrawsText)
{
    // Builds the typeface straight from the embedded bytes, so a null result means the data is
    // unusable as a font.
    auto typeface = juce::Typeface::createSystemTypefaceFor (BinaryData::VogieSemiBoldExpanded_ttf,
                                                             (size_t) BinaryData::VogieSemiBoldExpanded_ttfSize);
    ASSERT_NE (typeface, nullptr);

    const juce::Font font (typeface);
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font.withHeight (64.0f), "Default Preset 01", 0.0f, 0.0f);
    // The text is 17 characters including its two spaces, so one glyph per character is expected.
    ASSERT_EQ (glyphs.getNumGlyphs(), 17);

    juce::Path outline;
    glyphs.createPath (outline);
    // The path bounds come from the glyph outlines, so an empty path would mean the glyphs have no
    // drawable shape.
    EXPECT_FALSE (outline.isEmpty());
    // a wide face: the line is clearly wider than it is tall
    EXPECT_GT (outline.getBounds().getWidth(), 7.0f * outline.getBounds().getHeight());
}

TEST (ResourceFonts, DigitContainerWrapsTheSameTrueTypeFont)
{
    // The container must be exactly a 388-byte header, the whole TrueType font byte for byte, then
    // a 239-byte trailer; the size check runs first so the compare cannot read past the container.
    constexpr int headerSize = 388, trailerSize = 239;
    ASSERT_EQ (BinaryData::_01_Digit_mttSize, headerSize + BinaryData::_01_Digit_ttfSize + trailerSize);
    EXPECT_EQ (std::memcmp (BinaryData::_01_Digit_mtt + headerSize, BinaryData::_01_Digit_ttf,
                            (size_t) BinaryData::_01_Digit_ttfSize),
               0);
}

//==============================================================================
TEST (UnusedResources, TwoTrackWavIsStereo96kHz24BitPcm)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::MemoryInputStream (BinaryData::_2TRK_96_wav, (size_t) BinaryData::_2TRK_96_wavSize, false),
                             true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->sampleRate, 96000.0);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_FALSE (reader->usesFloatingPointData);
    ASSERT_GT (reader->lengthInSamples, 0);

    juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
    // Reads every sample of both channels into the buffer; a peak above 0.01 on each shows neither
    // channel is silent.
    ASSERT_TRUE (reader->read (&audio, 0, audio.getNumSamples(), 0, true, true));
    EXPECT_GT (audio.getMagnitude (0, 0, audio.getNumSamples()), 0.01f);
    EXPECT_GT (audio.getMagnitude (1, 0, audio.getNumSamples()), 0.01f);
}

TEST (UnusedResources, DesignDocumentIsAZipContainer)
{
    // The zip reader owns the stream; a positive entry count means the archive parsed, and the
    // signature check confirms the data starts with a local file header.
    juce::ZipFile zip (new juce::MemoryInputStream (BinaryData::Halvane_pxd, (size_t) BinaryData::Halvane_pxdSize, false), true);
    ASSERT_GT (zip.getNumEntries(), 0);
    EXPECT_EQ (std::memcmp (BinaryData::Halvane_pxd, "PK\x03\x04", 4), 0);
}

TEST (UnusedResources, TapeModelsAreValidPassThroughModels)
{
    const struct
    {
        const char* name;
        const char* data;
        int size;
    } tapeModels[] = {
        { "TapeA_96_FLAT_json", BinaryData::TapeA_96_FLAT_json, BinaryData::TapeA_96_FLAT_jsonSize },
        { "TapeA_96_json", BinaryData::TapeA_96_json, BinaryData::TapeA_96_jsonSize },
        { "TapeA_96_HI_json", BinaryData::TapeA_96_HI_json, BinaryData::TapeA_96_HI_jsonSize },
        { "TapeA_96_LO_json", BinaryData::TapeA_96_LO_json, BinaryData::TapeA_96_LO_jsonSize },
        { "TapeA_96_PRO_json", BinaryData::TapeA_96_PRO_json, BinaryData::TapeA_96_PRO_jsonSize },
        { "TapeB_96_json", BinaryData::TapeB_96_json, BinaryData::TapeB_96_jsonSize },
        { "TapeB_96_HI_json", BinaryData::TapeB_96_HI_json, BinaryData::TapeB_96_HI_jsonSize },
        { "TapeB_96_LO_json", BinaryData::TapeB_96_LO_json, BinaryData::TapeB_96_LO_jsonSize },
        { "TapeB_96_PRO_json", BinaryData::TapeB_96_PRO_json, BinaryData::TapeB_96_PRO_jsonSize },
        { "TapeC_96_json", BinaryData::TapeC_96_json, BinaryData::TapeC_96_jsonSize },
        { "TapeC_96_HI_json", BinaryData::TapeC_96_HI_json, BinaryData::TapeC_96_HI_jsonSize },
        { "TapeC_96_LO_json", BinaryData::TapeC_96_LO_json, BinaryData::TapeC_96_LO_jsonSize },
        { "TapeC_96_PRO_json", BinaryData::TapeC_96_PRO_json, BinaryData::TapeC_96_PRO_jsonSize },
        { "TapeD_96_json", BinaryData::TapeD_96_json, BinaryData::TapeD_96_jsonSize },
        { "TapeD_96_HI_json", BinaryData::TapeD_96_HI_json, BinaryData::TapeD_96_HI_jsonSize },
        { "TapeD_96_LO_json", BinaryData::TapeD_96_LO_json, BinaryData::TapeD_96_LO_jsonSize },
        { "TapeD_96_PRO_json", BinaryData::TapeD_96_PRO_json, BinaryData::TapeD_96_PRO_jsonSize },
    };

    for (const auto& model : tapeModels)
    {
        SCOPED_TRACE (model.name);
        const auto slot = std::make_unique<NeuralPreampModel>();
        // Cleared first so that the later check for 1 shows loadModel itself set the input size
        // from the model data.
        slot->inputSize = 0;
        ASSERT_NO_THROW (slot->loadModel (juce::MemoryBlock (model.data, (size_t) model.size)));
        EXPECT_EQ (slot->inputSize, 1);

        // All weights zero: the network adds nothing and the skip connection
        // passes the signal through.
        slot->resetState();
        // A half-amplitude sine stepping 0.3 radians per sample gives a non-trivial input to
        // compare against.
        float block[64];
        for (int i = 0; i < 64; ++i)
            block[i] = 0.5f * std::sin ((float) i * 0.3f);
        float out[64];
        slot->processBlockMono (block, out, 64);
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ (out[i], block[i]) << "sample " << i;
    }
}
