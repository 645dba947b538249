/*
 * Draws one frame of a stacked strip image, chosen by a float another thread writes. The timer
 * started by setImage repaints at 20 Hz, and each paint reads the float afresh.
 */
#include "editor/FilmStripComponent.h"

FilmStripComponent::FilmStripComponent (const std::atomic<float>* source, float opacityToUse)
    : valueSource (source),
      opacity (opacityToUse)
{
}

FilmStripComponent::~FilmStripComponent() = default;

void FilmStripComponent::setImage (juce::Image image, std::uint64_t frameCount)
{
    jassert (frameCount >= 1);
    stripImage = std::move (image);
    numFrames = frameCount;
    startTimerHz (20);
}

std::uint64_t FilmStripComponent::frameForValue (float value, std::uint64_t frameCount) noexcept
{
    const float positive = value > 0.0f ? value : 0.0f;
    const float product = positive * (float) frameCount;

    // Catches 1 and above. With 4 frames, a value of 0.5 gives product 2 and frame 2, while 1
    // gives 4 and so frame 3.
    if (product >= (float) frameCount)
        return frameCount - 1;

    return (std::uint64_t) product;
}

void FilmStripComponent::paint (juce::Graphics& g)
{
    if (stripImage.isNull() || numFrames < 1 || valueSource == nullptr)
        return;

    // A relaxed load is enough: only the latest value matters, and nothing else is read alongside
    // it.
    const auto frame = frameForValue (valueSource->load (std::memory_order_relaxed), numFrames);
    // Integer division: any rows left over at the strip's bottom are never shown.
    const int frameHeight = (int) ((std::uint64_t) stripImage.getHeight() / numFrames);

    if (frameHeight < 1)
        return;

    g.setOpacity (opacity);
    g.drawImage (stripImage, 0, 0, getWidth(), getHeight(), 0, (int) frame * frameHeight, stripImage.getWidth(), frameHeight,
                 false);
}

void FilmStripComponent::timerCallback() { repaint(); }
