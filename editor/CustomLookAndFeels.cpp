/*
 * Each knob look pairs an embedded film strip with a frame layout. The shared base decodes the
 * strip once when it is built. On each paint it maps the slider's value within the slider's range
 * to one frame and draws that frame at the slider's size.
 */
#include "editor/CustomLookAndFeels.h"

#include "BinaryData.h"

namespace
{
    using KnobFilmStrip::FrameRule;

    // Frames in the strip, and the steps the value range is cut into. The two
    // small rings use 58 steps of their 60 frames, so their last frame is never shown.
    constexpr KnobFilmStrip::Layout bidirectionalLayout { 130, 128, FrameRule::centreFold };
    // The low-pass ring and the high-pass/dry-mix ring both use this layout, and only their strips
    // differ; the drive and output knobs likewise share the next one.
    constexpr KnobFilmStrip::Layout smallRingLayout { 60, 58, FrameRule::direct };
    constexpr KnobFilmStrip::Layout renderedKnobLayout { 60, 59, FrameRule::direct };
}

FilmStripKnobLookAndFeel::FilmStripKnobLookAndFeel (const void* stripData, int stripSize, KnobFilmStrip::Layout stripLayout)
    : knobStrip (juce::ImageCache::getFromMemory (stripData, stripSize)),
      layout (stripLayout)
{
}

FilmStripKnobLookAndFeel::~FilmStripKnobLookAndFeel() = default;

void FilmStripKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int, int, int width, int height, float, float, float,
                                                 juce::Slider& slider)
{
    if (knobStrip.isNull())
        return;

    // Only the value and the slider's range pick the frame, and the position and angle arguments
    // go unused. The frame is drawn to fill the given width and height.
    const int frame = KnobFilmStrip::frameFor (slider.getValue(), slider.getMinimum(), slider.getMaximum(), layout);
    KnobFilmStrip::drawFrame (g, knobStrip, layout.frameCount, frame, width, height);
}

CustomLookAndFeelBI::CustomLookAndFeelBI()
    : FilmStripKnobLookAndFeel (BinaryData::knob_bidirectional_png, BinaryData::knob_bidirectional_pngSize, bidirectionalLayout)
{
}

CustomLookAndFeelREV::CustomLookAndFeelREV()
    : FilmStripKnobLookAndFeel (BinaryData::knob_reverse_png, BinaryData::knob_reverse_pngSize, smallRingLayout)
{
}

CustomLookAndFeelKn::CustomLookAndFeelKn()
    : FilmStripKnobLookAndFeel (BinaryData::knob_png, BinaryData::knob_pngSize, smallRingLayout)
{
}

CustomLookAndFeelA::CustomLookAndFeelA()
    : FilmStripKnobLookAndFeel (BinaryData::Knob1_png, BinaryData::Knob1_pngSize, renderedKnobLayout)
{
}

CustomLookAndFeelC::CustomLookAndFeelC()
    : FilmStripKnobLookAndFeel (BinaryData::Knob2_png, BinaryData::Knob2_pngSize, renderedKnobLayout)
{
}
