// A preset is named after its file, and file names on Linux are bytes, not
// necessarily UTF-8. The saved state's text always is: a name that is not is
// refused with a message, and never reaches the bytes the plug-in writes.

#include "presets/ProcessorPresetManager.h"
#include "processor/StateBlockChecker.h"
#include "shared/Utf8Text.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

using namespace halvane::test;

namespace
{
    struct BadName
    {
        const char* label;
        const char* bytes; // the file name, without the extension
    };

    std::ostream& operator<< (std::ostream& os, const BadName& n) { return os << n.label; }

    const BadName badNames[] = {
        { "Surrogate", "War\xed\xa0\x80m" },
        { "BeyondUnicode", "Cold\xf4\x90\x80\x80" },
        { "Latin1", "caf\xe9" },
    };

    /** The bytes as they come from the file system, untouched by decoding. */
    juce::String rawText (const char* bytes) { return juce::String (juce::CharPointer_UTF8 (bytes)); }

    class PresetNameText : public testing::TestWithParam<BadName>
    {
    protected:
        void SetUp() override
        {
            clearDocumentsFolder();
            processor = makeProcessor();
            processor->getPresetManager().reportProblem = [this] (const juce::String& title, const juce::String&)
            { problems.add (title); };
        }

        juce::ValueTree& state() { return processor->getValueTreeState().state; }

        std::unique_ptr<CorvellAudioProcessor> processor;
        juce::StringArray problems;
    };

    TEST_P (PresetNameText, ASaveUnderTheNameIsRefusedWithAMessage)
    {
        const auto text = rawText (GetParam().bytes);
        ASSERT_FALSE (isWellFormedUtf8 (text.toRawUTF8(), text.getNumBytesAsUTF8())) << "the case must not be UTF-8";

        setParameter (*processor, "driveKnob", 0.5f);
        const auto before = presetFolder().findChildFiles (juce::File::findFiles, true, "*");
        const auto target = presetFolder().getChildFile (text + ".hvpr");

        EXPECT_FALSE (processor->getPresetManager().savePreset (nullptr, target));

        EXPECT_EQ (problems, juce::StringArray ("Preset not saved"));
        EXPECT_EQ (presetFolder().findChildFiles (juce::File::findFiles, true, "*"), before) << "no file is written";
        EXPECT_EQ (state().getProperty ("Current_Selected_Preset").toString(), "Default");

        const auto saved = stateOf (*processor);
        EXPECT_EQ (StateBlockChecker::check (saved.getData(), saved.getSize()), StateBlockChecker::Verdict::readable);
    }

    // However such a name got into the state, what the plug-in writes is text.
    TEST_P (PresetNameText, TheSavedStateNeverHoldsIt)
    {
        state().setProperty ("Current_Selected_Preset", rawText (GetParam().bytes), nullptr);

        const auto saved = stateOf (*processor);
        ASSERT_EQ (StateBlockChecker::check (saved.getData(), saved.getSize()), StateBlockChecker::Verdict::readable);

        auto second = makeProcessor();
        EXPECT_TRUE (second->restoreState (saved.getData(), (int) saved.getSize()));
        EXPECT_FALSE (second->getValueTreeState().state.getProperty ("Current_Selected_Preset").toString().isEmpty());
    }

    INSTANTIATE_TEST_SUITE_P (NotUtf8, PresetNameText, testing::ValuesIn (badNames),
                              [] (const testing::TestParamInfo<BadName>& info) { return std::string (info.param.label); });
}
