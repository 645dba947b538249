#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/* The knob looks: each draws a rotary slider as one frame of its film strip,
   chosen from the slider's value (see KnobFilmStrip). Everything else is
   LookAndFeel_V4's. */

/** Trim knobs: 130 frames, folded around the centre. */
class CustomLookAndFeelBI : public juce::LookAndFeel_V4
{
public:
    CustomLookAndFeelBI();
    ~CustomLookAndFeelBI() override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    juce::Image knobStrip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeelBI)
};

/** Low-pass knob: a ring that darkens as the value rises. */
class CustomLookAndFeelREV : public juce::LookAndFeel_V4
{
public:
    CustomLookAndFeelREV();
    ~CustomLookAndFeelREV() override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    juce::Image knobStrip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeelREV)
};

/** High-pass and dry-mix knobs: a ring that lights as the value rises. */
class CustomLookAndFeelKn : public juce::LookAndFeel_V4
{
public:
    CustomLookAndFeelKn();
    ~CustomLookAndFeelKn() override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    juce::Image knobStrip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeelKn)
};

/** The large drive knob. */
class CustomLookAndFeelA : public juce::LookAndFeel_V4
{
public:
    CustomLookAndFeelA();
    ~CustomLookAndFeelA() override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    juce::Image knobStrip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeelA)
};

/** The output knob. */
class CustomLookAndFeelC : public juce::LookAndFeel_V4
{
public:
    CustomLookAndFeelC();
    ~CustomLookAndFeelC() override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    juce::Image knobStrip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeelC)
};
