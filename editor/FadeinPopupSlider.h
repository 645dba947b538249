#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A slider that, while the mouse is over it, shows its value text in a
    bubble left of itself, fading in and out over 200 ms.

    The bubble lives on the slider's top-level component, so it keeps its size
    when the editor is scaled while its position follows the scaled slider. */
class FadeinPopupSlider : public juce::Slider
{
public:
    static constexpr int fadeMilliseconds = 200;

    FadeinPopupSlider (juce::Slider::SliderStyle style, juce::Slider::TextEntryBoxPosition textBoxPosition);
    ~FadeinPopupSlider() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    /** The value bubble. */
    class NumberPopup
        : public juce::BubbleComponent
        , public juce::Slider::Listener
    {
    public:
        static constexpr int contentWidth = 69;
        static constexpr int contentHeight = 25;

        explicit NumberPopup (FadeinPopupSlider& owner);
        ~NumberPopup() override;

        void getContentSize (int& width, int& height) override;
        void paintContent (juce::Graphics& g, int width, int height) override;
        void sliderValueChanged (juce::Slider*) override;

    private:
        friend class FadeinPopupSlider;

        juce::ComponentAnimator animator;
        FadeinPopupSlider& owner;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NumberPopup)
    };

private:
    NumberPopup popup;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FadeinPopupSlider)
};
