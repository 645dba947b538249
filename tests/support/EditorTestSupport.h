#pragma once

// Pixel helpers for the editor's GUI tests: render components, cut frames out
// of film strips, and compare images pixel by pixel.

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace halvane::test
{
    /** The component painted into a fresh transparent image of its own size. */
    inline juce::Image renderComponent (juce::Component& component)
    {
        return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    }

    /** Frame `frame` of a strip of `frameCount` frames, copied byte for byte (no drawing code involved). */
    inline juce::Image stripFrame (const juce::Image& strip, int frameCount, int frame)
    {
        const int width = strip.getWidth();
        const int height = strip.getHeight() / frameCount;
        const int top = frame * strip.getHeight() / frameCount;

        juce::Image frameImage (juce::Image::ARGB, width, height, true);
        juce::Image sourceImage (strip);
        const juce::Image::BitmapData source (sourceImage, 0, top, width, height, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData target (frameImage, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                // Premultiplied pixels are copied as they are: a round trip through
                // juce::Colour would round semi-transparent ones.
                if (strip.getFormat() == juce::Image::ARGB)
                    *reinterpret_cast<juce::PixelARGB*> (target.getPixelPointer (x, y)) =
                        *reinterpret_cast<const juce::PixelARGB*> (source.getPixelPointer (x, y));
                else
                    target.setPixelColour (x, y, source.getPixelColour (x, y));
            }
        }

        return frameImage;
    }

    /** A pixel as stored (premultiplied), whatever the image's format. */
    inline juce::PixelARGB storedPixel (const juce::Image::BitmapData& data, juce::Image::PixelFormat format, int x, int y)
    {
        if (format == juce::Image::ARGB)
            return *reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y));

        return data.getPixelColour (x, y).getPixelARGB();
    }

    /** The largest difference of any premultiplied channel within `area` of the two images
    (INT_MAX when their sizes differ). */
    inline int maxPixelDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        if (a.getBounds() != b.getBounds())
            return INT_MAX;

        juce::Image imageA (a), imageB (b);
        const juce::Image::BitmapData dataA (imageA, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData dataB (imageB, juce::Image::BitmapData::readOnly);
        int worst = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto pa = storedPixel (dataA, a.getFormat(), x, y);
                const auto pb = storedPixel (dataB, b.getFormat(), x, y);

                worst = std::max ({ worst, std::abs ((int) pa.getAlpha() - (int) pb.getAlpha()),
                                    std::abs ((int) pa.getRed() - (int) pb.getRed()),
                                    std::abs ((int) pa.getGreen() - (int) pb.getGreen()),
                                    std::abs ((int) pa.getBlue() - (int) pb.getBlue()) });
            }
        }

        return worst;
    }

    inline int maxPixelDifference (const juce::Image& a, const juce::Image& b)
    {
        return maxPixelDifference (a, b, a.getBounds());
    }

    /** Whether every pixel within `area` has alpha 0. */
    inline bool isTransparent (const juce::Image& image, juce::Rectangle<int> area)
    {
        juce::Image handle (image);
        const juce::Image::BitmapData data (handle, juce::Image::BitmapData::readOnly);

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (data.getPixelColour (x, y).getAlpha() != 0)
                    return false;

        return true;
    }

    inline bool isTransparent (const juce::Image& image) { return isTransparent (image, image.getBounds()); }

    /** `source` drawn stretched over a transparent image of the given size: what a
    correct control shows when it stretches a frame. */
    inline juce::Image stretched (const juce::Image& source, int width, int height)
    {
        juce::Image result (juce::Image::ARGB, width, height, true);
        juce::Graphics g (result);
        g.drawImage (source, 0, 0, width, height, 0, 0, source.getWidth(), source.getHeight(), false);
        return result;
    }
}
