// The film-strip knob looks: which frame a value shows, checked on the
// rendered pixels of a real slider against the strip's own frames.

#include "editor/CustomLookAndFeels.h"
#include "editor/KnobFilmStrip.h"
#include "support/EditorTestSupport.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using namespace halvane::test;

namespace
{
    struct LookUnderTest
    {
        const char* name;
        std::function<std::unique_ptr<juce::LookAndFeel>()> create;
        const char* stripData;
        int stripSize;
        int frameCount;
    };

    const LookUnderTest& look (const std::string& name)
    {
        static const LookUnderTest looks[] = {
            { "BI", [] { return std::make_unique<CustomLookAndFeelBI>(); }, BinaryData::knob_bidirectional_png,
              BinaryData::knob_bidirectional_pngSize, 130 },
            { "REV", [] { return std::make_unique<CustomLookAndFeelREV>(); }, BinaryData::knob_reverse_png,
              BinaryData::knob_reverse_pngSize, 60 },
            { "Kn", [] { return std::make_unique<CustomLookAndFeelKn>(); }, BinaryData::knob_png, BinaryData::knob_pngSize, 60 },
            { "A", [] { return std::make_unique<CustomLookAndFeelA>(); }, BinaryData::Knob1_png, BinaryData::Knob1_pngSize, 60 },
            { "C", [] { return std::make_unique<CustomLookAndFeelC>(); }, BinaryData::Knob2_png, BinaryData::Knob2_pngSize, 60 },
        };

        for (const auto& l : looks)
            if (name == l.name)
                return l;

        throw std::invalid_argument (name);
    }

    juce::Image stripOf (const LookUnderTest& l) { return juce::ImageCache::getFromMemory (l.stripData, l.stripSize); }

    struct KnobCase
    {
        const char* lookName;
        double minimum, maximum, value;
        int expectedFrame;
    };

    std::ostream& operator<< (std::ostream& os, const KnobCase& c)
    {
        return os << c.lookName << " (" << c.minimum << " to " << c.maximum << ") at " << c.value << " -> frame "
                  << c.expectedFrame;
    }

    class KnobLookFrame : public testing::TestWithParam<KnobCase>
    {
    };

    // The knob is rendered at the strip's frame size, so a correct look copies the
    // frame's pixels exactly; its neighbours in the strip must not match.
    TEST_P (KnobLookFrame, RendersTheExpectedFrameOfItsStrip)
    {
        const auto& c = GetParam();
        const auto& l = look (c.lookName);
        auto lookAndFeel = l.create();
        const auto strip = stripOf (l);
        ASSERT_TRUE (strip.isValid());

        juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        slider.setLookAndFeel (lookAndFeel.get());
        slider.setRange (c.minimum, c.maximum);
        slider.setValue (c.value, juce::dontSendNotification);
        slider.setSize (strip.getWidth(), strip.getHeight() / l.frameCount);

        const auto rendered = renderComponent (slider);
        slider.setLookAndFeel (nullptr);

        EXPECT_EQ (maxPixelDifference (rendered, stripFrame (strip, l.frameCount, c.expectedFrame)), 0);

        for (int neighbour : { c.expectedFrame - 1, c.expectedFrame + 1 })
        {
            if (neighbour >= 0 && neighbour < l.frameCount)
            {
                EXPECT_GT (maxPixelDifference (rendered, stripFrame (strip, l.frameCount, neighbour)), 0)
                    << "frame " << neighbour;
            }
        }
    }

    INSTANTIATE_TEST_SUITE_P (
        EdgeValues, KnobLookFrame,
        testing::Values (
            // Low-pass: 58 steps on 60 frames, so the maximum (its default) shows 58, never 59.
            KnobCase { "REV", 8000, 20000, 20000, 58 }, KnobCase { "REV", 8000, 20000, 8000, 0 },
            KnobCase { "REV", 8000, 20000, 8001, 1 },
            // Dry mix and high-pass.
            KnobCase { "Kn", 0, 100, 100, 58 }, KnobCase { "Kn", 0, 100, 0, 0 }, KnobCase { "Kn", 0, 100, 0.01, 1 },
            KnobCase { "Kn", 20, 110, 20, 0 }, KnobCase { "Kn", 20, 110, 21, 1 }, KnobCase { "Kn", 20, 110, 110, 58 },
            // Drive and output: 59 steps, all 60 frames.
            KnobCase { "A", 0.1, 1.0, 0.1, 0 }, KnobCase { "A", 0.1, 1.0, 0.11, 1 }, KnobCase { "A", 0.1, 1.0, 1.0, 59 },
            KnobCase { "C", -12, 12, 0, 30 }, KnobCase { "C", -12, 12, 12, 59 }, KnobCase { "C", -12, 12, -12, 0 },
            // Trims: folded around the centre.
            KnobCase { "BI", -12, 12, -12, 64 }, KnobCase { "BI", -12, 12, -11.9, 63 }, KnobCase { "BI", -12, 12, -3, 16 },
            KnobCase { "BI", -12, 12, -0.2, 1 }, KnobCase { "BI", -12, 12, -0.1, 0 }, KnobCase { "BI", -12, 12, 0, 0 },
            KnobCase { "BI", -12, 12, 0.1, 65 }, KnobCase { "BI", -12, 12, 0.2, 66 }, KnobCase { "BI", -12, 12, 3, 80 },
            KnobCase { "BI", -12, 12, 11.9, 128 }, KnobCase { "BI", -12, 12, 12, 128 }));

