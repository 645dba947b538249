// The film strip and the LED meter: the frame a level shows, checked on the
// meter's pixels, and when the strip's repaint timer runs.

#include "editor/FilmStripComponent.h"
#include "editor/MeterComponent.h"
#include "support/TestEnvironment.h"
#include "support/EditorTestSupport.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace halvane::test;

namespace
{
    juce::Image ledStrip() { return juce::ImageCache::getFromMemory (BinaryData::meter_led_png, BinaryData::meter_led_pngSize); }

    struct LevelCase
    {
        float level;
        int frame;
    };

    std::ostream& operator<< (std::ostream& os, const LevelCase& c)
    {
        return os << "level " << c.level << " -> frame " << c.frame;
    }

    const float justAboveTwo141ths = std::nextafter (2.0f / 141.0f, 1.0f);

    /** Shows a component in a window of its own under Xvfb and keeps a copy of
    what every real paint pass of that window drew, so a test sees the
    repaints a component asks for by itself (and their pixels). */
    class OnScreen : private juce::ImageEffectFilter
    {
    public:
        explicit OnScreen (juce::Component& c)
            : component (c)
        {
            component.setComponentEffect (this);
            component.setTopLeftPosition (0, 0);
            component.addToDesktop (0);
            component.setVisible (true);
            waitForTheFirstExposure();
            paints.clear();
        }

        ~OnScreen() override
        {
            component.removeFromDesktop();
            component.setComponentEffect (nullptr);
        }

        /** Runs the message loop until a paint pass has drawn `expected`, or for at most `timeoutMs`. */
        bool waitForPaintOf (const juce::Image& expected, int timeoutMs)
        {
            const auto start = juce::Time::getMillisecondCounter();

            while (juce::Time::getMillisecondCounter() - start < (juce::uint32) timeoutMs)
            {
                pumpMessages (20);

                for (const auto& paint : paints)
                    if (maxPixelDifference (paint, expected) == 0)
                        return true;
            }

            return false;
        }

        std::vector<juce::Image> paints;

    private:
        // A loaded machine may show the window late: wait for its first
        // paint, then as long again as an idle machine needs for the rest of
        // the exposure.
        void waitForTheFirstExposure()
        {
            const auto start = juce::Time::getMillisecondCounter();

            while (paints.empty() && juce::Time::getMillisecondCounter() - start < 5000)
                pumpMessages (20);

            pumpMessages (300);
        }

        void applyEffect (juce::Image& image, juce::Graphics& g, float, float alpha) override
        {
            paints.push_back (image.createCopy());
            g.setOpacity (alpha);
            g.drawImageAt (image, 0, 0);
        }

        juce::Component& component;
    };

    class MeterLevelFrame : public testing::TestWithParam<LevelCase>
    {
    };

    TEST_P (MeterLevelFrame, MeterAtStripSizeShowsTheFrame)
    {
        const auto& c = GetParam();
        std::atomic<float> level { c.level };

        EXPECT_EQ (FilmStripComponent::frameForValue (c.level, 141), (std::uint64_t) c.frame);

        MeterComponent meter (&level);
        meter.setSize (4, 140);
        const auto rendered = renderComponent (meter);

        EXPECT_EQ (maxPixelDifference (rendered, stripFrame (ledStrip(), 141, c.frame)), 0);
    }

    INSTANTIATE_TEST_SUITE_P (Levels, MeterLevelFrame,
                              testing::Values (LevelCase { 0.0f, 0 }, LevelCase { -0.5f, 0 },
                                               LevelCase { std::numeric_limits<float>::quiet_NaN(), 0 },
                                               LevelCase { -std::numeric_limits<float>::infinity(), 0 }, LevelCase { 0.5f, 70 },
                                               LevelCase { 1.0f, 140 }, LevelCase { 1000.0f, 140 },
                                               LevelCase { std::numeric_limits<float>::infinity(), 140 },
                                               // 2/141 in single precision times 141 falls just short of 2.
                                               LevelCase { 2.0f / 141.0f, 1 }, LevelCase { justAboveTwo141ths, 2 },
                                               LevelCase { 140.0f / 141.0f, 140 }, LevelCase { 139.5f / 141.0f, 139 }));

    TEST (MeterComponentPaint, DarkBelowTwo141thsLitFromThere)
    {
        std::atomic<float> level { std::nextafter (2.0f / 141.0f, 0.0f) };
        MeterComponent meter (&level);
        meter.setSize (4, 140);

        EXPECT_TRUE (isTransparent (renderComponent (meter)));

        level = justAboveTwo141ths;
        const auto lit = renderComponent (meter);
        EXPECT_FALSE (isTransparent (lit, { 0, 138, 4, 1 })) << "the lowest lit row";
        EXPECT_TRUE (isTransparent (lit, { 0, 0, 4, 138 }));
        EXPECT_TRUE (isTransparent (lit, { 0, 139, 4, 1 })) << "the bottom row stays dark";
    }

