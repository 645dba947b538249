/*
 * Hands the alert to the message loop, so the caller returns before any window is built.
 */
#include "presets/PresetProblemReport.h"

#include <juce_gui_basics/juce_gui_basics.h>

void showPresetProblemAsync (const juce::String& title, const juce::String& message)
{
    juce::MessageManager::callAsync (
        [title, message] { juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message); });
}
