#include "processor/ValueTreeStateLock.h"

// JUCE keeps the lock private and offers no accessor. An explicit template
// instantiation may name a private member (the access rules do not apply to
// it), and the friend it defines hands out the reference. Should a newer
// JUCE rename or retype the member, this stops compiling rather than
// guarding nothing.

namespace
{
    using Lock = juce::CriticalSection;
    using State = juce::AudioProcessorValueTreeState;

    template <Lock State::*member>
    struct LockOfState
    {
        friend Lock& lockOf (State& state) noexcept { return state.*member; }
    };

    template struct LockOfState<&State::valueTreeChanging>;

    Lock& lockOf (State& state) noexcept;
}

juce::CriticalSection& valueTreeStateLock (juce::AudioProcessorValueTreeState& state) noexcept { return lockOf (state); }
