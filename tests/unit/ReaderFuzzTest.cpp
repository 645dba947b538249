// Bounded mutation fuzz of everything that reads bytes from outside: the
// host's saved state, preset files and the editor's settings file. Seeded with
// real saved states, presets and settings; fixed seed and iteration counts.
// Every state the plug-in takes must also come back whole from its own save.

#include "editor/PluginEditor.h"
#include "editor/SettingsFileCheck.h"
#include "presets/ProcessorPresetManager.h"
#include "processor/StateBlockChecker.h"
#include "support/ProcessorTestAccess.h"
#include "support/ProcessorTestSupport.h"
#include "support/StateRoundTrip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace halvane::test;

namespace
{
    using Bytes = std::vector<unsigned char>;

    Bytes toBytes (const juce::MemoryBlock& block)
    {
        const auto* data = static_cast<const unsigned char*> (block.getData());
        return Bytes (data, data + block.getSize());
    }

    /** Byte-level mutations in the manner of common fuzzers, with values that
        matter to these formats: count prefixes, UTF-8 lead bytes, markup. */
    class Mutator
    {
    public:
        explicit Mutator (unsigned seed)
            : random (seed)
        {
        }

        Bytes mutate (const std::vector<Bytes>& seeds)
        {
            auto bytes = seeds[pick (seeds.size())];
            const auto steps = 1 + pick (4);

            for (size_t step = 0; step < steps; ++step)
                mutateOnce (bytes, seeds);

            return bytes;
        }

    private:
        size_t pick (size_t count) { return count == 0 ? 0 : (size_t) (random() % count); }

        void mutateOnce (Bytes& bytes, const std::vector<Bytes>& seeds)
        {
            static const unsigned char interestingBytes[] = { 0x00, 0x01, 0x04, 0x05, 0x07, 0x08, 0x7f, 0x80,
                                                              0x84, 0xc0, 0xc3, 0xe2, 0xed, 0xf0, 0xf4, 0xff,
                                                              '<',  '>',  '&',  '"',  ';',  '/',  '!',  '?' };
            static const uint32_t interestingInts[] = { 0x7fffffff, 0x80000000, 0xffffffff, 1000000000, 0x10000, 255, 0 };
            static const double interestingDoubles[] = { std::numeric_limits<double>::quiet_NaN(),
                                                         std::numeric_limits<double>::infinity(),
                                                         -std::numeric_limits<double>::infinity(),
                                                         1.0e300,
                                                         -0.0,
                                                         5.0e-324 };

            const auto position = pick (bytes.size() + 1);

            switch (pick (10))
            {
                case 0:
                    if (! bytes.empty())
                        bytes[pick (bytes.size())] ^= (unsigned char) (1u << pick (8));
                    break;
                case 1:
                    if (! bytes.empty())
                        bytes[pick (bytes.size())] = (unsigned char) random();
                    break;
                case 2:
                    if (! bytes.empty())
                        bytes[pick (bytes.size())] = interestingBytes[pick (std::size (interestingBytes))];
                    break;
                case 3:
                    for (auto n = 1 + pick (8); n > 0; --n)
                        bytes.insert (bytes.begin() + (std::ptrdiff_t) position, (unsigned char) random());
                    break;
                case 4:
                {
                    const auto length = std::min (1 + pick (16), bytes.size() - std::min (position, bytes.size()));
                    bytes.erase (bytes.begin() + (std::ptrdiff_t) position, bytes.begin() + (std::ptrdiff_t) (position + length));
                    break;
                }
                case 5:
                {
                    if (bytes.empty())
                        break;
                    const auto from = pick (bytes.size());
                    const auto length = std::min (1 + pick (64), bytes.size() - from);
                    const Bytes slice (bytes.begin() + (std::ptrdiff_t) from, bytes.begin() + (std::ptrdiff_t) (from + length));
                    bytes.insert (bytes.begin() + (std::ptrdiff_t) position, slice.begin(), slice.end());
                    break;
                }
                case 6:
                    bytes.resize (position);
                    break;
                case 7:
                {
                    const auto value = interestingInts[pick (std::size (interestingInts))];
                    overwrite (bytes, position, &value, sizeof (value));
                    break;
                }
                case 8:
                {
                    const auto value = interestingDoubles[pick (std::size (interestingDoubles))];
                    overwrite (bytes, position, &value, sizeof (value));
                    break;
                }
                default:
                {
                    // Splice: the head of this input with the tail of another seed.
                    const auto& other = seeds[pick (seeds.size())];
                    const auto from = pick (other.size() + 1);
                    bytes.resize (std::min (position, bytes.size()));
                    bytes.insert (bytes.end(), other.begin() + (std::ptrdiff_t) from, other.end());
                    break;
                }
            }
        }

