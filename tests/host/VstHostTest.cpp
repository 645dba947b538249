/*
 * Loads the built VST3 bundle in two ways: through JUCE's VST3 format as a host scans and
 * instantiates it, and through the module's raw entry points to read the factory. The tests check
 * the listed description, the factory's class records and ids, the parameters with their defaults,
 * the accepted bus layouts, and a state round trip between two instances.
 */
#include "support/TestEnvironment.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <memory>

using halvane::test::pumpMessages;

namespace
{
    // The path comes from the HALVANE_VST3_MODULE macro, which must name the shared object inside
    // the bundle.
    juce::File moduleFile() { return juce::File (HALVANE_VST3_MODULE); }

    // Halvane.vst3/Contents/x86_64-linux/Halvane.so
    juce::File bundleFolder() { return moduleFile().getParentDirectory().getParentDirectory().getParentDirectory(); }

    // One row per parameter in host order; defaultNormalised is on the 0 to 1 scale that hosts
    // see.
    struct ExpectedParameter
    {
        const char* name;
        const char* label;
        float defaultNormalised;
    };

    // The 13 parameters in order, then the wrapper's own bypass.
    const ExpectedParameter expectedParameters[] = {
        { "Input Adj", "intrimKnob", 0.5f },     { "Output Adj", "outtrimKnob", 0.5f },
        { "Dry Mix", "drymixKnob", 1.0f },       { "Bias", "driveKnob", 0.0f },
        { "Output", "outPKnob", 0.5f },          { "Low Pass Filter", "lpKnob", 1.0f },
        { "High Pass Filter", "hpKnob", 0.0f },  { "Ultra Mode", "ultraButton", 0.0f },
        { "Power Switch", "powerButton", 1.0f }, { "Overdrive", "OVDButton", 0.0f },
        { "Impedance", "ZButton", 0.0f },        { "AutoGain", "AGButton", 1.0f },
        { "Phase Switch", "PhaseButton", 0.0f }, { "Bypass", "", 0.0f },
    };

    class VstHost : public ::testing::Test
    {
    protected:
        // An assertion failure here ends the test before its body runs, so a missing bundle shows
        // as one clear failure.
        void SetUp() override
        {
            ASSERT_TRUE (bundleFolder().isDirectory()) << bundleFolder().getFullPathName();
            // Leaves types empty when scanning fails; createInstance then returns null, and each
            // test's ASSERT_NE reports the failure.
            format.findAllTypesForFile (types, bundleFolder().getFullPathName());
        }

        std::unique_ptr<juce::AudioPluginInstance> createInstance()
        {
            if (types.isEmpty())
                return {};

            juce::String error;
            // Every instance is created at 48 kHz with 512-sample blocks, and error holds the
            // reason when creation fails.
            auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
            EXPECT_NE (instance, nullptr) << error;
            return instance;
        }

        // Builds a layout with exactly one input bus and one output bus and asks the instance
        // whether it accepts that layout.
        static bool layoutAccepted (juce::AudioPluginInstance& instance, const juce::AudioChannelSet& input,
                                    const juce::AudioChannelSet& output)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (input);
            layout.outputBuses.add (output);
            return instance.checkBusesLayoutSupported (layout);
        }

        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
    };

    /** The module's factory, reached through its entry points as a host does. */
    class ModuleFactory
    {
    public:
        // If the library does not open, the constructor returns early with factory null and
        // entered false, so tests fail on their ASSERT_NE and the destructor does nothing.
        ModuleFactory()
        {
            if (! library.open (moduleFile().getFullPathName()))
                return;

            using EntryFunction = bool (*) (void*);
            using FactoryFunction = Steinberg::IPluginFactory* (*) ();

            // ModuleEntry receives the native handle; its result decides whether ModuleExit is
            // called later.
            if (auto entry = (EntryFunction) library.getFunction ("ModuleEntry"))
                entered = entry (library.getNativeHandle());

            if (auto getFactory = (FactoryFunction) library.getFunction ("GetPluginFactory"))
                factory = getFactory();
        }

        // The factory is released while the module is still entered. The library member is
        // destroyed after this body, so the library stays loaded until after ModuleExit.
        ~ModuleFactory()
        {
            if (factory != nullptr)
                factory->release();

            using ExitFunction = bool (*)();
            if (entered)
                if (auto exit = (ExitFunction) library.getFunction ("ModuleExit"))
                    exit();
        }

        juce::DynamicLibrary library;
        bool entered = false;
        Steinberg::IPluginFactory* factory = nullptr;
    };

    // Reads the SDK's fixed char8 fields as UTF-8.
    juce::String toString (const Steinberg::char8* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

    // Compares all 16 bytes of the two ids.
    bool sameId (const Steinberg::TUID a, const Steinberg::TUID b) { return std::memcmp (a, b, sizeof (Steinberg::TUID)) == 0; }
}

