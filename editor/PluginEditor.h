#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class CorvellAudioProcessor;

/** The plug-in's window: a bitmap design scaled to the window width. */
class CorvellAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit CorvellAudioProcessorEditor (CorvellAudioProcessor&);
    ~CorvellAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    CorvellAudioProcessor& audioProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvellAudioProcessorEditor)
};
