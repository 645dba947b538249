#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>

/** Shows the frame of a vertical film strip that a watched float selects,
    repainting 20 times a second once it has an image.

    The float belongs to someone else (the audio thread publishes it) and
    must outlive this component. */
class FilmStripComponent
    : public juce::Component
    , public juce::Timer
{
public:
    FilmStripComponent (const std::atomic<float>* source, float opacity);
    ~FilmStripComponent() override;

    /** Sets the strip and its frame count (at least 1) and starts the 20 Hz repaint. */
    void setImage (juce::Image image, std::uint64_t frameCount);

    /** The frame a value selects: 0 for values of 0 or less (NaN included), the last frame from 1 on. */
    static std::uint64_t frameForValue (float value, std::uint64_t frameCount) noexcept;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

private:
    const std::atomic<float>* valueSource;
    juce::Image stripImage;
    std::uint64_t numFrames = 0;
    float opacity;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmStripComponent)
};
