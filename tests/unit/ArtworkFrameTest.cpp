// What each frame of the film strips shows: the lit rows of the LED meter,
// how far the rings of the small knobs are lit, the mirrored second run of
// the bidirectional ring, and where the big knobs' pointers point.

#include <BinaryData.h>

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <optional>
#include <utility>

namespace
{
    // Ring and pointer sweeps run from -135 to +135 degrees, measured clockwise from the top: 270
    // degrees in all.
    constexpr double sweepDegrees = 135.0;

    juce::Image decode (const char* data, int size) { return juce::ImageCache::getFromMemory (data, size); }

    // A strip stacks its frames vertically in one image, so row y of frame f is image row f *
    // frameHeight + y; with 140-row frames, row 5 of frame 2 is image row 285.
    juce::Colour pixel (const juce::Image::BitmapData& bits, int frameHeight, int frame, int x, int y)
    {
        return bits.getPixelColour (x, frame * frameHeight + y);
    }

    //==========================================================================
    // Small ring knobs: 64 x 64 frames, ring centred in the frame. A ring
    // sample is lit when it is near white; the unlit track is mid grey.
    constexpr int ringFrame = 64;
    // Radius of the ring samples from the frame's centre at (32, 32).
    constexpr double ringRadius = 26.6;

    bool ringLitAt (const juce::Image::BitmapData& bits, int frame, double angleDegrees)
    {
        const double a = juce::degreesToRadians (angleDegrees);
        // Clockwise from the top: sin gives x, and y takes minus cos because image rows grow
        // downward; at 90 degrees this samples x = floor(58.6) = 58, y = 32.
        const int x = (int) std::floor (32.0 + ringRadius * std::sin (a));
        const int y = (int) std::floor (32.0 - ringRadius * std::cos (a));
        const auto c = pixel (bits, ringFrame, frame, x, y);
        // Lit means opaque (alpha above 200) and near white, with every channel above 215.
        return c.getAlpha() > 200 && std::min ({ c.getRed(), c.getGreen(), c.getBlue() }) > 215;
    }

    bool ringUnlitAt (const juce::Image::BitmapData& bits, int frame, double angleDegrees)
    {
        const double a = juce::degreesToRadians (angleDegrees);
        const int x = (int) std::floor (32.0 + ringRadius * std::sin (a));
        const int y = (int) std::floor (32.0 - ringRadius * std::cos (a));
        const auto c = pixel (bits, ringFrame, frame, x, y);
        // Unlit means opaque and every channel below 170; a sample in neither band fails both this
        // check and ringLitAt.
        return c.getAlpha() > 200 && std::max ({ c.getRed(), c.getGreen(), c.getBlue() }) < 170;
    }

    /** Checks every ring sample of a frame against the lit span [from, to]
        (degrees clockwise from the top), leaving out samples within a few
        degrees of the span's ends where the edge is anti-aliased. */
    void expectRingLitBetween (const juce::Image::BitmapData& bits, int frame, double from, double to)
    {
        // Samples every 2.5 degrees from -130 to 130, inside the 135-degree sweep.
        for (double a = -130.0; a <= 130.0; a += 2.5)
        {
            // Samples within 3 degrees of either end of the span are skipped, since anti-aliasing
            // makes them neither lit nor unlit.
            const bool nearEnd = std::abs (a - from) < 3.0 || std::abs (a - to) < 3.0;
            if (nearEnd)
                continue;
            // Strictly inside the span must be lit; everything outside must be unlit.
            if (a > from && a < to)
                EXPECT_TRUE (ringLitAt (bits, frame, a)) << "frame " << frame << " at " << a << " degrees should be lit";
            else
                EXPECT_TRUE (ringUnlitAt (bits, frame, a)) << "frame " << frame << " at " << a << " degrees should be unlit";
        }
    }

