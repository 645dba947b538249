// The two-frame image buttons: which frame each state shows, and where it is drawn.

#include "editor/ImageButtons.h"
#include "support/TestEnvironment.h"
#include "support/EditorTestSupport.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

using namespace halvane::test;

namespace
{
    // juce::ImageCache keys on the data pointer, so each call returns the same cached image.
    juce::Image saveImage()
    {
        return juce::ImageCache::getFromMemory (BinaryData::Save_60x60_png, BinaryData::Save_60x60_pngSize);
    }
    juce::Image ultraImage()
    {
        return juce::ImageCache::getFromMemory (BinaryData::UltraX_Button_png, BinaryData::UltraX_Button_pngSize);
    }
    juce::Image bl1Image() { return juce::ImageCache::getFromMemory (BinaryData::BL1_png, BinaryData::BL1_pngSize); }

    // Every picture a button of the editor uses: its two frames must differ, or
    // the pixel checks of the states below could not tell them apart.
    TEST (ImageButtonImages, TwoDistinctFrames)
    {
        // The picture for each button of the editor, from the embedded binary data, as a pointer
        // and a byte size.
        const struct
        {
            const char* name;
            const char* data;
            int size;
        } images[] = {
            { "Save", BinaryData::Save_60x60_png, BinaryData::Save_60x60_pngSize },
            { "Delete", BinaryData::Delete_60x60_png, BinaryData::Delete_60x60_pngSize },
            { "LeftPreset", BinaryData::LeftPreset_60x60_png, BinaryData::LeftPreset_60x60_pngSize },
            { "RightPreset", BinaryData::RightPreset_60x60_png, BinaryData::RightPreset_60x60_pngSize },
            { "UltraX", BinaryData::UltraX_Button_png, BinaryData::UltraX_Button_pngSize },
            { "BL1", BinaryData::BL1_png, BinaryData::BL1_pngSize },
            { "RED1", BinaryData::RED1_png, BinaryData::RED1_pngSize },
        };

        for (const auto& entry : images)
        {
            SCOPED_TRACE (entry.name);
            const auto image = juce::ImageCache::getFromMemory (entry.data, entry.size);
            ASSERT_TRUE (image.isValid());
            // stripFrame (image, 2, k) takes frame k of a two-frame vertical strip; a difference
            // above zero means at least one pixel differs between the two frames.
            EXPECT_GT (maxPixelDifference (stripFrame (image, 2, 0), stripFrame (image, 2, 1)), 0);
        }
    }

    // Normal and over show frame 0, and down shows frame 1, drawn only in the top 60x60 square.
    // Each state is also checked against the other frame, so a match cannot come from the frames
    // being the same.
    TEST (ZanquetSimpleButtonPaint, ShowsFrameOneOnlyWhileDownAndOnlyInItsTopHalf)
    {
        ZanquetSimpleButton button ("Save Button");
        button.buttonImage = saveImage();
        button.setSize (60, 120);

        // A 60x120 button gives a top square exactly one frame in size, so the comparison needs no
        // scaling.
        const juce::Rectangle<int> topHalf (0, 0, 60, 60), bottomHalf (0, 60, 60, 60);

        struct StateCase
        {
            juce::Button::ButtonState state;
            int frame;
        };

        for (const auto& c : { StateCase { juce::Button::buttonNormal, 0 }, StateCase { juce::Button::buttonOver, 0 },
                               StateCase { juce::Button::buttonDown, 1 } })
        {
            button.setState (c.state);
            const auto rendered = renderComponent (button);

            EXPECT_EQ (maxPixelDifference (rendered.getClippedImage (topHalf).createCopy(), stripFrame (saveImage(), 2, c.frame)),
                       0)
                << "state " << (int) c.state;
            EXPECT_GT (maxPixelDifference (rendered.getClippedImage (topHalf).createCopy(),
                                           stripFrame (saveImage(), 2, 1 - c.frame)),
                       0);
            EXPECT_TRUE (isTransparent (rendered, bottomHalf));
        }

        // Released again: frame 0.
        button.setState (juce::Button::buttonNormal);
        // Back to normal after down must show frame 0 again, so the pressed frame does not stick.
        EXPECT_EQ (maxPixelDifference (renderComponent (button).getClippedImage (topHalf).createCopy(),
                                       stripFrame (saveImage(), 2, 0)),
                   0);
    }

