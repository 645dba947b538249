#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The preset box and its menu: no box background or outline, flat dark
    menu panels, and the embedded display typeface for all their text. */
class PresetLookAndFeel : public juce::LookAndFeel_V4
{
public:
    PresetLookAndFeel();
    ~PresetLookAndFeel() override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;

    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;

    /** Where the box's text starts, in the box's own units: the field painted
        under the box has a 26-unit rounded corner and its engraved line starts
        40 units in; the name lines up with that line. */
    static constexpr int fieldTextInset = 40;

    /** A new typeface from the embedded font data. */
    static juce::Typeface::Ptr createEmbeddedTypeface();

private:
    void drawSeparator (juce::Graphics&, juce::Rectangle<int> area);

    float cornerSize;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetLookAndFeel)
};
