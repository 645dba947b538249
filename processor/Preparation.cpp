#include "processor/PluginProcessor.h"

// Preparation and release of the signal chain.

void CorvellAudioProcessor::prepareToPlay (double, int)
{
}

void CorvellAudioProcessor::releaseResources()
{
    isPrepared = false;
}
