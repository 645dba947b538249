/*
 * Draws the preset combo box and its popup menu: the box's outline and background are fully
 * transparent, menu panels and items are filled flat with a zero corner size, and all their text
 * uses a typeface built from embedded font data. Each menu item is laid out by carving its
 * rectangle step by step: padding, then an icon or tick column on the left, then an optional
 * submenu arrow on the right, then the text in what remains. The box's label is moved to a fixed
 * inset in the box's own units, and its menu opens over a shifted, narrowed screen area with a
 * minimum width.
 */
#include "editor/PresetLookAndFeel.h"

#include "BinaryData.h"

namespace
{
    const juce::Colour menuPanelColour { 0xff464646 };
    const juce::Colour highlightColour { 0xff312e33 };

    constexpr float itemFontHeight = 14.0f;
    constexpr float comboBoxFontHeight = 64.0f;
    constexpr int iconColumnWidth = 23;
    constexpr int iconTextGap = 9;
}

// cornerSize stays zero, so every fillRoundedRectangle below draws a plain rectangle.
PresetLookAndFeel::PresetLookAndFeel()
    : cornerSize (0.0f)
{
    // Transparent outline and background leave whatever is painted under the box visible.
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0x00000000));
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0x00000000));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff3e4042));
}

PresetLookAndFeel::~PresetLookAndFeel() = default;

// Builds a fresh typeface on every call, so each menu item drawn and each getComboBoxFont call
// creates one.
juce::Typeface::Ptr PresetLookAndFeel::createEmbeddedTypeface()
{
    return juce::Typeface::createSystemTypefaceFor (BinaryData::VogieSemiBoldExpanded_ttf,
                                                    (size_t) BinaryData::VogieSemiBoldExpanded_ttfSize);
}

void PresetLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (menuPanelColour);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, cornerSize);
}

void PresetLookAndFeel::drawSeparator (juce::Graphics& g, juce::Rectangle<int> area)
{
    auto r = area.reduced (5, 0);
    // Moves the top to about the middle of the area: for a height of 9, 9 * 0.5 - 0.5 = 4, so the
    // 1-pixel line lands on row 4.
    r.removeFromTop (juce::roundToInt ((float) r.getHeight() * 0.5f - 0.5f));

    g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha (0.3f));
    g.fillRoundedRectangle (r.removeFromTop (1).toFloat(), cornerSize);
}

void PresetLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                           const juce::String& shortcutKeyText, const juce::Drawable* icon, const juce::Colour*)
{
    if (isSeparator)
    {
        drawSeparator (g, area);
        return;
    }

    auto r = area.reduced (1);

    // Disabled items and items with a colour of their own are drawn white like the rest.
    if (isHighlighted && isActive)
    {
        g.setColour (highlightColour);
        g.fillRoundedRectangle (r.toFloat(), cornerSize);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (juce::Colours::white);
    }

    // Horizontal padding is 5 pixels, less on narrow items: an item 60 wide gets 60 / 20 = 3.
    r.reduce (juce::jmin (5, area.getWidth() / 20), 0);

    juce::Font font (createEmbeddedTypeface());
    font.setHeight (itemFontHeight);
    g.setFont (font);

    // The icon column is taken even when there is neither icon nor tick, so every item's text
    // starts at the same x; jmin keeps it within a narrow item.
    const auto iconArea = r.removeFromLeft (juce::jmin (iconColumnWidth, r.getWidth())).toFloat();

    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
        // The extra gap follows only a drawn icon; a tick or an empty column is followed directly
        // by the text.
        r.removeFromLeft (juce::jmin (iconTextGap, r.getWidth()));
    }
    else if (isTicked)
    {
        const auto tick = getTickShape (1.0f);
        g.fillPath (tick, tick.getTransformToScaleToFit (iconArea.reduced (iconArea.getWidth() / 5.0f, 0.0f), true));
    }

    if (hasSubMenu)
    {
        // The arrow is sized from the standard popup menu font's ascent, not from the embedded
        // font the item text uses.
        const float arrowSize = 0.6f * getPopupMenuFont().getAscent();
        const float x = (float) r.removeFromRight (juce::jmin ((int) arrowSize, r.getWidth())).getX();
        const float y = (float) (r.getY() + r.getHeight() / 2);

        juce::Path arrow;
        arrow.startNewSubPath (x, y - arrowSize * 0.5f);
        arrow.lineTo (x + arrowSize * 0.6f, y);
        arrow.lineTo (x, y + arrowSize * 0.5f);
        g.strokePath (arrow, juce::PathStrokeType (2.0f));
    }

    // A 3-pixel margin keeps the text clear of the arrow or the right edge; drawFittedText
    // squeezes it onto one line.
    r.removeFromRight (juce::jmin (3, r.getWidth()));
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

    // The preset menu has no shortcuts; should an item carry one, it goes right-aligned in a smaller size.
    if (shortcutKeyText.isNotEmpty())
    {
        g.setFont (font.withHeight (itemFontHeight * 0.75f));
        // The shortcut is drawn into the same rectangle as the item text, right-justified, so a
        // long name and a shortcut can overlap.
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

juce::Font PresetLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    juce::Font font (createEmbeddedTypeface());
    font.setHeight (comboBoxFontHeight);
    return font;
}

void PresetLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    LookAndFeel_V4::positionComboBoxText (box, label);

    // The box is laid out in design units and scaled as a whole, so an inset
    // in its own units holds at every editor size.
    auto border = label.getBorderSize();
    // The base class positions the label first; the left border then makes the text start
    // fieldTextInset from the box's edge: a label at x = 10 gets a border of 30, and its text
    // starts at 10 + 30 = 40.
    border.setLeft (fieldTextInset - label.getX());
    label.setBorderSize (border);
}

juce::PopupMenu::Options PresetLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label&)
{
    const auto boxOnScreen = box.getScreenBounds();

    // The menu is at least 800 wide, and is placed against an area that starts 50 to the right of
    // the box on screen and is 500 wide.
    return juce::PopupMenu::Options().withMinimumWidth (800).withTargetScreenArea (
        boxOnScreen.withX (boxOnScreen.getX() + 50).withWidth (500));
}