        static void overwrite (Bytes& bytes, size_t position, const void* value, size_t size)
        {
            if (bytes.size() < size)
                return;

            std::memcpy (bytes.data() + std::min (position, bytes.size() - size), value, size);
        }

        std::mt19937 random;
    };

    //==========================================================================
    /** What a child naming a parameter does to it. */
    enum class Outcome
    {
        takesDefault,
        takesValue,
        keepsValue
    };

    /** The state's rule for a parameter child's "value", case by case; the
        first case that applies decides. Only numbers set a parameter: text is
        never parsed, and a value that is not a finite number is absent. */
    struct ValueCase
    {
        const char* what;
        bool (*applies) (const juce::var& value, bool present);
        Outcome outcome;
    };

    const ValueCase valueRule[] = {
        { "no value", [] (const juce::var&, bool present) { return ! present; }, Outcome::takesDefault },
        { "text or another non-number",
          [] (const juce::var& v, bool) { return ! (v.isDouble() || v.isInt() || v.isInt64() || v.isBool()); },
          Outcome::keepsValue },
        { "NaN or infinity", [] (const juce::var& v, bool) { return holdsNonFiniteNumber (v) || ! std::isfinite ((double) v); },
          Outcome::keepsValue },
        { "beyond single precision",
          [] (const juce::var& v, bool) { return std::abs ((double) v) > std::numeric_limits<float>::max(); },
          Outcome::keepsValue },
        { "a finite number", [] (const juce::var&, bool) { return true; }, Outcome::takesValue },
    };

    Outcome outcomeFor (const juce::ValueTree& child)
    {
        const bool present = child.hasProperty ("value");
        const auto& value = child.getProperty ("value");

        for (const auto& c : valueRule)
            if (c.applies (value, present))
                return c.outcome;

        return Outcome::keepsValue;
    }

    /** Restores blocks into one prepared processor, each over the same known
        state, and checks the outcome against what the block says. */
    class StateOracle
    {
    public:
        StateOracle()
        {
            clearDocumentsFolder();
            processor = makeProcessor();
            setParameter (*processor, "driveKnob", 0.55f);
            setParameter (*processor, "lpKnob", 12345.0f);
            setParameter (*processor, "ultraButton", 1.0f);
            setParameter (*processor, "drymixKnob", 42.0f);
            processor->getValueTreeState().state.setProperty ("Current_Selected_Preset", "Warm", nullptr);
            knownState = stateOf (*processor);

            for (auto* p : processor->getParameters())
            {
                auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
                knownValues[ranged->paramID] = parameterValue (*processor, ranged->paramID.toRawUTF8());
            }

            // No oversampling at this rate: cheap blocks, the same chain.
            prepare (*processor, 96000.0, 32);

            // Where saved states are taken back: reset to a new instance's state
            // before each, which is cheaper than a new instance and the same to it.
            secondProcessor = makeProcessor();
            newInstanceState = stateOf (*secondProcessor);
        }

        /** The processor's saved state is taken by a new instance, which then
            holds the same values and preset properties. */
        void checkRoundTrip (const juce::String& label)
        {
            restore (*secondProcessor, newInstanceState);
            ASSERT_EQ (stateOf (*secondProcessor), newInstanceState);
            ASSERT_TRUE (savedStateIsTakenBack (*processor, *secondProcessor)) << label;
        }

        void resetToKnownState()
        {
            restore (*processor, knownState);
            ASSERT_EQ (stateOf (*processor), knownState);
        }

        /** The block was offered to the processor: check it took all of it or none. */
        void checkOutcome (const Bytes& block, const juce::String& label)
        {
            const auto verdict = StateBlockChecker::check (block.data(), block.size());

            if (verdict != StateBlockChecker::Verdict::readable)
            {
                ++rejected;
                ASSERT_EQ (stateOf (*processor), knownState)
                    << label << ": rejected (" << StateBlockChecker::describe (verdict) << ") but the state changed";
            }
            else
            {
                ++accepted;
                const auto tree = juce::ValueTree::readFromData (block.data(), block.size());
                ASSERT_TRUE (tree.isValid()) << label;
                EXPECT_EQ (processor->getValueTreeState().state.getType().toString(), "Halvane") << label;

                for (auto* p : processor->getParameters())
                {
                    auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
                    const auto expected = expectedValue (tree, *ranged);
                    const auto actual = parameterValue (*processor, ranged->paramID.toRawUTF8());
                    ASSERT_NEAR (actual, expected, 1.0e-4f + 1.0e-6f * std::abs (expected)) << label << ": " << ranged->paramID;
                }
            }

            for (auto* p : processor->getParameters())
            {
                auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
                const auto plain = parameterValue (*processor, ranged->paramID.toRawUTF8());
                ASSERT_TRUE (std::isfinite (plain)) << label << ": " << ranged->paramID;
                ASSERT_GE (plain, ranged->getNormalisableRange().start) << label;
                ASSERT_LE (plain, ranged->getNormalisableRange().end) << label;
            }
        }

