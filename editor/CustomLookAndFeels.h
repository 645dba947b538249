#pragma once

#include "editor/KnobFilmStrip.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A rotary slider drawn as one frame of a film strip, chosen from the
    slider's value (see KnobFilmStrip). Everything else is LookAndFeel_V4's.
    The knob looks below differ only in their strip and its layout. */
class FilmStripKnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** The strip is decoded through JUCE's image cache, so looks on the same
        data share its pixels; data that does not decode leaves the look
        drawing nothing. */
    FilmStripKnobLookAndFeel (const void* stripData, int stripSize, KnobFilmStrip::Layout layout);
    ~FilmStripKnobLookAndFeel() override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    juce::Image knobStrip;
    const KnobFilmStrip::Layout layout;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmStripKnobLookAndFeel)
};

/** Trim knobs: 130 frames, folded around the centre. */
class CustomLookAndFeelBI : public FilmStripKnobLookAndFeel
{
public:
    CustomLookAndFeelBI();
};

/** Low-pass knob: a ring that darkens as the value rises. */
class CustomLookAndFeelREV : public FilmStripKnobLookAndFeel
{
public:
    CustomLookAndFeelREV();
};

/** High-pass and dry-mix knobs: a ring that lights as the value rises. */
class CustomLookAndFeelKn : public FilmStripKnobLookAndFeel
{
public:
    CustomLookAndFeelKn();
};

/** The large drive knob. */
class CustomLookAndFeelA : public FilmStripKnobLookAndFeel
{
public:
    CustomLookAndFeelA();
};

/** The output knob. */
class CustomLookAndFeelC : public FilmStripKnobLookAndFeel
{
public:
    CustomLookAndFeelC();
};
