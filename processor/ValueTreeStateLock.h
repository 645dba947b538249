#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The value-tree state's own lock: copyState, replaceState and the timer that
    copies parameter values into the tree all take it. Whoever else reads or
    writes the state tree while a host may save or restore on another thread
    takes it too, so there is one lock for the tree and no order between locks
    to keep. It is recursive, so taking it inside those calls is fine; it is
    never held across a dialog or a file operation. */
juce::CriticalSection& valueTreeStateLock (juce::AudioProcessorValueTreeState& state) noexcept;
