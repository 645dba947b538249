#pragma once

#include <atomic>
#include <cmath>

/** A continuous parameter's raw value as the chain reads it, once per block.
    A host may automate any parameter to NaN (or the framework may hand on an
    infinity): such a value counts as the last finite one, or as the default
    before any, so no gain ramp, cutoff or mix ever takes a non-finite target.
    Only the thread running the chain reads it (the audio thread, or the
    preparing thread during the warm-up, never both at once). */
class KnobReading
{
public:
    void attach (const std::atomic<float>* rawValue, float defaultValue) noexcept
    {
        value = rawValue;
        lastFinite = defaultValue;
    }

    float read() noexcept
    {
        if (const auto now = value->load(); std::isfinite (now))
            lastFinite = now;

        return lastFinite;
    }

private:
    const std::atomic<float>* value = nullptr;
    float lastFinite = 0.0f;
};