TEST_F (VstHost, AHostListsOneEffectHalvaneByArdwyn)
{
    // An assertion rather than an expectation, because the next line dereferences types[0].
    ASSERT_EQ (types.size(), 1);
    const auto& type = *types[0];

    EXPECT_EQ (type.pluginFormatName, "VST3");
    EXPECT_EQ (type.name, "Halvane");
    EXPECT_EQ (type.manufacturerName, "Ardwyn");
    EXPECT_EQ (type.category, "Fx");
    EXPECT_EQ (type.version, "1.02");
    EXPECT_FALSE (type.isInstrument);
    EXPECT_EQ (type.numInputChannels, 2);
    EXPECT_EQ (type.numOutputChannels, 2);
}

// JUCE 7.0.5's wrapper publishes the audio module and the edit controller; a
// "Plugin Compatibility Class" only comes with later JUCE versions, so it is
// checked whenever it is there.
TEST_F (VstHost, TheFactoryDescribesItsClassesWithThePluginsIds)
{
    ModuleFactory module;
    ASSERT_NE (module.factory, nullptr);

    Steinberg::PFactoryInfo info {};
    ASSERT_EQ (module.factory->getFactoryInfo (&info), Steinberg::kResultOk);
    EXPECT_EQ (toString (info.vendor), "Ardwyn");
    EXPECT_EQ (toString (info.url), "www.ardwyn.example");
    EXPECT_EQ (toString (info.email), "");
    // flags must be exactly kUnicode, with no other bit set.
    EXPECT_EQ (info.flags, Steinberg::PFactoryInfo::kUnicode);

    struct ExpectedClass
    {
        juce::String category, subCategories;
        Steinberg::uint32 secondWord;
    };
    const ExpectedClass expected[] = {
        { "Plugin Compatibility Class", "", 0xC0DEF00D },
        { kVstAudioEffectClass, "Fx", 0x9182FAEB },
        { kVstComponentControllerClass, "Fx", 0x1234ABCD },
    };

    Steinberg::IPluginFactory2* factory2 = nullptr;
    // The returned interface holds a reference, which is released at the end of the test.
    ASSERT_EQ (module.factory->queryInterface (Steinberg::IPluginFactory2::iid, (void**) &factory2), Steinberg::kResultOk);

    juce::StringArray categoriesSeen;
    int nextExpected = 0;

    for (int i = 0; i < module.factory->countClasses(); ++i)
    {
        Steinberg::PClassInfo2 classInfo {};
        ASSERT_EQ (factory2->getClassInfo2 (i, &classInfo), Steinberg::kResultOk);
        const auto category = toString (classInfo.category);
        categoriesSeen.add (category);
        SCOPED_TRACE (category.toStdString());

        // Classes come in the order of the table; none is unknown.
        while (nextExpected < (int) std::size (expected) && expected[nextExpected].category != category)
            ++nextExpected;
        // The scan only moves forward through the table. For the categories audio effect then
        // controller, nextExpected skips entry 0, matches 1 and moves to 2, then matches 2. A
        // class that is out of order or unknown pushes it to 3, and the test fails here.
        ASSERT_LT (nextExpected, (int) std::size (expected));
        const auto& want = expected[nextExpected++];

        // Four 32-bit words: 0xABCDEF01, one word per class, 'Manu', 'HALV',
        // laid out by the SDK's rule for this platform.
        const Steinberg::TUID expectedId = INLINE_UID (0xABCDEF01, want.secondWord, 0x4D616E75, 0x48414C56);
        EXPECT_TRUE (sameId (classInfo.cid, expectedId));
        EXPECT_EQ (toString (classInfo.subCategories), want.subCategories);
        EXPECT_EQ (toString (classInfo.name), "Halvane");
        EXPECT_EQ (toString (classInfo.vendor), "Ardwyn");
        EXPECT_EQ (toString (classInfo.version), "1.02");
        // Any SDK minor version passes; only the "VST 3." prefix is fixed.
        EXPECT_TRUE (toString (classInfo.sdkVersion).startsWith ("VST 3."));
        EXPECT_EQ (classInfo.classFlags, 0u);
        EXPECT_EQ (classInfo.cardinality, Steinberg::PClassInfo::kManyInstances);
    }

    // The compatibility class is optional, but these two classes must both appear.
    EXPECT_TRUE (categoriesSeen.contains (kVstAudioEffectClass));
    EXPECT_TRUE (categoriesSeen.contains (kVstComponentControllerClass));
    factory2->release();
}

