#pragma once

#include "processor/KnobReading.h"
#include "processor/ParameterIds.h"

#include <atomic>

class CorvellAudioProcessor;

/** One host parameter, everything the plug-in states about it in one row:
    the layout is built from it, the processor's raw-value member filled
    through it, and the editor places and attaches the parameter's control by it. */
struct ParameterSpec
{
    enum class Kind
    {
        knob,  // juce::AudioParameterFloat on a linear, stepped range
        toggle // juce::AudioParameterBool
    };

    /** A rectangle in the editor's 3840 x 1600 design units. */
    struct Placement
    {
        int x, y, width, height;
    };

    const char* id;
    const char* name;
    Kind kind;
    float minimum, maximum, step, skew; // a knob's range; a toggle has none
    float defaultValue;                 // a toggle's is 0 or 1
    // The processor's member the chain reads the raw value through: a knob's
    // reading, or a switch's pointer (the other one is null).
    KnobReading CorvellAudioProcessor::*knobValue;
    std::atomic<float>* CorvellAudioProcessor::*toggleValue;
    Placement placement;
};
