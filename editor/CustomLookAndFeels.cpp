#include "editor/CustomLookAndFeels.h"

#include "editor/KnobFilmStrip.h"

#include "BinaryData.h"

namespace
{
using KnobFilmStrip::FrameRule;

// Frames in the strip, and the steps the value range is cut into. The two
// small rings use 58 steps of their 60 frames, so their last frame is never shown.
constexpr KnobFilmStrip::Layout bidirectionalLayout { 130, 128, FrameRule::centreFold };
constexpr KnobFilmStrip::Layout smallRingLayout     { 60, 58, FrameRule::direct };
constexpr KnobFilmStrip::Layout renderedKnobLayout  { 60, 59, FrameRule::direct };

juce::Image loadStrip (const char* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}
}

//==============================================================================
CustomLookAndFeelBI::CustomLookAndFeelBI()
    : knobStrip (loadStrip (BinaryData::knob_bidirectional_png, BinaryData::knob_bidirectional_pngSize))
{
}

CustomLookAndFeelBI::~CustomLookAndFeelBI() = default;

void CustomLookAndFeelBI::drawRotarySlider (juce::Graphics& g, int, int, int width, int height, float,
                                            float, float, juce::Slider& slider)
{
    KnobFilmStrip::drawKnob (g, knobStrip, bidirectionalLayout, slider, width, height);
}

//==============================================================================
CustomLookAndFeelREV::CustomLookAndFeelREV()
    : knobStrip (loadStrip (BinaryData::knob_reverse_png, BinaryData::knob_reverse_pngSize))
{
}

CustomLookAndFeelREV::~CustomLookAndFeelREV() = default;

void CustomLookAndFeelREV::drawRotarySlider (juce::Graphics& g, int, int, int width, int height, float,
                                             float, float, juce::Slider& slider)
{
    KnobFilmStrip::drawKnob (g, knobStrip, smallRingLayout, slider, width, height);
}

//==============================================================================
CustomLookAndFeelKn::CustomLookAndFeelKn()
    : knobStrip (loadStrip (BinaryData::knob_png, BinaryData::knob_pngSize))
{
}

CustomLookAndFeelKn::~CustomLookAndFeelKn() = default;

void CustomLookAndFeelKn::drawRotarySlider (juce::Graphics& g, int, int, int width, int height, float,
                                            float, float, juce::Slider& slider)
{
    KnobFilmStrip::drawKnob (g, knobStrip, smallRingLayout, slider, width, height);
}

//==============================================================================
CustomLookAndFeelA::CustomLookAndFeelA()
    : knobStrip (loadStrip (BinaryData::Knob1_png, BinaryData::Knob1_pngSize))
{
}

CustomLookAndFeelA::~CustomLookAndFeelA() = default;

void CustomLookAndFeelA::drawRotarySlider (juce::Graphics& g, int, int, int width, int height, float,
                                           float, float, juce::Slider& slider)
{
    KnobFilmStrip::drawKnob (g, knobStrip, renderedKnobLayout, slider, width, height);
}

//==============================================================================
CustomLookAndFeelC::CustomLookAndFeelC()
    : knobStrip (loadStrip (BinaryData::Knob2_png, BinaryData::Knob2_pngSize))
{
}

CustomLookAndFeelC::~CustomLookAndFeelC() = default;

void CustomLookAndFeelC::drawRotarySlider (juce::Graphics& g, int, int, int width, int height, float,
                                           float, float, juce::Slider& slider)
{
    KnobFilmStrip::drawKnob (g, knobStrip, renderedKnobLayout, slider, width, height);
}
