/*
 * Maps a knob value to a film-strip frame by its linear place in the range, then draws that frame
 * scaled over the given area.
 */
#include "editor/KnobFilmStrip.h"

#include <cmath>

namespace KnobFilmStrip
{
    int frameFor (double value, double minimum, double maximum, const Layout& layout) noexcept
    {
        const double range = maximum - minimum;

        // The negated test also catches a NaN range.
        if (! (range > 0.0))
            return 0;

        // A slider keeps its value inside its range; the clamp only guards the
        // frame index against NaN and out-of-range values from elsewhere.
        const double proportion = juce::jlimit (0.0, 1.0, std::isnan (value) ? 0.0 : (value - minimum) / range);
        // Rounding up means any value above the minimum leaves step 0: with 10 steps, a proportion
        // of 0.01 gives step 1.
        const int step = (int) std::ceil (proportion * layout.steps);

        if (layout.rule == FrameRule::centreFold)
        {
            // With 10 steps the centre is 5: step 5 shows frame 0, step 0 shows frame 5, and step
            // 7 shows frame 7.
            const int centre = layout.steps / 2;
            return step > centre ? step : centre - step;
        }

        return step;
    }

    void drawFrame (juce::Graphics& g, const juce::Image& strip, int frameCount, int frame, int width, int height)
    {
        if (strip.isNull() || frameCount < 1)
            return;

        const int stripHeight = strip.getHeight();
        const int frameHeight = stripHeight / frameCount;
        // Multiplying before dividing spreads the rounding: a 100-pixel strip of 3 frames puts
        // frame 2 at 66, with frames 33 high.
        const int frameTop = frame * stripHeight / frameCount;

        if (frameHeight < 1)
            return;

        g.drawImage (strip, 0, 0, width, height, 0, frameTop, strip.getWidth(), frameHeight, false);
    }
}
