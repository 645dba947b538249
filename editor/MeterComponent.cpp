/*
 * Wraps one film strip of the embedded LED image, cut into ledFrameCount frames, that follows the
 * given level and fills the whole meter.
 */
#include "editor/MeterComponent.h"

#include "BinaryData.h"

MeterComponent::MeterComponent (const std::atomic<float>* level)
    : levelStrip (level, 1.0f)
{
    levelStrip.setImage (juce::ImageCache::getFromMemory (BinaryData::meter_led_png, BinaryData::meter_led_pngSize),
                         ledFrameCount);
    addAndMakeVisible (levelStrip);
}

MeterComponent::~MeterComponent() = default;

void MeterComponent::resized() { levelStrip.setBounds (0, 0, getWidth(), getHeight()); }
