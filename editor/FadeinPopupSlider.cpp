/*
 * A slider owning a NumberPopup bubble. Entering the slider places the bubble on the top-level
 * component beside it and fades it in; leaving fades it out and detaches it. The bubble listens to
 * its owner and repaints on each value change.
 */
#include "editor/FadeinPopupSlider.h"

namespace
{
    constexpr int distanceFromSlider = 15;
    constexpr int arrowLength = 10;
}

FadeinPopupSlider::FadeinPopupSlider (juce::Slider::SliderStyle style, juce::Slider::TextEntryBoxPosition textBoxPosition)
    : juce::Slider (style, textBoxPosition),
      popup (*this)
{
    popup.setColour (juce::BubbleComponent::backgroundColourId, juce::Colour (0xff464646));
    popup.setColour (juce::BubbleComponent::outlineColourId, juce::Colour (0xffffffff));
    popup.setAllowedPlacement (juce::BubbleComponent::left);
    // Listening lets a drag update the bubble's text while it shows.
    addListener (&popup);
}

FadeinPopupSlider::~FadeinPopupSlider() = default;

void FadeinPopupSlider::mouseEnter (const juce::MouseEvent&)
{
    auto* topLevel = getTopLevelComponent();
    // addChildComponent leaves the bubble hidden; fadeIn is what makes it visible.
    topLevel->addChildComponent (popup);
    popup.setPosition (this, distanceFromSlider, arrowLength);
    popup.animator.fadeIn (&popup, fadeMilliseconds);
}

void FadeinPopupSlider::mouseExit (const juce::MouseEvent&)
{
    popup.animator.fadeOut (&popup, fadeMilliseconds);

    // Taken from wherever it was put, in case the slider has moved to another window since.
    if (auto* parent = popup.getParentComponent())
        parent->removeChildComponent (&popup);
}

//==============================================================================
FadeinPopupSlider::NumberPopup::NumberPopup (FadeinPopupSlider& ownerSlider)
    : owner (ownerSlider)
{
}

// popup is a member, so it is destroyed before the juce::Slider base, which is still alive for
// this call.
FadeinPopupSlider::NumberPopup::~NumberPopup() { owner.removeListener (this); }

void FadeinPopupSlider::NumberPopup::getContentSize (int& width, int& height)
{
    width = contentWidth;
    height = contentHeight;
}

void FadeinPopupSlider::NumberPopup::paintContent (juce::Graphics& g, int width, int height)
{
    // Uses the slider's own text conversion, so the bubble shows what its text box would.
    const auto text = owner.getTextFromValue (owner.getValue());
    g.setColour (juce::Colour (0xfff5f5f5));
    g.drawFittedText (text, 0, 0, width, height, juce::Justification::centred, 1);
}

void FadeinPopupSlider::NumberPopup::sliderValueChanged (juce::Slider*) { repaint(); }