    // Maps step 0 to -135 degrees and the last step to +135; for example step 30 of 59 gives -135
    // + 270 * 30 / 59, about 2.3 degrees.
    double ringStep (int step, int steps) { return -sweepDegrees + 2.0 * sweepDegrees * step / steps; }

    //==========================================================================
    // Big knobs: the pointer is the amber inlay; its tip is the amber pixel
    // farthest from the frame's centre.
    bool isPointerAmber (juce::Colour c)
    {
        // Amber: opaque, strong red, medium green between 120 and 200, little blue.
        return c.getAlpha() > 200 && c.getRed() > 200 && c.getGreen() > 120 && c.getGreen() < 200 && c.getBlue() < 120;
    }

    std::optional<double> pointerAngle (const juce::Image::BitmapData& bits, int width, int frameHeight, int frame)
    {
        const double cx = width / 2.0, cy = frameHeight / 2.0;
        double bestDistance = -1.0, bestAngle = 0.0;
        for (int y = 0; y < frameHeight; ++y)
            for (int x = 0; x < width; ++x)
                if (isPointerAmber (pixel (bits, frameHeight, frame, x, y)))
                {
                    // Measured from the pixel's centre; atan2 (dx, -dy) is zero straight up and
                    // grows clockwise, so a pixel right of the centre reads 90 degrees.
                    const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                    const double d = std::hypot (dx, dy);
                    // Only a strictly larger distance replaces the best, so of equally distant
                    // pixels the first in row-major order wins.
                    if (d > bestDistance)
                    {
                        bestDistance = d;
                        bestAngle = juce::radiansToDegrees (std::atan2 (dx, -dy));
                    }
                }
        // No amber pixel leaves bestDistance at -1; a farthest amber pixel closer than 15% of the
        // width to the centre is likewise taken as no pointer.
        if (bestDistance < width * 0.15)
            return std::nullopt;
        return bestAngle;
    }
}

//==============================================================================
TEST (MeterStrip, LightsExactlyTheRowsOfEachFrame)
{
    const auto image = decode (BinaryData::meter_led_png, BinaryData::meter_led_pngSize);
    // 141 frames of 140 rows each.
    ASSERT_EQ (image.getHeight(), 141 * 140);
    const juce::Image::BitmapData bits (image, juce::Image::BitmapData::readOnly);

    // frame, first lit row (-1: dark); the last lit row is always 138.
    const std::pair<int, int> cases[] = {
        { 0, -1 }, { 1, -1 }, { 2, 138 }, { 3, 137 }, { 10, 130 }, { 70, 70 }, { 137, 3 }, { 138, 2 }, { 139, 0 }, { 140, 0 },
    };

    for (const auto& [frame, firstLit] : cases)
        for (int row = 0; row < 140; ++row)
        {
            // Lit rows run from firstLit down to row 138; row 139 never lights. Frame 10, for
            // example, lights rows 130 to 138: nine rows, one fewer than the frame number.
            const bool shouldBeLit = firstLit >= 0 && row >= firstLit && row <= 138;
            // Only the four leftmost columns are checked.
            for (int x = 0; x < 4; ++x)
            {
                const auto c = pixel (bits, 140, frame, x, row);
                if (shouldBeLit)
                {
                    EXPECT_GT (c.getAlpha(), 0) << "frame " << frame << " row " << row;
                    // A red bar: red more than twice the larger of green and blue.
                    EXPECT_GT (c.getRed(), 2 * std::max (c.getGreen(), c.getBlue()))
                        << "a red bar; frame " << frame << " row " << row;
                }
                else
                {
                    // Rows outside the lit range must be fully transparent, not just dim.
                    EXPECT_EQ (c.getAlpha(), 0) << "frame " << frame << " row " << row;
                }
            }
        }
}