    TEST (MeterComponentPaint, StretchesTheFrameOverAnyMeterSize)
    {
        std::atomic<float> level { 0.5f };
        MeterComponent meter (&level);
        meter.setSize (12, 210);

        const auto rendered = renderComponent (meter);
        EXPECT_EQ (maxPixelDifference (rendered, stretched (stripFrame (ledStrip(), 141, 70), 12, 210)), 0);

        // The upper part of a half-full bar is dark, the lower part lit.
        EXPECT_TRUE (isTransparent (rendered, { 0, 0, 12, 60 }));
        EXPECT_FALSE (isTransparent (rendered, { 0, 150, 12, 40 }));
    }

    // Nobody tells the meter that the level moved: its strip's own 20 Hz repaint
    // puts the new frame on the screen.
    TEST (MeterComponentPaint, FollowsTheWatchedLevelWithoutBeingTold)
    {
        std::atomic<float> level { 0.0f };
        MeterComponent meter (&level);
        meter.setSize (4, 140);
        OnScreen screen (meter);

        for (const float newLevel : { 1.0f, 0.5f, 0.0f })
        {
            level = newLevel;
            const auto frame = stripFrame (ledStrip(), 141, (int) FilmStripComponent::frameForValue (newLevel, 141));
            EXPECT_TRUE (screen.waitForPaintOf (frame, 1000)) << "level " << newLevel;
        }
    }

    TEST (FilmStripComponentTimer, IdleUntilSetImageThenRepaintsAt20Hz)
    {
        std::atomic<float> value { 0.7f };
        FilmStripComponent strip (&value, 1.0f);
        strip.setSize (4, 140);
        OnScreen screen (strip);

        pumpMessages (500);
        EXPECT_FALSE (strip.isTimerRunning());
        // A 20 Hz repaint would paint about ten times here. The tests share one
        // screen, so another test's window going away may expose this one once
        // or twice.
        EXPECT_LE (screen.paints.size(), 2u) << "no repaints without an image";

        strip.setImage (ledStrip(), 141);
        const auto start = juce::Time::getMillisecondCounter();
        pumpMessages (1000);
        const double seconds = (juce::Time::getMillisecondCounter() - start) / 1000.0;

        // Every 50 ms, allowing for a loaded machine's late timer callbacks.
        const auto paints = (double) screen.paints.size();
        EXPECT_LE (paints, seconds * 20.0 + 2.0);
        EXPECT_GE (paints, seconds * 10.0);

        ASSERT_FALSE (screen.paints.empty());
        EXPECT_EQ (maxPixelDifference (screen.paints.back(), stripFrame (ledStrip(), 141, 98)), 0) << "0.7 of 141 frames";
    }

    TEST (FilmStripComponentTimer, MeterRunsItsStripBeforeBeingShown)
    {
        std::atomic<float> level { 0.0f };
        MeterComponent meter (&level);

        ASSERT_EQ (meter.getNumChildComponents(), 1);
        auto* strip = dynamic_cast<FilmStripComponent*> (meter.getChildComponent (0));
        ASSERT_NE (strip, nullptr);
        EXPECT_TRUE (strip->isTimerRunning());
        EXPECT_TRUE (strip->isVisible());

        meter.setSize (40, 550);
        EXPECT_EQ (strip->getBounds(), juce::Rectangle<int> (0, 0, 40, 550));
    }

    TEST (FilmStripComponentPaint, DrawsWithItsOpacity)
    {
        // Two frames of 2 x 2 opaque white, drawn unscaled.
        juce::Image image (juce::Image::ARGB, 2, 4, false);
        image.clear (image.getBounds(), juce::Colours::white);

        std::atomic<float> value { 0.0f };
        FilmStripComponent strip (&value, 0.5f);
        strip.setImage (image, 2);
        strip.setSize (2, 2);

        const auto alpha = renderComponent (strip).getPixelAt (1, 1).getAlpha();
        EXPECT_NEAR (alpha, 128, 2);
    }

    TEST (FilmStripComponentPaint, NullImageDrawsNothing)
    {
        std::atomic<float> value { 0.5f };
        FilmStripComponent strip (&value, 1.0f);
        strip.setImage (juce::Image(), 141);
        strip.setSize (4, 140);
        EXPECT_TRUE (isTransparent (renderComponent (strip)));
    }
}
