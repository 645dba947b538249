/*
 * These are the string IDs under which hosts and saved state know each parameter, plus the value
 * tree's type name and the preset properties kept with it.
 */
#pragma once

// Parameter IDs and state property names. The parameters themselves, in the
// order hosts see them, are CorvellAudioProcessor::parameterTable.
namespace ParameterIds
{
    // Each ID is both the parameter's key in saved state and the label hosts show as its unit, so
    // renaming one detaches it from values saved under the old name.
    inline constexpr const char* intrimKnob = "intrimKnob";
    inline constexpr const char* outtrimKnob = "outtrimKnob";
    inline constexpr const char* drymixKnob = "drymixKnob";
    inline constexpr const char* driveKnob = "driveKnob";
    inline constexpr const char* outPKnob = "outPKnob";
    inline constexpr const char* lpKnob = "lpKnob";
    inline constexpr const char* hpKnob = "hpKnob";
    inline constexpr const char* ultraButton = "ultraButton";
    inline constexpr const char* powerButton = "powerButton";
    inline constexpr const char* OVDButton = "OVDButton";
    inline constexpr const char* ZButton = "ZButton";
    inline constexpr const char* AGButton = "AGButton";
    inline constexpr const char* PhaseButton = "PhaseButton";
}

namespace StateProperties
{
    // The type given to the AudioProcessorValueTreeState's tree when the processor builds it.
    inline constexpr const char* stateType = "Halvane";
    inline constexpr const char* currentSelectedPreset = "Current_Selected_Preset";
    inline constexpr const char* presetHasBeenModified = "Preset_Has_Been_Modified";
}
