/*
 * Checks that slots 1 to 4 of both the left and the right model banks of a constructed processor
 * hold the four embedded models. Each slot's output on a fixed test signal must equal the output
 * of a model loaded directly from the matching resource. Other slots must pass the signal through
 * unchanged. ProcessorTestAccess reaches the slots.
 */
#include "BinaryData.h"
#include "support/ProcessorTestAccess.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace halvane::test;

namespace
{
    // A fixed 256-sample mix of two sines with a peak below 0.8, so every run compares the same
    // input.
    std::vector<float> testSignal()
    {
        std::vector<float> signal (256);
        for (size_t i = 0; i < signal.size(); ++i)
            signal[i] = 0.6f * std::sin (0.05f * (float) i) + 0.2f * std::sin (0.31f * (float) i);
        return signal;
    }

    // Resetting first keeps earlier runs from affecting the output. The block is processed in
    // place, so the returned vector is the response.
    std::vector<float> responseOf (NeuralPreampModel& model)
    {
        auto signal = testSignal();
        model.resetState();
        model.processBlockMono (signal.data(), signal.data(), (int) signal.size());
        return signal;
    }

    std::vector<float> responseOfResource (const char* data, int size)
    {
        auto model = std::make_unique<NeuralPreampModel>();
        model->loadModel (juce::MemoryBlock (data, (size_t) size));
        return responseOf (*model);
    }
}

TEST (ProcessorModelSlots, SlotsOneToFourOfBothBanksHoldTheFourEmbeddedModels)
{
    clearDocumentsFolder();
    auto processor = makeProcessor();
    ProcessorTestAccess access (*processor);

    // Slot n holds: 1 plain, 2 impedance, 3 overdrive, 4 impedance and overdrive.
    const std::vector<float> expected[] = {
        responseOfResource (BinaryData::HV_Mic_json, BinaryData::HV_Mic_jsonSize),
        responseOfResource (BinaryData::HV_Mic_Z_json, BinaryData::HV_Mic_Z_jsonSize),
        responseOfResource (BinaryData::HV_Mic_Ovd_json, BinaryData::HV_Mic_Ovd_jsonSize),
        responseOfResource (BinaryData::HV_Mic_Z_Ovd_json, BinaryData::HV_Mic_Z_Ovd_jsonSize),
    };

    // Only distinct models can show a slot mix-up.
    for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b)
            ASSERT_NE (expected[a], expected[b]) << a << " " << b;

    // Slot n must match expected[n - 1], with a one-sample input on both banks.
    for (int slot = 1; slot <= 4; ++slot)
    {
        SCOPED_TRACE (slot);
        EXPECT_EQ (access.leftSlot (slot).inputSize, 1);
        EXPECT_EQ (access.rightSlot (slot).inputSize, 1);
        EXPECT_EQ (responseOf (access.leftSlot (slot)), expected[slot - 1]);
        EXPECT_EQ (responseOf (access.rightSlot (slot)), expected[slot - 1]);
    }

    // The others stay empty: nothing but the skip connection.
    const auto unchanged = testSignal();
    // A sample of the other slots. Each must return the signal exactly.
    for (int slot : { 0, 5, 11, 17 })
    {
        SCOPED_TRACE (slot);
        EXPECT_EQ (responseOf (access.leftSlot (slot)), unchanged);
        EXPECT_EQ (responseOf (access.rightSlot (slot)), unchanged);
    }
}
