#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Tells the user, in words, that a preset action failed. The manager holds
    one of these so tests can observe what the user would be told. */
using PresetProblemReport = std::function<void (const juce::String& title, const juce::String& message)>;

/** Shows the message in an alert window from the message loop: the call
    returns at once, so nothing waits for the user, neither the caller nor the
    host's window. */
void showPresetProblemAsync (const juce::String& title, const juce::String& message);