TEST_F (VstHost, AnInstanceShowsTheThirteenParametersAndTheWrappersBypass)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "Halvane");

    const auto& parameters = instance->getParameters();
    // 14 rows: the 13 parameters plus the bypass that the wrapper adds.
    ASSERT_EQ (parameters.size(), (int) std::size (expectedParameters));

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& expected = expectedParameters[i];
        SCOPED_TRACE (expected.name);
        // A length limit of 100 keeps longer names such as "High Pass Filter" from being shortened
        // by the host.
        EXPECT_EQ (parameters[i]->getName (100), expected.name);
        EXPECT_EQ (parameters[i]->getLabel(), expected.label);
        EXPECT_NEAR (parameters[i]->getDefaultValue(), expected.defaultNormalised, 1e-6f);
        // A new instance must also start with each current value equal to its default.
        EXPECT_NEAR (parameters[i]->getValue(), expected.defaultNormalised, 1e-6f);
    }

    ASSERT_NE (instance->getBypassParameter(), nullptr);
    // The bypass must be the same object as the last parameter in the list, not a separate one.
    EXPECT_EQ (instance->getBypassParameter(), parameters.getLast());
}

TEST_F (VstHost, OnlyEqualMonoOrStereoLayoutsAreAccepted)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    using Set = juce::AudioChannelSet;
    // Matching mono-to-mono and stereo-to-stereo layouts pass, while a mono-to-stereo or
    // stereo-to-mono mismatch in either direction fails.
    EXPECT_TRUE (layoutAccepted (*instance, Set::mono(), Set::mono()));
    EXPECT_TRUE (layoutAccepted (*instance, Set::stereo(), Set::stereo()));
    EXPECT_FALSE (layoutAccepted (*instance, Set::mono(), Set::stereo()));
    EXPECT_FALSE (layoutAccepted (*instance, Set::stereo(), Set::mono()));
}

TEST_F (VstHost, AStateSavedByTheHostRestoresEveryParameterInANewInstance)
{
    auto first = createInstance();
    auto second = createInstance();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    // Every value away from its default; switches flipped.
    const float chosen[] = { 0.25f, 0.8f, 0.4f, 0.7f, 0.1f, 0.3f, 0.6f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f };
    const auto& parameters = first->getParameters();
    // chosen has one value per parameter, bypass included, so the two counts must match.
    ASSERT_EQ (parameters.size(), (int) std::size (chosen));

    // Values are normalised; the switches get 0 or 1, the opposite of their defaults.
    for (int i = 0; i < parameters.size(); ++i)
        parameters[i]->setValueNotifyingHost (chosen[i]);

    // The plug-in copies parameter changes into its state from its own timer,
    // as it does between a user's last move and the host saving a project.
    pumpMessages (1500);

    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);

    // The restore goes to a second, untouched instance, so a value can only match by coming from
    // the saved block.
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    pumpMessages (200);

    const auto& restored = second->getParameters();
    for (int i = 0; i < restored.size(); ++i)
    {
        SCOPED_TRACE (expectedParameters[i].name);
        // Knob values come back snapped to their step.
        EXPECT_NEAR (restored[i]->getValue(), parameters[i]->getValue(), 1e-4f);
        // Every chosen value differs from its row's default (0.25 against 0.5, 1.0 against 0 for
        // bypass, and so on), so a restore that kept the defaults fails here.
        EXPECT_NE (restored[i]->getValue(), expectedParameters[i].defaultNormalised);
    }
}