        void checkOutputIsFinite (const juce::String& label)
        {
            juce::AudioBuffer<float> buffer (2, 32);

            for (int i = 0; i < 32; ++i)
                for (int channel = 0; channel < 2; ++channel)
                    buffer.setSample (channel, i, 0.5f * std::sin (0.3f * (float) i));

            processInPlace (*processor, buffer);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < 32; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (channel, i))) << label;
        }

        std::unique_ptr<CorvellAudioProcessor> processor, secondProcessor;
        juce::MemoryBlock knownState, newInstanceState;
        int accepted = 0, rejected = 0;

    private:
        /** The last child naming the parameter decides: its value when that is a
            finite number, the default when it has none, and otherwise (or with no
            such child) the parameter keeps its value. */
        float expectedValue (const juce::ValueTree& tree, const juce::RangedAudioParameter& parameter)
        {
            float expected = knownValues[parameter.paramID];

            for (const auto& child : tree)
            {
                // Only a string names a parameter (a NaN must not even become text).
                if (! child.getProperty ("id").isString() || child.getProperty ("id").toString() != parameter.paramID)
                    continue;

                switch (outcomeFor (child))
                {
                    case Outcome::takesDefault:
                        expected = parameter.convertFrom0to1 (parameter.getDefaultValue());
                        break;
                    case Outcome::takesValue:
                        expected = parameter.convertFrom0to1 (parameter.convertTo0to1 ((float) child.getProperty ("value")));
                        break;
                    case Outcome::keepsValue:
                        expected = knownValues[parameter.paramID];
                        break;
                }
            }

            return expected;
        }

        std::map<juce::String, float> knownValues;
    };

    std::vector<Bytes> realStates (StateOracle& oracle)
    {
        std::vector<Bytes> seeds;
        auto fresh = makeProcessor();
        seeds.push_back (toBytes (stateOf (*fresh)));
        seeds.push_back (toBytes (oracle.knownState));

        // A preset saved by the preset manager, and the default preset it writes.
        const auto preset = presetFolder().getChildFile ("Seed.hvpr");
        setParameter (*fresh, "outPKnob", -4.5f);
        setParameter (*fresh, "OVDButton", 1.0f);
        fresh->getPresetManager().savePreset (nullptr, preset);
        seeds.push_back (toBytes (
            [&]
            {
                juce::MemoryBlock b;
                preset.loadFileAsData (b);
                return b;
            }()));
        seeds.push_back (toBytes (
            [&]
            {
                juce::MemoryBlock b;
                presetFolder().getChildFile ("Default.hvpr").loadFileAsData (b);
                return b;
            }()));

        for (const auto& seed : seeds)
            EXPECT_GT (seed.size(), 100u);

        return seeds;
    }

    TEST (ReaderFuzz, SetStateInformationTakesAllOrNothing)
    {
        StateOracle oracle;
        const auto seeds = realStates (oracle);
        Mutator mutator (20261214);

        for (int iteration = 0; iteration < 10000; ++iteration)
        {
            const auto block = mutator.mutate (seeds);
            const auto label = "iteration " + juce::String (iteration);

            oracle.resetToKnownState();
            oracle.processor->setStateInformation (block.data(), (int) block.size());
            ASSERT_NO_FATAL_FAILURE (oracle.checkOutcome (block, label));

            if (StateBlockChecker::check (block.data(), block.size()) == StateBlockChecker::Verdict::readable)
            {
                ASSERT_NO_FATAL_FAILURE (oracle.checkRoundTrip (label));
            }

            if (iteration % 20 == 0)
            {
                ASSERT_NO_FATAL_FAILURE (oracle.checkOutputIsFinite (label));
            }
        }

        // The mutations reach both sides of the check.
        EXPECT_GT (oracle.accepted, 500);
        EXPECT_GT (oracle.rejected, 500);
    }

    TEST (ReaderFuzz, PresetLoadingTakesAllOrNothing)
    {
        StateOracle oracle;
        const auto seeds = realStates (oracle);
        Mutator mutator (1214);
        const auto file = presetFolder().getChildFile ("Fuzzed.hvpr");
        const auto resaved = presetFolder().getChildFile ("Resaved.hvpr");
        juce::StringArray problems;

        // An empty block leaves no file, and a missing file asks the user: cancel.
        for (auto* processor : { oracle.processor.get(), oracle.secondProcessor.get() })
        {
            processor->getPresetManager().fileDialog = [] (const PresetFileDialogRequest&) { return juce::File(); };
            processor->getPresetManager().reportProblem = [&problems] (const juce::String& title, const juce::String& message)
            { problems.add (title + ": " + message); };
        }

        for (int iteration = 0; iteration < 1500; ++iteration)
        {
            const auto block = mutator.mutate (seeds);
            const auto label = "iteration " + juce::String (iteration);

            ASSERT_TRUE (file.replaceWithData (block.data(), block.size()));
            oracle.resetToKnownState();
            oracle.processor->getPresetManager().loadPreset (file, nullptr);
            ASSERT_NO_FATAL_FAILURE (oracle.checkOutcome (block, label));

            // A preset that loads, saved again by the plug-in, loads with the same values.
            if (StateBlockChecker::check (block.data(), block.size()) == StateBlockChecker::Verdict::readable)
            {
                problems.clear();
                ASSERT_TRUE (oracle.processor->getPresetManager().savePreset (nullptr, resaved)) << label;
                restore (*oracle.secondProcessor, oracle.newInstanceState);
                oracle.secondProcessor->getPresetManager().loadPreset (resaved, nullptr);
                ASSERT_TRUE (problems.isEmpty()) << label << ": " << problems.joinIntoString ("\n");
                ASSERT_TRUE (holdsTheSameState (*oracle.processor, *oracle.secondProcessor)) << label;
            }

            if (iteration % 20 == 0)
            {
                ASSERT_NO_FATAL_FAILURE (oracle.checkOutputIsFinite (label));
            }
        }

        EXPECT_GT (oracle.accepted, 100);
        EXPECT_GT (oracle.rejected, 100);
    }

    /** The seed with the text between val=" and the next quote mutated alone. */
    Bytes withValueMutated (const Bytes& seed, Mutator& mutator)
    {
        static const std::string marker ("val=\"");
        const std::string text (seed.begin(), seed.end());
        const auto start = text.find (marker);

        if (start == std::string::npos)
            return seed;

        const auto first = start + marker.size();
        const auto end = text.find ('"', first);
        const auto value =
            mutator.mutate ({ Bytes (seed.begin() + (std::ptrdiff_t) first, seed.begin() + (std::ptrdiff_t) end) });

        Bytes result (seed.begin(), seed.begin() + (std::ptrdiff_t) first);
        result.insert (result.end(), value.begin(), value.end());
        result.insert (result.end(), seed.begin() + (std::ptrdiff_t) end, seed.end());
        return result;
    }

    TEST (ReaderFuzz, SettingsFilesPassedByTheCheckAreReadSafely)
    {
        const auto folder = temporaryHome().getChildFile ("fuzzed-settings");
        folder.deleteRecursively();
        CorvellAudioProcessorEditor::overrideSettingsFolder (folder);
        const auto options = CorvellAudioProcessorEditor::settingsOptions();
        const auto file = options.getDefaultFile();

        // Seeds as the framework writes them for the editor.
        std::vector<Bytes> seeds;

        for (auto ratio : { 0.30000001192092896, 0.5, 1.0 })
        {
            {
                juce::PropertiesFile settings (options);
                settings.setValue ("sizeRatio", ratio);
                ASSERT_TRUE (settings.save());
            }

            juce::MemoryBlock written;
            ASSERT_TRUE (file.loadFileAsData (written));
            seeds.push_back (toBytes (written));
        }

        Mutator mutator (42);
        int passed = 0;

        for (int iteration = 0; iteration < 6000; ++iteration)
        {
            // Every other file has only its value changed, so many reach the framework.
            const auto bytes = iteration % 2 == 0 ? mutator.mutate (seeds)
                                                  : withValueMutated (seeds[(size_t) iteration % seeds.size()], mutator);
            ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));

            if (! SettingsFileCheck::isSafeToRead (file))
            {
                ASSERT_TRUE (SettingsFileCheck::removeIfUnsafe (file));
                ASSERT_FALSE (file.exists());
                continue;
            }

            // What the editor does with a file that passed: it takes the values
            // the check parsed, which are those the framework reads from the file
            // (none when the mutation left no bytes, and so no file).
            ++passed;
            const auto reading = SettingsFileCheck::read (file);
            ASSERT_TRUE (reading.outcome == SettingsFileCheck::Reading::Outcome::read || ! file.exists())
                << "iteration " << iteration;
            juce::PropertiesFile settings (options);
            ASSERT_TRUE (reading.values == settings.getAllProperties())
                << "iteration " << iteration << ": " << reading.values.getDescription() << " but the framework read "
                << settings.getAllProperties().getDescription() << " from " << file.loadFileAsString();
            const auto ratio = CorvellAudioProcessorEditor::openingRatioFor (reading.values["sizeRatio"]);
            ASSERT_TRUE (ratio >= 1.0 / 6.0 && ratio <= 1.0) << "iteration " << iteration;
        }

        EXPECT_GT (passed, 1000);
        CorvellAudioProcessorEditor::overrideSettingsFolder (temporaryHome().getChildFile ("settings"));
    }
}