TEST (MeterStrip, LitRowCountFollowsTheFrameAndTheBottomRowStaysDark)
{
    const auto image = decode (BinaryData::meter_led_png, BinaryData::meter_led_pngSize);
    const juce::Image::BitmapData bits (image, juce::Image::BitmapData::readOnly);

    int previousLitRows = 0;
    for (int frame = 0; frame < 141; ++frame)
    {
        int litRows = 0;
        for (int row = 0; row < 140; ++row)
            litRows += pixel (bits, 140, frame, 1, row).getAlpha() > 0 ? 1 : 0;

        EXPECT_EQ (pixel (bits, 140, frame, 0, 139).getAlpha(), 0) << "frame " << frame;
        // Frames 0 and 1 are dark, frame f from 2 to 138 lights f - 1 rows, and frames 139 and 140
        // light all 139 rows 0 to 138, matching the table in the previous test.
        const int expected = frame < 2 ? 0 : (frame >= 139 ? 139 : frame - 1);
        EXPECT_EQ (litRows, expected) << "frame " << frame;
        // The lit count never falls from one frame to the next.
        EXPECT_GE (litRows, previousLitRows);
        previousLitRows = litRows;
    }
}

TEST (MeterStrip, SegmentsHaveSoftPartlyTransparentEdges)
{
    const auto image = decode (BinaryData::meter_led_png, BinaryData::meter_led_pngSize);
    const juce::Image::BitmapData bits (image, juce::Image::BitmapData::readOnly);

    int partlyTransparentRows = 0;
    for (int row = 0; row <= 138; ++row)
    {
        // Frame 140 is fully lit, so every row from 0 to 138 must have some alpha in column 1.
        const auto alpha = pixel (bits, 140, 140, 1, row).getAlpha();
        ASSERT_GT (alpha, 0);
        partlyTransparentRows += alpha < 255 ? 1 : 0;
    }
    // Of those 139 rows, between 11 and 69 must be partly transparent: soft edges exist but the
    // segments are not all soft.
    EXPECT_GT (partlyTransparentRows, 10);
    EXPECT_LT (partlyTransparentRows, 70);
}

//==============================================================================
TEST (RingStrips, KnobLightsClockwiseFromTheLowerLeft)
{
    const auto image = decode (BinaryData::knob_png, BinaryData::knob_pngSize);
    // 60 frames of 64 rows.
    ASSERT_EQ (image.getHeight(), 60 * ringFrame);
    const juce::Image::BitmapData bits (image, juce::Image::BitmapData::readOnly);

    // Frame f is lit from -135 degrees up to ringStep (f, 59): frame 0 spans nothing and frame 59
    // the whole sweep.
    for (int frame = 0; frame < 60; ++frame)
        expectRingLitBetween (bits, frame, -sweepDegrees, ringStep (frame, 59));

    // the ends: all dark, all lit
    for (double a = -130.0; a <= 130.0; a += 10.0)
    {
        EXPECT_TRUE (ringUnlitAt (bits, 0, a)) << a;
        EXPECT_TRUE (ringLitAt (bits, 59, a)) << a;
    }
}

TEST (RingStrips, ReverseKnobDarkensClockwiseFromTheLowerLeft)
{
    const auto image = decode (BinaryData::knob_reverse_png, BinaryData::knob_reverse_pngSize);
    ASSERT_EQ (image.getHeight(), 60 * ringFrame);
    const juce::Image::BitmapData bits (image, juce::Image::BitmapData::readOnly);

    // Here the lit span runs from ringStep (frame, 59) up to +135, so the ring darkens from the
    // lower left as frames advance.
    for (int frame = 0; frame < 60; ++frame)
        expectRingLitBetween (bits, frame, ringStep (frame, 59), sweepDegrees);

    for (double a = -130.0; a <= 130.0; a += 10.0)
    {
        EXPECT_TRUE (ringLitAt (bits, 0, a)) << a;
        EXPECT_TRUE (ringUnlitAt (bits, 59, a)) << a;
    }
}