    // On a 150x300 button the frame is scaled to 150x150 at the top. The lower half stays
    // transparent, but hitTest at (75, 250) must still accept it.
    TEST (ZanquetSimpleButtonPaint, StretchesTheFrameOverTheTopSquareAndTakesClicksBelowIt)
    {
        ZanquetSimpleButton button ("Save Button");
        button.buttonImage = saveImage();
        button.setSize (150, 300);

        const auto rendered = renderComponent (button);
        EXPECT_EQ (maxPixelDifference (rendered.getClippedImage ({ 0, 0, 150, 150 }).createCopy(),
                                       stretched (stripFrame (saveImage(), 2, 0), 150, 150)),
                   0);
        EXPECT_TRUE (isTransparent (rendered, { 0, 150, 150, 150 }));

        // The empty lower half still belongs to the button.
        EXPECT_TRUE (button.hitTest (75, 250));
    }

    // For the toggle button, the mouse state (down, over, normal) never picks the frame; only the
    // toggle state does, including when it is set with no notification.
    TEST (ZanqtogglebuttonPaint, FrameFollowsTheToggleStateNotTheMouse)
    {
        Zanqtogglebutton button ("ultraButton");
        button.buttonImage = ultraImage();
        button.setSize (99, 101);

        // The button is sized to one frame, so the whole rendered component is compared with the
        // frame directly.
        const auto offFrame = stripFrame (ultraImage(), 2, 0);
        const auto onFrame = stripFrame (ultraImage(), 2, 1);

        // Frame 1 starts at row 101 of the 202-row image.
        EXPECT_EQ (onFrame.getHeight(), 101);

        button.setToggleState (false, juce::dontSendNotification);
        button.setState (juce::Button::buttonDown);
        EXPECT_EQ (maxPixelDifference (renderComponent (button), offFrame), 0) << "held down but not released";

        button.setState (juce::Button::buttonOver);
        EXPECT_EQ (maxPixelDifference (renderComponent (button), offFrame), 0);

        // Set from outside (host, preset): the next paint shows it.
        button.setToggleState (true, juce::dontSendNotification);
        EXPECT_EQ (maxPixelDifference (renderComponent (button), onFrame), 0);

        button.setState (juce::Button::buttonNormal);
        EXPECT_EQ (maxPixelDifference (renderComponent (button), onFrame), 0);
    }

    // triggerClick runs asynchronously in JUCE, so messages are pumped before checking that one
    // click both toggled the state and repainted frame 1.
    TEST (ZanqtogglebuttonPaint, AClickTogglesAndShowsTheNewFrame)
    {
        Zanqtogglebutton button ("powerButton");
        button.buttonImage = bl1Image();
        button.setSize (172, 303);
        int clicks = 0;
        button.onClick = [&] { ++clicks; };

        button.triggerClick();
        halvane::test::pumpMessages (50);

        EXPECT_TRUE (button.getToggleState());
        EXPECT_EQ (clicks, 1);
        EXPECT_EQ (maxPixelDifference (renderComponent (button), stripFrame (bl1Image(), 2, 1)), 0);
    }

    // Each frame is floor(3 / 2) = 1 row high, so toggled on shows green (row 1), off shows red
    // (row 0), and blue is never drawn.
    TEST (ImageButtonPaint, OddImageHeightDropsTheLastRow)
    {
        // 3 rows: frame 0 is row 0, frame 1 is row 1, row 2 is never shown.
        juce::Image image (juce::Image::ARGB, 1, 3, true);
        image.setPixelAt (0, 0, juce::Colours::red);
        image.setPixelAt (0, 1, juce::Colours::green);
        image.setPixelAt (0, 2, juce::Colours::blue);

        Zanqtogglebutton button ("odd");
        button.buttonImage = image;
        button.setSize (1, 1);
        button.setToggleState (true, juce::dontSendNotification);
        EXPECT_EQ (renderComponent (button).getPixelAt (0, 0), juce::Colours::green);

        button.setToggleState (false, juce::dontSendNotification);
        EXPECT_EQ (renderComponent (button).getPixelAt (0, 0), juce::Colours::red);
    }

    // Without a buttonImage, both kinds of button render fully transparent, even with the toggle
    // on.
    TEST (ImageButtonPaint, NoImageDrawsNothing)
    {
        ZanquetSimpleButton simple ("Delete Button");
        Zanqtogglebutton toggle ("ZButton");
        simple.setSize (60, 120);
        toggle.setSize (60, 120);
        toggle.setToggleState (true, juce::dontSendNotification);

        EXPECT_TRUE (isTransparent (renderComponent (simple)));
        EXPECT_TRUE (isTransparent (renderComponent (toggle)));
    }
}
