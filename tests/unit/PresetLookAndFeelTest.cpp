// The preset menu look: its colours, the box without background or outline,
// menu rows drawn in the embedded typeface with tick, arrow and separator,
// and the menu's placement options.

#include "editor/PresetLookAndFeel.h"
#include "support/TestEnvironment.h"
#include "support/EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace halvane::test;

namespace
{
    // A font in the look's embedded typeface at the given height, used to build the expected
    // images and to compare typeface names.
    juce::Font embeddedFont (float height)
    {
        juce::Font font (PresetLookAndFeel::createEmbeddedTypeface());
        font.setHeight (height);
        return font;
    }

    // The defaults describe a plain, active, unticked row without a submenu.
    struct ItemFlags
    {
        bool isSeparator = false, isActive = true, isHighlighted = false, isTicked = false, hasSubMenu = false;
    };

    // Renders one menu row onto a transparent image the size of the row, with no shortcut text, no
    // icon and no text colour.
    juce::Image drawItem (PresetLookAndFeel& look, int width, int height, const juce::String& text, ItemFlags flags)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        look.drawPopupMenuItem (g, { 0, 0, width, height }, flags.isSeparator, flags.isActive, flags.isHighlighted,
                                flags.isTicked, flags.hasSubMenu, text, {}, nullptr, nullptr);
        return image;
    }

    // The text as the row must show it: white, 14 high in `font`, left-justified
    // in the row less 1 + margin + the 23-wide icon column on the left and 1 + margin + 3 on the right.
    juce::Image expectedText (int width, int height, const juce::String& text, const juce::Font& font)
    {
        // A margin of width / 20, capped at 5: 300 gives 5 and 60 gives 3. For a 300 by 22 row the
        // text area then starts at x 29 and is 300 - 2 - 10 - 23 - 3 = 262 wide and 20 high, on
        // one line.
        const int margin = juce::jmin (5, width / 20);
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawFittedText (text, juce::Rectangle<int> (1 + margin + 23, 1, width - 2 - 2 * margin - 23 - 3, height - 2),
                          juce::Justification::centredLeft, 1);
        return image;
    }

    TEST (PresetLookAndFeelMenu, ItemTextIsWhiteInTheEmbeddedFace)
    {
        PresetLookAndFeel look;
        const auto drawn = drawItem (look, 300, 22, "Warm", {});

        // Pixel-exact equality with text drawn in the embedded face.
        EXPECT_EQ (maxPixelDifference (drawn, expectedText (300, 22, "Warm", embeddedFont (14.0f))), 0);
        // The same text in the default face differs, so the equality above depends on the
        // typeface.
        EXPECT_GT (maxPixelDifference (drawn, expectedText (300, 22, "Warm", juce::Font (14.0f))), 0) << "not the default face";
        // The icon column spans 1 + 5 + 23 = 29 pixels and stays empty without a tick.
        EXPECT_TRUE (isTransparent (drawn, { 0, 0, 29, 22 })) << "empty icon column";
    }

    TEST (PresetLookAndFeelMenu, DisabledAndColouredItemsStayWhite)
    {
        PresetLookAndFeel look;
        const auto expected = expectedText (300, 22, "Warm", embeddedFont (14.0f));

        ItemFlags disabledHighlighted;
        disabledHighlighted.isActive = false;
        disabledHighlighted.isHighlighted = true;
        // An inactive row matches the plain expected image even when highlighted: no highlight is
        // painted and the text is not dimmed.
        EXPECT_EQ (maxPixelDifference (drawItem (look, 300, 22, "Warm", disabledHighlighted), expected), 0);

        juce::Image coloured (juce::Image::ARGB, 300, 22, true);
        {
            juce::Graphics g (coloured);
            const juce::Colour red (juce::Colours::red);
            // The last argument passes red as the text colour; the row must still match the white
            // text.
            look.drawPopupMenuItem (g, { 0, 0, 300, 22 }, false, true, false, false, false, "Warm", {}, nullptr, &red);
        }
        EXPECT_EQ (maxPixelDifference (coloured, expected), 0);
    }

    TEST (PresetLookAndFeelMenu, HighlightFillsTheRowLessOneOnEverySide)
    {
        PresetLookAndFeel look;
        ItemFlags highlighted;
        highlighted.isHighlighted = true;
        const auto drawn = drawItem (look, 300, 22, "Warm", highlighted);

        // The highlight spans (1, 1) to (298, 20), leaving a transparent one-pixel frame on every
        // side.
        EXPECT_EQ (drawn.getPixelAt (1, 1), juce::Colour (0xff312e33));
        EXPECT_EQ (drawn.getPixelAt (298, 20), juce::Colour (0xff312e33));
        EXPECT_TRUE (isTransparent (drawn, { 0, 0, 300, 1 }));
        EXPECT_TRUE (isTransparent (drawn, { 0, 21, 300, 1 }));
        EXPECT_TRUE (isTransparent (drawn, { 0, 0, 1, 22 }));
        EXPECT_TRUE (isTransparent (drawn, { 299, 0, 1, 22 }));

        // The text on it is the normal white text.
        juce::Image expected (juce::Image::ARGB, 300, 22, true);
        {
            juce::Graphics g (expected);
            g.setColour (juce::Colour (0xff312e33));
            g.fillRect (1, 1, 298, 20);
            g.drawImageAt (expectedText (300, 22, "Warm", embeddedFont (14.0f)), 0, 0);
        }
        EXPECT_EQ (maxPixelDifference (drawn, expected), 0);
    }

    // The tick fills the icon column less a fifth of its width on each side; the
    // column starts after the row's 1 and its side margin (3 for a 60-wide row, 5 from 100 on).
    TEST (PresetLookAndFeelMenu, TickSitsInTheIconColumnAfterTheMargin)
    {
        PresetLookAndFeel look;

        // The three widths give margins of 3, 5 and 5.
        for (int width : { 60, 100, 300 })
        {
            const int margin = juce::jmin (5, width / 20);
            ItemFlags ticked;
            ticked.isTicked = true;
            const auto drawn = drawItem (look, width, 22, {}, ticked);

            juce::Image expected (juce::Image::ARGB, width, 22, true);
            {
                juce::Graphics g (expected);
                g.setColour (juce::Colours::white);
                // The icon column starts after the row's 1 and the margin, is 23 wide and takes
                // the row's 20 inner pixels in height.
                const auto iconArea = juce::Rectangle<float> ((float) (1 + margin), 1.0f, 23.0f, 20.0f);
                const auto tick = look.getTickShape (1.0f);
                // Reduced by 23 / 5 = 4.6 on each side horizontally, leaving 13.8 wide; the tick
                // is scaled to fit with its proportions kept.
                g.fillPath (tick, tick.getTransformToScaleToFit (iconArea.reduced (23.0f / 5.0f, 0.0f), true));
            }

            EXPECT_EQ (maxPixelDifference (drawn, expected), 0) << "width " << width;
            // Guards against both images being blank, which would also make them equal.
            EXPECT_FALSE (isTransparent (drawn)) << "width " << width;
        }
    }

    TEST (PresetLookAndFeelMenu, SubMenuArrowPointsRightAtTheRowsEnd)
    {
        PresetLookAndFeel look;
        ItemFlags folder;
        folder.hasSubMenu = true;
        const auto drawn = drawItem (look, 300, 22, {}, folder);

        const float a = 0.6f * look.getPopupMenuFont().getAscent();
        // The arrow ends 1 + 5 pixels from the row's right edge. For example, an a of 8.4 gives
        // 300 - 6 - 8 = 286.
        const int arrowLeft = 300 - 1 - 5 - (int) a;

        juce::Image expected (juce::Image::ARGB, 300, 22, true);
        {
            juce::Graphics g (expected);
            g.setColour (juce::Colours::white);
            juce::Path arrow;
            // A chevron from (left, 11 - a/2) to its point at (left + 0.6a, 11) and back to (left,
            // 11 + a/2); 11 is the middle of the 22-high row.
            arrow.startNewSubPath ((float) arrowLeft, 11.0f - a * 0.5f);
            arrow.lineTo ((float) arrowLeft + 0.6f * a, 11.0f);
            arrow.lineTo ((float) arrowLeft, 11.0f + a * 0.5f);
            g.strokePath (arrow, juce::PathStrokeType (2.0f));
        }

        EXPECT_EQ (maxPixelDifference (drawn, expected), 0);
        EXPECT_FALSE (isTransparent (drawn, { arrowLeft - 1, 0, (int) a + 2, 22 }));
        // The row has no text, so everything left of the arrow stays blank.
        EXPECT_TRUE (isTransparent (drawn, { 0, 0, arrowLeft - 2, 22 }));
    }

    TEST (PresetLookAndFeelMenu, SeparatorIsOneFaintRowAtTheMiddle)
    {
        PresetLookAndFeel look;
        ItemFlags separator;
        separator.isSeparator = true;
        // A separator ignores its text.
        const auto drawn = drawItem (look, 300, 10, "ignored", separator);

        const auto line = look.findColour (juce::PopupMenu::textColourId).withAlpha (0.3f);
        // The line is the white menu text colour at an alpha of 0x4c.
        EXPECT_EQ (line.getARGB(), 0x4cffffffu);

        juce::Image expected (juce::Image::ARGB, 300, 10, true);
        // A single line at y 4 of the 10-high row, inset 5 on each side.
        expected.clear ({ 5, 4, 290, 1 }, line);
        // A tolerance of 1 allows for rounding in the drawn line.
        EXPECT_LE (maxPixelDifference (drawn, expected), 1);
        EXPECT_TRUE (isTransparent (drawn, { 0, 0, 300, 4 }));
        EXPECT_TRUE (isTransparent (drawn, { 0, 5, 300, 5 }));
        EXPECT_TRUE (isTransparent (drawn, { 0, 4, 5, 1 }));
        EXPECT_TRUE (isTransparent (drawn, { 295, 4, 5, 1 }));
    }

    TEST (PresetLookAndFeelMenu, BackgroundIsAFlatPanel)
    {
        PresetLookAndFeel look;
        juce::Image image (juce::Image::ARGB, 120, 80, true);
        {
            juce::Graphics g (image);
            look.drawPopupMenuBackground (g, 120, 80);
        }

        juce::Image flat (juce::Image::ARGB, 120, 80, true);
        // The panel colour, opaque, over the whole area.
        flat.clear (flat.getBounds(), juce::Colour (0xff464646));

        // The path filler may leave the last row and column a shade short of opaque.
        EXPECT_EQ (maxPixelDifference (image, flat, { 0, 0, 119, 79 }), 0);
        EXPECT_LE (maxPixelDifference (image, flat), 3);
    }

    TEST (PresetLookAndFeelBox, ShowsOnlyItsTextAndArrowInTheEmbeddedFaceAt64)
    {
        PresetLookAndFeel look;
        juce::ComboBox box;
        box.setLookAndFeel (&look);

        const auto font = look.getComboBoxFont (box);
        // The box's text is drawn 64 high, in the same typeface as the menu rows.
        EXPECT_EQ (font.getHeight(), 64.0f);
        EXPECT_EQ (font.getTypefaceName(), embeddedFont (14.0f).getTypefaceName());

        box.addItem ("Warm", 1);
        box.setSelectedId (1, juce::dontSendNotification);
        box.setSize (800, 250);
        const auto drawn = renderComponent (box);
        box.setLookAndFeel (nullptr);

        // No outline at the edges, no background between text and arrow.
        EXPECT_TRUE (isTransparent (drawn, { 0, 0, 800, 2 }));
        EXPECT_TRUE (isTransparent (drawn, { 0, 248, 800, 2 }));
        EXPECT_TRUE (isTransparent (drawn, { 0, 0, 2, 250 }));
        // Between the text in the left half and the arrow in the last 100 pixels nothing is
        // painted.
        EXPECT_TRUE (isTransparent (drawn, { 400, 0, 300, 250 }));
        EXPECT_FALSE (isTransparent (drawn, { 0, 0, 400, 250 })) << "the text";
        EXPECT_FALSE (isTransparent (drawn, { 700, 0, 100, 250 })) << "the arrow";
    }

    TEST (PresetLookAndFeelBox, MenuOptionsAreAWideMinimumAndAShiftedTargetOnly)
    {
        PresetLookAndFeel look;
        juce::Component window;
        // A real desktop window, so the box's screen bounds are real.
        window.setBounds (30, 40, 1000, 300);
        window.addToDesktop (0);

        juce::ComboBox box;
        juce::Label label;
        window.addAndMakeVisible (box);
        box.setBounds (100, 20, 300, 90);
        // Scaled by 0.5, the box at (100, 20) sized 300 by 90 shows on screen at (80, 50) sized
        // 150 by 45.
        box.setTransform (juce::AffineTransform::scale (0.5f));

        const auto options = look.getOptionsForComboBoxPopupMenu (box, label);
        const auto boxOnScreen = box.getScreenBounds();
        EXPECT_EQ (boxOnScreen, juce::Rectangle<int> (30 + 50, 40 + 10, 150, 45));

        // At least 800 wide, however narrow the box is on screen.
        EXPECT_EQ (options.getMinimumWidth(), 800);
        // The target area starts 50 pixels right of the box, is 500 wide, and keeps the box's top
        // and height.
        EXPECT_EQ (options.getTargetScreenArea(), juce::Rectangle<int> (boxOnScreen.getX() + 50, boxOnScreen.getY(), 500, 45));
        // No target component, a default item height of 0, no item forced into view and no initial
        // selection.
        EXPECT_EQ (options.getTargetComponent(), nullptr);
        EXPECT_EQ (options.getStandardItemHeight(), 0);
        EXPECT_EQ (options.getItemThatMustBeVisible(), 0);
        EXPECT_EQ (options.getInitiallySelectedItemId(), 0);

        window.removeFromDesktop();
    }

    // The real menu of a combo box with this look, on screen under Xvfb.
    class PresetLookAndFeelMenuOnScreen : public testing::Test
    {
    protected:
        // Opens, raises and focuses a real window, and pumps messages so that it is on screen
        // before any menu opens.
        PresetLookAndFeelMenuOnScreen()
        {
            window.setBounds (20, 20, 600, 200);
            window.addToDesktop (0);
            window.setVisible (true);
            window.setWantsKeyboardFocus (true);
            window.toFront (true);
            pumpMessages (100);

            box.setLookAndFeel (&look);
            window.addAndMakeVisible (box);
            box.setBounds (10, 10, 300, 60);
        }

        ~PresetLookAndFeelMenuOnScreen() override
        {
            // Closes menus and lets them go before the box drops the look and the window leaves
            // the desktop.
            juce::PopupMenu::dismissAllActiveMenus();
            pumpMessages (100);
            box.setLookAndFeel (nullptr);
            window.removeFromDesktop();
        }

        /** Opens the box's menu; the menu's window, or null when none opened. */
        juce::Component* openMenu()
        {
            auto& desktop = juce::Desktop::getInstance();
            // The menu arrives as one new desktop component, so the count before opening tells it
            // apart.
            const int windowsBefore = desktop.getNumComponents();
            box.showPopup();

            // The menu's window comes through the message loop; a loaded machine may take a while.
            for (int waited = 0; waited < 5000 && desktop.getNumComponents() == windowsBefore; waited += 20)
                pumpMessages (20);

            // Any count other than one new window means no menu could be identified.
            if (desktop.getNumComponents() != windowsBefore + 1)
                return nullptr;

            // The newest desktop component is the menu's window.
            return desktop.getComponent (desktop.getNumComponents() - 1);
        }

        PresetLookAndFeel look;
        juce::Component window;
        juce::ComboBox box;
    };

    TEST_F (PresetLookAndFeelMenuOnScreen, OpenedMenuIsAtLeast800WideWith22HighRows)
    {
        juce::PopupMenu folder;
        folder.addItem (10, "Inner");
        box.getRootMenu()->addSubMenu ("Bass", folder);
        box.addItem ("Warm", 1);
        box.addSeparator();
        box.addItem ("Cold", 2);
        box.setSelectedId (1, juce::dontSendNotification);

        auto* menu = openMenu();
        ASSERT_NE (menu, nullptr);

        EXPECT_GE (menu->getWidth(), 800);
        // The menu's left edge matches the target area, 50 pixels right of the box.
        EXPECT_EQ (menu->getX(), box.getScreenX() + 50);

        // Rows: Bass 22, Warm 22, separator 10, Cold 22, inside the menu's border.
        juce::Array<int> rowHeights;
        // Leaves wider than 100 pixels are taken as rows; every other child is searched further.
        std::function<void (juce::Component&)> collect = [&] (juce::Component& c)
        {
            for (auto* child : c.getChildren())
            {
                if (child->getNumChildComponents() == 0 && child->getWidth() > 100)
                    rowHeights.add (child->getHeight());
                else
                    collect (*child);
            }
        };
        collect (*menu);
        EXPECT_EQ (rowHeights, juce::Array<int> ({ 22, 22, 10, 22 }));

        // The panel's colour shows at the menu's corner.
        const auto picture = renderComponent (*menu);
        // The corner pixel shows the look's panel colour.
        EXPECT_EQ (picture.getPixelAt (1, 1), juce::Colour (0xff464646));
    }

    // The look paints the menu's panel itself; JUCE's menu draws with the look's
    // menu colour where the look does not, as under the scroll arrow of a menu
    // too tall for the screen.
    TEST_F (PresetLookAndFeelMenuOnScreen, TooTallMenuShowsItsScrollArrowOnTheMenuColour)
    {
        // More than seven columns of rows fill on any screen, so the menu scrolls.
        for (int item = 1; item <= 600; ++item)
            box.addItem ("Preset " + juce::String (item), item);

        // Selecting the first item opens the menu at its top.
        box.setSelectedId (1, juce::dontSendNotification);

        auto* menu = openMenu();
        ASSERT_NE (menu, nullptr);
        // The menu is shorter than a seventh of the 13200 pixels all rows would need.
        ASSERT_LT (menu->getHeight() * 7, 600 * 22) << "the menu must be cut by the screen";

        // The lower half of the 24-row scroll zone at the bottom, beside the arrow.
        const auto picture = renderComponent (*menu);
        // Near the bottom, beside the scroll arrow, JUCE paints the look's menu colour,
        // 0xff3e4042, instead of the panel colour.
        EXPECT_EQ (picture.getPixelAt (5, menu->getHeight() - 4), juce::Colour (0xff3e4042));
        EXPECT_EQ (picture.getPixelAt (0, menu->getHeight() / 2), juce::Colour (0xff464646)) << "the panel's edge above it";
    }
}