TEST (RingStrips, BidirectionalFirstRunLightsFromTheTopCounterClockwise)
{
    const auto image = decode (BinaryData::knob_bidirectional_png, BinaryData::knob_bidirectional_pngSize);
    // Two runs of 65 frames: 0 to 64, then 65 to 129.
    ASSERT_EQ (image.getHeight(), 130 * ringFrame);
    const juce::Image::BitmapData bits (image, juce::Image::BitmapData::readOnly);

    // Frame j is lit from -135 * j / 64 up to the top, growing counterclockwise; frame 32 lights
    // -67.5 to 0 degrees.
    for (int j = 0; j <= 64; ++j)
        expectRingLitBetween (bits, j, -sweepDegrees * j / 64.0, 0.0);

    for (double a = -130.0; a <= 130.0; a += 10.0)
        EXPECT_TRUE (ringUnlitAt (bits, 0, a)) << a;
    // Frame 64 has the whole left half lit and the right side dark.
    EXPECT_TRUE (ringLitAt (bits, 64, -130.0));
    EXPECT_TRUE (ringUnlitAt (bits, 64, 10.0));
}

TEST (RingStrips, BidirectionalSecondRunMirrorsTheFirst)
{
    const auto image = decode (BinaryData::knob_bidirectional_png, BinaryData::knob_bidirectional_pngSize);
    const juce::Image::BitmapData bits (image, juce::Image::BitmapData::readOnly);

    for (int j = 0; j <= 64; ++j)
    {
        int mismatches = 0;
        for (int y = 0; y < ringFrame; ++y)
            for (int x = 0; x < ringFrame; ++x)
            {
                // Frame 65 + j must equal frame j flipped left to right, column x against column
                // 63 - x; for j = 0 frame 65 must also equal frame 0 unflipped.
                mismatches += pixel (bits, ringFrame, 65 + j, x, y) != pixel (bits, ringFrame, j, ringFrame - 1 - x, y) ? 1 : 0;
                if (j == 0)
                    mismatches += pixel (bits, ringFrame, 65, x, y) != pixel (bits, ringFrame, 0, x, y) ? 1 : 0;
            }
        EXPECT_EQ (mismatches, 0) << "frame " << 65 + j << " against frame " << j;
    }

    // and so the second run lights clockwise, down to the lower right
    expectRingLitBetween (bits, 129, 0.0, sweepDegrees);
}

//==============================================================================
TEST (BigKnobStrips, PointerTurnsClockwiseFromLowerLeftThroughTheTopToLowerRight)
{
    const struct
    {
        const char* name;
        const char* data;
        int size;
        int width;
        int frameHeight;
    } strips[] = {
        { "Knob1_png", BinaryData::Knob1_png, BinaryData::Knob1_pngSize, 567, 554 },
        { "Knob2_png", BinaryData::Knob2_png, BinaryData::Knob2_pngSize, 382, 375 },
    };

    for (const auto& strip : strips)
    {
        SCOPED_TRACE (strip.name);
        const auto image = decode (strip.data, strip.size);
        ASSERT_EQ (image.getHeight(), 60 * strip.frameHeight);
        const juce::Image::BitmapData bits (image, juce::Image::BitmapData::readOnly);

        // Starts below any angle atan2 can return, so frame 0 always passes the
        // strictly-increasing check.
        double previous = -180.0;
        for (int frame = 0; frame < 60; ++frame)
        {
            const auto angle = pointerAngle (bits, strip.width, strip.frameHeight, frame);
            ASSERT_TRUE (angle.has_value()) << "no pointer in frame " << frame;
            // Each frame's pointer must lie strictly clockwise of the previous one.
            EXPECT_GT (*angle, previous) << "frame " << frame << " turns back";
            previous = *angle;

            if (frame == 0)
            {
                EXPECT_NEAR (*angle, -135.0, 3.0); // lower left
            }
            else if (frame == 30)
            {
                EXPECT_NEAR (*angle, 0.0, 3.0); // straight up
            }
            else if (frame == 59)
            {
                EXPECT_NEAR (*angle, 135.0, 3.0); // lower right
            }
        }
    }
}
