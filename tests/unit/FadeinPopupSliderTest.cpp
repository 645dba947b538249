// The value bubble of the knobs, driven by mouse events through a real window
// under Xvfb: where it appears, what it shows, and how it fades.

#include "editor/FadeinPopupSlider.h"
#include "support/TestEnvironment.h"
#include "support/EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace halvane::test;

namespace
{
    // A real desktop window, filled black, for the slider under test. Mouse moves go to its peer,
    // and the bubble and its fading snapshots appear among its children.
    struct TestWindow : public juce::Component
    {
        TestWindow()
        {
            setOpaque (true);
            setBounds (0, 0, 800, 400); // away from Xvfb's pointer at the screen's centre
            addToDesktop (0);
            setVisible (true);
        }

        ~TestWindow() override { removeFromDesktop(); }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

        // Injects a move with no buttons held straight into the peer, at a position in window
        // coordinates. getPeer is non-null only because the constructor put the window on the
        // desktop.
        void moveMouseTo (juce::Point<float> position)
        {
            getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys(),
                                         juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                         juce::Time::currentTimeMillis());
        }

        // Looks at direct children only, in order from back to front.
        template <typename Type>
        juce::Array<Type*> childrenOfType()
        {
            juce::Array<Type*> found;

            for (auto* child : getChildren())
                if (auto* typed = dynamic_cast<Type*> (child))
                    found.add (typed);

            return found;
        }

