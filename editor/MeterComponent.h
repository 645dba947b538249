#pragma once

#include "editor/FilmStripComponent.h"

/** One side's LED level bar: the 141-frame LED strip, watching a published level. */
class MeterComponent : public juce::Component
{
public:
    static constexpr std::uint64_t ledFrameCount = 141;

    /** The level must outlive the meter; the strip's repaint starts here. */
    explicit MeterComponent (const std::atomic<float>* level);
    ~MeterComponent() override;

    void resized() override;

private:
    FilmStripComponent levelStrip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterComponent)
};
