/*
 * Pins the generated BinaryData resource table: its names and original filenames in a fixed order,
 * each resource's bytes against its source file under resources with a zero byte just after them,
 * and how both name lookups treat misses, near-miss spellings and null. expectedTable is the one
 * list the tests read, so adding, removing or reordering a resource means editing it together with
 * the count 49.
 */
#include <BinaryData.h>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <array>
#include <cstring>
#include <string>

namespace
{
    // name is the generated identifier; fileName is the file's name inside the resources folder.
    struct TableEntry
    {
        const char* name;
        const char* fileName;
    };

    // The table in its fixed order.
    constexpr std::array<TableEntry, 49> expectedTable { {
        { "Techovier_Black_ttf", "Techovier Black.ttf" },
        { "Techovier_Bold_otf", "Techovier Bold.otf" },
        { "Techovier_Light_ttf", "Techovier Light.ttf" },
        { "Techovier_Thin_ttf", "Techovier Thin.ttf" },
        { "Techovier_ttf", "Techovier.ttf" },
        { "_01_Digit_ttf", "01 Digit.ttf" },
        { "_01_Digit_mtt", "01_Digit.mtt" },
        { "basic_sans_serif_7_ttf", "basic_sans_serif_7.ttf" },
        { "button_settings_151x72_png", "button_settings_151x72.png" },
        { "CHUBBYCHOOSEMIBOLD_OTF", "CHUBBYCHOO-SEMIBOLD.OTF" },
        { "Delete_60x60_png", "Delete_60x60.png" },
        { "knob_png", "knob.png" },
        { "knob_bidirectional_png", "knob_bidirectional.png" },
        { "knob_reverse_png", "knob_reverse.png" },
        { "LeftPreset_60x60_png", "LeftPreset_60x60.png" },
        { "RightPreset_60x60_png", "RightPreset_60x60.png" },
        { "Save_60x60_png", "Save_60x60.png" },
        { "UltraX_Button_png", "UltraX_Button.png" },
        { "VU_meter_single_207x29px_png", "VU meter_single_207x29px.png" },
        { "HV_Mic_json", "HV_Mic.json" },
        { "HV_Mic_Ovd_json", "HV_Mic_Ovd.json" },
        { "HV_Mic_Z_json", "HV_Mic_Z.json" },
        { "HV_Mic_Z_Ovd_json", "HV_Mic_Z_Ovd.json" },
        { "TapeA_96_FLAT_json", "TapeA_96_FLAT.json" },
        { "TapeA_96_json", "TapeA_96.json" },
        { "TapeA_96_HI_json", "TapeA_96_HI.json" },
        { "TapeA_96_LO_json", "TapeA_96_LO.json" },
        { "TapeA_96_PRO_json", "TapeA_96_PRO.json" },
        { "TapeB_96_json", "TapeB_96.json" },
        { "TapeB_96_HI_json", "TapeB_96_HI.json" },
        { "TapeB_96_LO_json", "TapeB_96_LO.json" },
        { "TapeB_96_PRO_json", "TapeB_96_PRO.json" },
        { "TapeC_96_json", "TapeC_96.json" },
        { "TapeC_96_HI_json", "TapeC_96_HI.json" },
        { "TapeC_96_LO_json", "TapeC_96_LO.json" },
        { "TapeC_96_PRO_json", "TapeC_96_PRO.json" },
        { "TapeD_96_json", "TapeD_96.json" },
        { "TapeD_96_HI_json", "TapeD_96_HI.json" },
        { "TapeD_96_LO_json", "TapeD_96_LO.json" },
        { "TapeD_96_PRO_json", "TapeD_96_PRO.json" },
        { "_2TRK_96_wav", "2TRK_96.wav" },
        { "VogieSemiBoldExpanded_ttf", "Vogie-SemiBoldExpanded.ttf" },
        { "BL1_png", "BL1.png" },
        { "HALV_BACK_png", "HALV_BACK.png" },
        { "Halvane_pxd", "Halvane.pxd" },
        { "meter_led_png", "meter_led.png" },
        { "Knob1_png", "Knob1.png" },
        { "Knob2_png", "Knob2.png" },
        { "RED1_png", "RED1.png" },
    } };

    // The files are read from the source tree that the HALVANE_SOURCE_DIR macro names, so these
    // tests need that tree present where they run.
    juce::File resourceFolder() { return juce::File (HALVANE_SOURCE_DIR).getChildFile ("resources"); }
}

TEST (ResourceTable, ListsAllFortyNineEntriesInTableOrder)
{
    // A fatal check, so a changed count stops the test before the loop indexes the generated
    // arrays past their end.
    ASSERT_EQ (BinaryData::namedResourceListSize, 49);

    for (size_t i = 0; i < expectedTable.size(); ++i)
    {
        SCOPED_TRACE (expectedTable[i].name);
        EXPECT_STREQ (BinaryData::namedResourceList[i], expectedTable[i].name);
        EXPECT_STREQ (BinaryData::originalFilenames[i], expectedTable[i].fileName);
    }
}

TEST (ResourceTable, EveryResourceHoldsItsFileAndATrailingZero)
{
    for (const auto& entry : expectedTable)
    {
        SCOPED_TRACE (entry.name);
        // Starting at -1 makes an unwritten size fail the size comparison, since it converts to
        // the largest size_t.
        int size = -1;
        const char* data = BinaryData::getNamedResource (entry.name, size);
        ASSERT_NE (data, nullptr);

        juce::MemoryBlock onDisk;
        ASSERT_TRUE (resourceFolder().getChildFile (entry.fileName).loadFileAsData (onDisk));
        // Sizes are compared first so that memcmp reads no further than both blocks.
        ASSERT_EQ ((size_t) size, onDisk.getSize());
        EXPECT_EQ (std::memcmp (data, onDisk.getData(), onDisk.getSize()), 0);
        // Reads the byte just past the counted length, which must be zero so that text resources
        // can be used as C strings.
        EXPECT_EQ (data[size], 0) << "the byte after the counted bytes";
    }
}

TEST (ResourceTable, GetNamedResourceMissesGiveNullAndZeroBytes)
{
    // The misses are an original filename, an empty name, wrong case, a trailing space and the
    // original filename with a space, so only an exact generated identifier is found.
    const char* misses[] = { "HV_Mic.json", "", "knob1_png", "KNOB1_PNG", "Knob1_png ", "VU meter_single_207x29px.png" };

    for (const char* name : misses)
    {
        SCOPED_TRACE (std::string ("\"") + name + "\"");
        // A nonzero starting value shows that a miss writes zero rather than leaving size alone.
        int size = 12345;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr);
        EXPECT_EQ (size, 0);
    }

    int size = 12345;
    // A null name is treated like any other miss.
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
}

TEST (ResourceTable, OriginalFilenameLookupIsExactAndCaseSensitive)
{
    // These lookups go from a generated identifier to the original filename, including names whose
    // filename has spaces, hyphens or a leading digit.
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("CHUBBYCHOOSEMIBOLD_OTF"), "CHUBBYCHOO-SEMIBOLD.OTF");
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("_01_Digit_ttf"), "01 Digit.ttf");
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("VU_meter_single_207x29px_png"), "VU meter_single_207x29px.png");
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("RED1_png"), "RED1.png");

    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("Knob1.png"), nullptr);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("knob1_png"), nullptr);
    // A prefix of a real identifier is not found, so matching is by whole name only.
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("Knob1_pn"), nullptr);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (""), nullptr);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (nullptr), nullptr);
}