        // Returns every child except the one or two given and any bubble. With the sliders
        // excluded, whatever remains is taken to be a fading snapshot.
        juce::Array<juce::Component*> fadingSnapshots (const juce::Component* except1, const juce::Component* except2 = nullptr)
        {
            juce::Array<juce::Component*> found;

            for (auto* child : getChildren())
                if (child != except1 && child != except2 && dynamic_cast<FadeinPopupSlider::NumberPopup*> (child) == nullptr)
                    found.add (child);

            return found;
        }
    };

    /** Milliseconds until the condition holds, or -1 after `limit` ms. */
    template <typename Condition>
    // Timed from start when given: a loaded machine may stall between the event and the first poll.
    int millisecondsUntil (Condition condition, int limit = 3000, double start = juce::Time::getMillisecondCounterHiRes())
    {
        // The condition is tested before the limit and again after each 5 ms pump. A condition
        // that turns true during the last pump can therefore return a time a little above the
        // limit.
        while (! condition())
        {
            if (juce::Time::getMillisecondCounterHiRes() - start > limit)
                return -1;

            pumpMessages (5);
        }

        return (int) (juce::Time::getMillisecondCounterHiRes() - start);
    }

    class FadeinPopupSliderInWindow : public testing::Test
    {
    protected:
        FadeinPopupSliderInWindow()
        {
            window.addAndMakeVisible (slider);
            // An interval of 0.1 gives one decimal, so 3.5 shows as 3.5 dB. dontSendNotification
            // keeps this setValue from reaching listeners.
            slider.setRange (-12.0, 12.0, 0.1);
            slider.setTextValueSuffix (" dB");
            slider.setValue (3.5, juce::dontSendNotification);

            // Scaled like the editor's children: on screen at (200, 50, 75, 75).
            slider.setBounds (400, 100, 150, 150);
            // Half of 150 is 75, so the knob's left edge is at x 200 and its middle at y 50 + 37.5
            // = 87.5. The bubble bounds below take this as 87.
            slider.setTransform (juce::AffineTransform::scale (0.5f));
            // Lets the new window and its child settle before the tests send events.
            pumpMessages (50);
        }

        // Returns the first bubble among the window's direct children, or null when none is
        // attached.
        FadeinPopupSlider::NumberPopup* popup()
        {
            auto popups = window.childrenOfType<FadeinPopupSlider::NumberPopup>();
            return popups.isEmpty() ? nullptr : popups.getFirst();
        }

        // Draws what the bubble's content area must show: the text centred on the bubble's colour.
        static juce::Image expectedContent (const juce::String& text)
        {
            juce::Image image (juce::Image::ARGB, 69, 25, true);
            juce::Graphics g (image);
            g.fillAll (juce::Colour (0xff464646));
            g.setColour (juce::Colour (0xfff5f5f5));
            g.drawFittedText (text, 0, 0, 69, 25, juce::Justification::centred, 1);
            return image;
        }

        // The content area less its rim and rounded corners, where the outline runs.
        const juce::Rectangle<int> textArea { 4, 4, 61, 17 };

        static juce::Image contentOf (juce::Component& bubble)
        {
            // Crops the 15 px margin around the 69 x 25 content.
            return renderComponent (bubble).getClippedImage ({ 15, 15, 69, 25 }).createCopy();
        }

        // Declared before slider, so slider is destroyed first while the window still exists.
        TestWindow window;
        FadeinPopupSlider slider { juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox };
    };

    TEST_F (FadeinPopupSliderInWindow, DetachedUntilTheMouseEnters)
    {
        // (10, 10) lies outside the knob's on-screen square (200..275, 50..125), so no enter
        // reaches it.
        window.moveMouseTo ({ 10.0f, 10.0f });
        pumpMessages (20);
        EXPECT_EQ (popup(), nullptr);
    }

    TEST_F (FadeinPopupSliderInWindow, HoverShowsTheBubbleLeftOfTheScaledKnobAndFadesItIn)
    {
        // Starting outside makes the move to (230, 80) an enter onto the knob.
        window.moveMouseTo ({ 10.0f, 10.0f });
        window.moveMouseTo ({ 230.0f, 80.0f });

        auto* bubble = popup();
        ASSERT_NE (bubble, nullptr);
        EXPECT_TRUE (bubble->isVisible());
        // Checked at once, while the fade has only just begun.
        EXPECT_LT (bubble->getAlpha(), 0.5f);
        EXPECT_EQ (window.getIndexOfChildComponent (bubble), window.getNumChildComponents() - 1) << "in front";

        // 99 x 55, the arrow's tip (5 in from its right edge) at the middle of the knob's left edge.
        EXPECT_EQ (bubble->getBounds(), juce::Rectangle<int> (200 - 94, 87 - 27, 99, 55));

        // The fade takes 200 ms: it cannot be complete sooner.
        const int fadeIn = millisecondsUntil ([&] { return bubble->getAlpha() >= 1.0f; });
        // The lower bound sits 10 ms under the 200 ms fade. -1 would mean the fade did not finish
        // within 3000 ms.
        EXPECT_GE (fadeIn, 190);
        EXPECT_NE (fadeIn, -1);

        EXPECT_EQ (maxPixelDifference (contentOf (*bubble), expectedContent ("3.5 dB"), textArea), 0);
        EXPECT_GT (maxPixelDifference (contentOf (*bubble), expectedContent ("3.6 dB"), textArea), 0)
            << "the text is what the check sees";
    }

    TEST_F (FadeinPopupSliderInWindow, TextFollowsTheValueWhileShown)
    {
        window.moveMouseTo ({ 230.0f, 80.0f });
        auto* bubble = popup();
        ASSERT_NE (bubble, nullptr);

        // Sent with notification. The next render already shows the new text, with no message
        // pumping in between.
        slider.setValue (-7.2);
        EXPECT_EQ (maxPixelDifference (contentOf (*bubble), expectedContent ("-7.2 dB"), textArea), 0);
    }

    TEST_F (FadeinPopupSliderInWindow, LeavingFadesASnapshotOutAndDetachesTheBubble)
    {
        window.moveMouseTo ({ 230.0f, 80.0f });
        ASSERT_NE (popup(), nullptr);
        // 250 ms is past the 200 ms fade-in, so the bubble is fully shown when the pointer leaves.
        pumpMessages (250);

        const auto leftAt = juce::Time::getMillisecondCounterHiRes();
        window.moveMouseTo ({ 10.0f, 10.0f });
        // The bubble leaves at once, and a separate child, its snapshot, does the fading.
        EXPECT_EQ (popup(), nullptr);

        auto snapshots = window.fadingSnapshots (&slider);
        ASSERT_EQ (snapshots.size(), 1);
        // SafePointer turns null when the snapshot is deleted, which ends the wait below.
        juce::Component::SafePointer<juce::Component> snapshot (snapshots.getFirst());
        // The snapshot takes the bubble's place: (200 - 94, 87 - 27, 99, 55).
        EXPECT_EQ (snapshot->getBounds(), juce::Rectangle<int> (106, 60, 99, 55));

        const int fadeOut = millisecondsUntil ([&] { return snapshot == nullptr; }, 3000, leftAt);
        EXPECT_GE (fadeOut, 190);
        EXPECT_NE (fadeOut, -1);
    }

    TEST_F (FadeinPopupSliderInWindow, EachKnobHasItsOwnBubble)
    {
        FadeinPopupSlider other { juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox };
        other.setRange (0.0, 100.0, 0.01);
        other.setTextValueSuffix (" %");
        other.setValue (42.0, juce::dontSendNotification);
        window.addAndMakeVisible (other);
        // No transform here, so the left edge is at x 500 and the middle at y 250, putting its
        // bubble at (406, 223).
        other.setBounds (500, 200, 100, 100);

        window.moveMouseTo ({ 230.0f, 80.0f });
        ASSERT_NE (popup(), nullptr);

        // Straight from one knob onto the other.
        window.moveMouseTo ({ 550.0f, 250.0f });
        auto popups = window.childrenOfType<FadeinPopupSlider::NumberPopup>();
        ASSERT_EQ (popups.size(), 1);
        EXPECT_EQ (popups.getFirst()->getBounds(), juce::Rectangle<int> (500 - 94, 250 - 27, 99, 55));
        EXPECT_EQ (window.fadingSnapshots (&slider, &other).size(), 1) << "the first bubble fading out";

        EXPECT_NE (millisecondsUntil ([&] { return popups.getFirst()->getAlpha() >= 1.0f; }), -1);
        // An interval of 0.01 gives two decimals, so 42 shows as 42.00 %.
        EXPECT_EQ (maxPixelDifference (contentOf (*popups.getFirst()), expectedContent ("42.00 %"), textArea), 0);

        // Leaves the second knob before it goes out of scope at the end of the test.
        window.moveMouseTo ({ 10.0f, 10.0f });
    }

    TEST_F (FadeinPopupSliderInWindow, DestroyingTheSliderWhileShownTakesTheBubbleAway)
    {
        auto doomed = std::make_unique<FadeinPopupSlider> (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        window.addAndMakeVisible (*doomed);
        doomed->setBounds (500, 200, 100, 100);

        window.moveMouseTo ({ 550.0f, 250.0f });
        ASSERT_NE (popup(), nullptr);
        // Counts the window's children while the bubble is attached.
        const int childrenWhileShown = window.getNumChildComponents();

        doomed.reset();
        EXPECT_EQ (popup(), nullptr);
        // The slider and its attached bubble both leave the window, giving two fewer children.
        EXPECT_EQ (window.getNumChildComponents(), childrenWhileShown - 2);

        // Leaving the fading snapshot of a destroyed bubble behind would show here.
        pumpMessages (300);
        // Only the fixture's slider is excluded here, since doomed no longer exists.
        EXPECT_EQ (window.fadingSnapshots (&slider).size(), 0);
    }

    // This slider has no parent, so the bubble can go only on the slider itself. mouseEnter and
    // mouseExit are called directly with a built event rather than through a window.
    TEST (FadeinPopupSliderAlone, WithoutParentTheBubbleGoesOnTheSliderItself)
    {
        FadeinPopupSlider slider { juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox };
        slider.setSize (100, 100);

        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const juce::MouseEvent event (source, {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &slider, &slider,
                                      juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
        slider.mouseEnter (event);
        EXPECT_EQ (slider.getNumChildComponents(), 1);

        slider.mouseExit (event);
        // Exit leaves no child behind on the slider, neither a bubble nor a snapshot.
        EXPECT_EQ (slider.getNumChildComponents(), 0);
    }
}
