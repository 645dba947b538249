#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/* Buttons drawn from a two-frame image: frame 0 (the top half of the image)
   is the normal or off picture, frame 1 the pressed or on picture. The
   button's name or text is never drawn. */

/** A momentary push button; its frame fills the top half of its bounds. */
class ZanquetSimpleButton : public juce::Button
{
public:
    explicit ZanquetSimpleButton (const juce::String& buttonName);
    ~ZanquetSimpleButton() override;

    juce::Image buttonImage;

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZanquetSimpleButton)
};

/** An on/off switch; its frame, chosen by the toggle state alone, fills the button. */
class Zanqtogglebutton : public juce::ToggleButton
{
public:
    explicit Zanqtogglebutton (const juce::String& buttonText);
    ~Zanqtogglebutton() override;

    juce::Image buttonImage;

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Zanqtogglebutton)
};
