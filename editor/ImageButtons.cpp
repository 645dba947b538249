/*
 * Two button classes that paint one frame of a two-frame image over their bounds through one
 * shared helper. The push button picks the frame from its down state, the toggle from its toggle
 * state.
 */
#include "editor/ImageButtons.h"

namespace
{
    // The image's last row is never drawn when its height is odd.
    void drawTwoFrameImage (juce::Graphics& g, const juce::Image& image, int frame, int width, int height)
    {
        // An image under two pixels high has frames under a row high, and nothing is drawn.
        const int frameHeight = image.getHeight() / 2;

        if (frameHeight < 1)
            return;

        g.drawImage (image, 0, 0, width, height, 0, frame * frameHeight, image.getWidth(), frameHeight, false);
    }
}

//==============================================================================
ZanquetSimpleButton::ZanquetSimpleButton (const juce::String& buttonName)
    : juce::Button (buttonName)
{
}

ZanquetSimpleButton::~ZanquetSimpleButton() = default;

void ZanquetSimpleButton::paintButton (juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    // Only the top half of the button's height is drawn into.
    drawTwoFrameImage (g, buttonImage, shouldDrawButtonAsDown ? 1 : 0, getWidth(), getHeight() / 2);
}

//==============================================================================
Zanqtogglebutton::Zanqtogglebutton (const juce::String& buttonText)
    : juce::ToggleButton (buttonText)
{
}

Zanqtogglebutton::~Zanqtogglebutton() = default;

void Zanqtogglebutton::paintButton (juce::Graphics& g, bool, bool)
{
    // The highlight and down flags are ignored, so hovering or pressing shows the same frame.
    drawTwoFrameImage (g, buttonImage, getToggleState() ? 1 : 0, getWidth(), getHeight());
}
