// A host may automate any parameter to NaN. The chain then runs exactly as
// with the parameter's last finite value (its default before any), and a
// switch reads NaN as off, as the framework's boolean parameter does.

#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

using namespace halvane::test;

namespace
{
    struct NaNCase
    {
        const char* id;
        std::optional<float> before; // the value set before the NaN; none: the default
        float sameAs;                // what the chain must run with while the parameter is NaN
    };

    std::ostream& operator<< (std::ostream& os, const NaNCase& c) { return os << c.id; }

    const NaNCase nanCases[] = {
        { "drymixKnob", 50.0f, 50.0f },      { "driveKnob", 0.6f, 0.6f },
        { "lpKnob", 9000.0f, 9000.0f },      { "hpKnob", 80.0f, 80.0f },
        { "intrimKnob", -3.0f, -3.0f },      { "outtrimKnob", 2.0f, 2.0f },
        { "outPKnob", -4.0f, -4.0f },        { "drymixKnob", std::nullopt, 100.0f },
        { "driveKnob", std::nullopt, 0.1f }, // the defaults, before any finite value
        { "ultraButton", 1.0f, 0.0f },       { "OVDButton", 1.0f, 0.0f },
        { "ZButton", 1.0f, 0.0f },           { "AGButton", 1.0f, 0.0f },
        { "PhaseButton", 1.0f, 0.0f },       { "powerButton", 1.0f, 0.0f },
    };

    class AutomationNaN : public testing::TestWithParam<NaNCase>
    {
    };

    void fillSignal (juce::AudioBuffer<float>& buffer, int block)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i,
                                  0.4f * std::sin (0.031f * (float) (block * buffer.getNumSamples() + i) + (float) channel));
    }

    TEST_P (AutomationNaN, RunsAsTheLastFiniteValueAndASwitchAsOff)
    {
        const auto& c = GetParam();
        clearDocumentsFolder();

        // The mix is half dry, so the dry path's gain is heard as well.
        auto automated = makeProcessor();
        auto reference = makeProcessor();

        for (auto* processor : { automated.get(), reference.get() })
        {
            if (std::string (c.id) != "drymixKnob")
                setParameter (*processor, "drymixKnob", 50.0f);

            if (c.before)
                setParameter (*processor, c.id, *c.before);

            prepare (*processor, 48000.0, 128);
        }

        juce::AudioBuffer<float> automatedBuffer (2, 128), referenceBuffer (2, 128);

        for (int block = 0; block < 40; ++block)
        {
            if (block == 4)
            {
                parameter (*automated, c.id).setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
                ASSERT_TRUE (std::isnan (parameterValue (*automated, c.id))) << "the host's NaN reaches the parameter";
                setParameter (*reference, c.id, c.sameAs);
            }

            // Finite again: both then follow the same value.
            if (block == 30)
            {
                setParameter (*automated, c.id, c.sameAs);
                setParameter (*reference, c.id, c.sameAs);
            }

            fillSignal (automatedBuffer, block);
            fillSignal (referenceBuffer, block);
            processInPlace (*automated, automatedBuffer);
            processInPlace (*reference, referenceBuffer);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < 128; ++i)
                    ASSERT_TRUE (std::isfinite (automatedBuffer.getSample (channel, i)))
                        << "block " << block << ", channel " << channel << ", sample " << i;

            ASSERT_TRUE (identical (automatedBuffer, referenceBuffer)) << "block " << block;
        }
    }

    INSTANTIATE_TEST_SUITE_P (EveryParameter, AutomationNaN, testing::ValuesIn (nanCases),
                              [] (const testing::TestParamInfo<NaNCase>& info)
                              { return std::string (info.param.id) + (info.param.before ? "" : "_BeforeAnyValue"); });
}
