// The remembered window size: the "sizeRatio" settings file that all
// instances share, read at opening and written by every resize.

#include "support/EditorFixture.h"

using namespace halvane::test;

namespace
{
    using EditorSettings = EditorTest;

    /** What the settings file on disk holds for the key, or an empty string. */
    juce::String storedRatioText (const juce::File& file)
    {
        if (auto xml = juce::parseXML (file))
            for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
                if (value->getStringAttribute ("name") == "sizeRatio")
                    return value->getStringAttribute ("val");

        return {};
    }

    struct OpeningCase
    {
        const char* stored; // null: no settings file
        int width, height;
    };

    std::ostream& operator<< (std::ostream& os, const OpeningCase& c)
    {
        return os << (c.stored == nullptr ? "(none)" : c.stored) << " -> " << c.width << " x " << c.height;
    }

    class EditorOpeningSize
        : public EditorTest
        , public testing::WithParamInterface<OpeningCase>
    {
    };

    TEST_P (EditorOpeningSize, FollowsTheStoredRatioWithinTheLimits)
    {
        const auto& c = GetParam();

        if (c.stored != nullptr)
            storeSizeRatio (juce::String (c.stored));

        openEditor();
        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);
    }

    INSTANTIATE_TEST_SUITE_P (
        StoredRatios, EditorOpeningSize,
        testing::Values (OpeningCase { nullptr, 1152, 480 }, OpeningCase { "0.5", 1920, 800 }, OpeningCase { "1.0", 3840, 1600 },
                         OpeningCase { "0.30000001192092896", 1152, 480 },
                         // 3840 times the single-precision ratio of a 1000-wide window falls just short of 1000.
                         OpeningCase { "0.2604166567325592", 999, 416 }, OpeningCase { "0.16666667163372040", 640, 266 },
                         // Out of range or not a number: the nearest size the limits allow, or the default.
                         OpeningCase { "0.1", 640, 266 }, OpeningCase { "0", 640, 266 }, OpeningCase { "-2.5", 640, 266 },
                         OpeningCase { "1.5", 3840, 1600 }, OpeningCase { "1e300", 3840, 1600 }, OpeningCase { "big", 1152, 480 },
                         OpeningCase { "nan", 1152, 480 }, OpeningCase { "", 1152, 480 }, OpeningCase { "0.5x", 1152, 480 }));

    TEST_F (EditorSettings, OpeningCreatesTheFileAtOnceAndWritesTheRatioWhenClosing)
    {
        ASSERT_FALSE (settingsFile().exists());

        openEditor();
        ASSERT_TRUE (settingsFile().existsAsFile());
        EXPECT_EQ (storedRatioText (settingsFile()), juce::String()) << "no key yet";

        closeEditor();
        // JUCE writes the widened float with 15 significant digits.
        EXPECT_NEAR (storedRatioText (settingsFile()).getDoubleValue(), (double) (1152.0f / 3840.0f), 1.0e-14);
    }

    TEST_F (EditorSettings, WritesTheRatio3000msAfterTheLastChange)
    {
        openEditor();
        editor->setSize (1920, 800);
        pumpMessages (2000);
        EXPECT_EQ (storedRatioText (settingsFile()), juce::String()) << "not before 3000 ms";

        const auto start = juce::Time::getMillisecondCounter();

        while (storedRatioText (settingsFile()).isEmpty() && juce::Time::getMillisecondCounter() - start < 5000)
            pumpMessages (50);

        EXPECT_EQ (storedRatioText (settingsFile()).getDoubleValue(), 0.5);
    }

    TEST_F (EditorSettings, AResizedWindowReopensAtTheTruncatedStoredSize)
    {
        openEditor();
        editor->setSize (1000, 416);
        closeEditor();
        EXPECT_NEAR (storedRatioText (settingsFile()).getDoubleValue(), (double) (1000.0f / 3840.0f), 1.0e-14);

        openEditor();
        EXPECT_EQ (editor->getWidth(), 999);
        EXPECT_EQ (editor->getHeight(), 416);
    }

    TEST_F (EditorSettings, TwoOpenEditorsLeaveTheRatioOfTheOneThatSavedLast)
    {
        auto second = halvane::test::makeProcessor();

        openEditor();
        std::unique_ptr<juce::AudioProcessorEditor> other (second->createEditor());

        editor->setSize (1920, 800);
        other->setSize (3840, 1600);

        closeEditor();
        EXPECT_EQ (storedRatioText (settingsFile()).getDoubleValue(), 0.5);

        other.reset();
        EXPECT_EQ (storedRatioText (settingsFile()).getDoubleValue(), 1.0);
    }

    // Outside the tests every instance, of either plug-in format, shares one file
    // in the all-users folder (and JUCE falls back to the same path below the
    // user's home when that cannot be written).
    TEST_F (EditorSettings, ProductionFileIsTheSharedAllUsersFile)
    {
        CorvellAudioProcessorEditor::overrideSettingsFolder ({});
        auto options = CorvellAudioProcessorEditor::settingsOptions();
        CorvellAudioProcessorEditor::overrideSettingsFolder (settingsFolder);

        EXPECT_EQ (options.getDefaultFile(), juce::File ("/var/.Halvane/Halvane.settings"));

        options.commonToAllUsers = false;
        EXPECT_EQ (options.getDefaultFile(), temporaryHome().getChildFile (".Halvane/Halvane.settings"));
    }

    TEST (EditorOpeningRatio, ReadsPlainDecimalNumbersOnly)
    {
        EXPECT_EQ (CorvellAudioProcessorEditor::openingRatioFor ("0.75"), 0.75);
        EXPECT_EQ (CorvellAudioProcessorEditor::openingRatioFor (" 0.75 "), 0.75);
        EXPECT_EQ (CorvellAudioProcessorEditor::openingRatioFor ("+5e-1"), 0.5);
        EXPECT_EQ (CorvellAudioProcessorEditor::openingRatioFor (".5"), 0.5);
        EXPECT_EQ (CorvellAudioProcessorEditor::openingRatioFor ("inf"), 0.3);
        EXPECT_EQ (CorvellAudioProcessorEditor::openingRatioFor ("1e"), 0.3);
        EXPECT_EQ (CorvellAudioProcessorEditor::openingRatioFor ("-"), 0.3);
        EXPECT_EQ (CorvellAudioProcessorEditor::openingRatioFor ("0,5"), 0.3);
        EXPECT_EQ (CorvellAudioProcessorEditor::openingRatioFor ("1e-400"), 1.0 / 6.0);
        EXPECT_EQ (CorvellAudioProcessorEditor::openingRatioFor ("1."), 1.0);
        EXPECT_EQ (CorvellAudioProcessorEditor::openingRatioFor ("5E-1"), 0.5);
        // What a C library parser would take as well.
        EXPECT_EQ (CorvellAudioProcessorEditor::openingRatioFor ("0x1p-1"), 0.3);
        EXPECT_EQ (CorvellAudioProcessorEditor::openingRatioFor ("infinity"), 0.3);
        EXPECT_EQ (CorvellAudioProcessorEditor::openingRatioFor ("."), 0.3);
        EXPECT_EQ (CorvellAudioProcessorEditor::openingRatioFor ("+-1"), 0.3);
        EXPECT_EQ (CorvellAudioProcessorEditor::openingRatioFor ("0.5 0.5"), 0.3);
    }

    // The framework's number reader adds up exponent digits in an int, and a
    // regular-expression check recurses once per character: neither may see
    // what a hand-edited or hostile file can hold.
    TEST (EditorOpeningRatio, HugeExponentsAndVeryLongNumbersAreReadSafely)
    {
        const auto manyFives = "0." + juce::String::repeatedString ("5", 100000);
        const auto manyZeros = "1" + juce::String::repeatedString ("0", 100000);

        struct Case
        {
            juce::String text;
            double expected;
        };

        const Case cases[] {
            { "1e9999999999", 0.3 },  { "-1e-9999999999", 0.3 },
            { "5e-00001", 0.3 }, // five exponent digits, zeros or not
            { "5e-0001", 0.5 },       { "1e-9999", 1.0 / 6.0 },
            { "1e9999", 1.0 },        { manyFives, manyFives.getDoubleValue() },
            { manyZeros, 1.0 },       { manyFives + "e1", 1.0 },
            { manyFives + "x", 0.3 },
        };

        for (const auto& c : cases)
            EXPECT_EQ (CorvellAudioProcessorEditor::openingRatioFor (c.text), c.expected) << c.text.substring (0, 40);
    }
}
