#include "editor/PluginEditor.h"

#include "processor/PluginProcessor.h"

CorvellAudioProcessorEditor::CorvellAudioProcessorEditor (CorvellAudioProcessor& processor)
    : juce::AudioProcessorEditor (processor), audioProcessor (processor)
{
    setSize (1152, 480);
}

CorvellAudioProcessorEditor::~CorvellAudioProcessorEditor()
{
    audioProcessor.editorClosed();
}

void CorvellAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void CorvellAudioProcessorEditor::resized()
{
}
