#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Frame choice and drawing shared by the film-strip knob looks.

    A strip stacks `frameCount` equally tall frames from top to bottom; a
    knob's value picks one of them by its linear position in the range. */
namespace KnobFilmStrip
{
    enum class FrameRule
    {
        direct,    // step k shows frame k
        centreFold // below the centre the steps count back from the middle frame
    };

    struct Layout
    {
        int frameCount;
        int steps;
        FrameRule rule;
    };

    /** The frame for a value in [minimum, maximum]. An empty range shows frame 0. */
    int frameFor (double value, double minimum, double maximum, const Layout& layout) noexcept;

    /** Draws frame `frame` of `strip` stretched over (0, 0, width, height). A null strip draws nothing. */
    void drawFrame (juce::Graphics& g, const juce::Image& strip, int frameCount, int frame, int width, int height);
}
