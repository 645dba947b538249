#pragma once

#include <atomic>

// Figures of the signal chain that the processor, the editor and the host
// bypass must agree on.
namespace ChainConstants
{
    // At and above this host rate the models run at the host rate: Ultra adds
    // no latency and no dry delay there.
    inline constexpr double highRateThreshold = 88200.0;

    // Latency of the Ultra model stage below the high rates; the dry path and
    // the host's bypass are delayed by the same amount.
    inline constexpr int ultraLatencySamples = 39;

    // Blocks of the model-switch sequence (fade out, swap, fade in).
    inline constexpr int modelSwitchBlocks = 15;

    // A switch parameter's raw value read as on or off, as the framework's
    // boolean parameter reads it: on from one half, so a NaN counts as off.
    inline bool isOn (const std::atomic<float>* switchValue) { return switchValue->load() >= 0.5f; }
}