    // Frame 65 of the trim strip repeats frame 0, so the pixel check above cannot
    // tell 0.1 (frame 65) from 0 (frame 0); the computed frame can.
    TEST (KnobFilmStripFrames, CentreFoldSeparatesTheTwoUnlitFrames)
    {
        const KnobFilmStrip::Layout trims { 130, 128, KnobFilmStrip::FrameRule::centreFold };
        EXPECT_EQ (KnobFilmStrip::frameFor (0.0, -12, 12, trims), 0);
        EXPECT_EQ (KnobFilmStrip::frameFor (0.1, -12, 12, trims), 65);
        EXPECT_EQ (KnobFilmStrip::frameFor ((double) 0.1f, -12, 12, trims), 65);
        EXPECT_EQ (KnobFilmStrip::frameFor ((double) -0.1f, -12, 12, trims), 0);
    }

    TEST (KnobFilmStripFrames, EmptyRangeAndNaNShowFrameZero)
    {
        const KnobFilmStrip::Layout direct { 60, 59, KnobFilmStrip::FrameRule::direct };
        const KnobFilmStrip::Layout folded { 130, 128, KnobFilmStrip::FrameRule::centreFold };
        const double nan = std::numeric_limits<double>::quiet_NaN();

        EXPECT_EQ (KnobFilmStrip::frameFor (5.0, 5.0, 5.0, direct), 0);
        EXPECT_EQ (KnobFilmStrip::frameFor (5.0, 5.0, 5.0, folded), 0);
        EXPECT_EQ (KnobFilmStrip::frameFor (nan, 0.0, 1.0, direct), 0);
        EXPECT_EQ (KnobFilmStrip::frameFor (1.0, 0.0, nan, direct), 0);
        // Out of range values stay on the strip.
        EXPECT_EQ (KnobFilmStrip::frameFor (2.0, 0.0, 1.0, direct), 59);
        EXPECT_EQ (KnobFilmStrip::frameFor (-1.0, 0.0, 1.0, direct), 0);
    }

    TEST (KnobFilmStripFrames, DirectRuleStepsAtEachMultipleOfTheStep)
    {
        const KnobFilmStrip::Layout ring { 60, 58, KnobFilmStrip::FrameRule::direct };

        for (int k = 1; k <= 58; ++k)
        {
            EXPECT_EQ (KnobFilmStrip::frameFor (k / 58.0 - 1.0e-9, 0.0, 1.0, ring), k) << k;
            EXPECT_EQ (KnobFilmStrip::frameFor ((k - 1) / 58.0 + 1.0e-9, 0.0, 1.0, ring), k) << k;
        }
    }

    // The strips' frames must be told apart for the pixel checks to mean anything.
    TEST (KnobLookStrips, NeighbouringFramesDiffer)
    {
        for (const char* name : { "BI", "REV", "Kn", "A", "C" })
        {
            const auto& l = look (name);
            const auto strip = stripOf (l);
            ASSERT_EQ (strip.getHeight() % l.frameCount, 0) << name;

            for (int f = 1; f < l.frameCount; ++f)
                EXPECT_GT (maxPixelDifference (stripFrame (strip, l.frameCount, f - 1), stripFrame (strip, l.frameCount, f)), 0)
                    << name << " frames " << f - 1 << " and " << f;
        }
    }

    TEST (KnobLookDrawing, SkewIsIgnoredAndTheFrameFillsTheSliderWhateverXAndY)
    {
        CustomLookAndFeelKn lookAndFeel;
        const auto strip = stripOf (look ("Kn"));

        juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        slider.setRange (0.0, 100.0);
        slider.setSkewFactor (0.3);
        slider.setValue (50.0, juce::dontSendNotification);

        // Drawn straight, with an offset that the look must ignore, into a wide, short slider.
        juce::Image drawn (juce::Image::ARGB, 150, 90, true);
        {
            juce::Graphics g (drawn);
            lookAndFeel.drawRotarySlider (g, 10, 20, 150, 90, 0.123f, 0.0f, 1.0f, slider);
        }

        // 50 of 0..100 is step 29 whatever the skew.
        EXPECT_EQ (maxPixelDifference (drawn, stretched (stripFrame (strip, 60, 29), 150, 90)), 0);
        EXPECT_FALSE (isTransparent (drawn));
    }

    // A strip that does not decode leaves the look drawing nothing: neither a
    // frame nor the framework's own rotary slider.
    TEST (KnobLookDrawing, UndecodableStripDrawsNothing)
    {
        const char notAnImage[] = "not a picture in any format";
        FilmStripKnobLookAndFeel lookAndFeel (notAnImage, (int) sizeof (notAnImage),
                                              { 60, 58, KnobFilmStrip::FrameRule::direct });

        juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        slider.setLookAndFeel (&lookAndFeel);
        slider.setRange (0.0, 1.0);
        slider.setValue (0.5, juce::dontSendNotification);
        slider.setSize (64, 64);

        const auto drawn = renderComponent (slider);
        slider.setLookAndFeel (nullptr);

        EXPECT_TRUE (isTransparent (drawn));
    }

    TEST (KnobLookDrawing, LooksShareTheCachedStrip)
    {
        const auto& l = look ("A");
        auto first = l.create();
        auto second = l.create();

        // Both looks and this handle hold the one decoded strip.
        const auto strip = stripOf (l);
        EXPECT_GE (strip.getReferenceCount(), 3);
    }
}
