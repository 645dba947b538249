// Closing the editor: children destroyed in the reverse of their declaration,
// no control still holding a look when it goes, parameters untouched, and
// many openings and closings clean under the sanitizers.

#include "support/EditorFixture.h"

using namespace halvane::test;

namespace
{
    using EditorTeardown = EditorTest;

    /** Records the order in which watched components are deleted, and whether
    each still used a look of its own at that moment. */
    struct DeletionRecorder : public juce::ComponentListener
    {
        void watch (juce::Component& c, const char* name)
        {
            names[&c] = name;
            c.addComponentListener (this);
        }

        void componentBeingDeleted (juce::Component& c) override
        {
            order.push_back (names[&c]);

            if (&c.getLookAndFeel() != &juce::LookAndFeel::getDefaultLookAndFeel())
                stillStyled.push_back (names[&c]);
        }

        std::map<juce::Component*, std::string> names;
        std::vector<std::string> order, stillStyled;
    };

    TEST_F (EditorTeardown, MembersGoInReverseDeclarationOrderWithLooksDetachedFirst)
    {
        openEditor();
        DeletionRecorder recorder;

        recorder.watch (access->presetBox(), "presetBox");
        recorder.watch (access->saveButton(), "save");
        recorder.watch (access->deleteButton(), "delete");
        recorder.watch (access->previousPresetButton(), "previous");
        recorder.watch (access->nextPresetButton(), "next");

        for (const char* id : switchIds)
            recorder.watch (access->toggle (id), id);

        for (const char* id : knobIds)
            recorder.watch (access->knob (id), id);

        recorder.watch (access->leftMeter(), "leftMeter");
        recorder.watch (access->rightMeter(), "rightMeter");

        closeEditor();

        const std::vector<std::string> expected { "rightMeter", "leftMeter",   "drymixKnob", "outtrimKnob", "intrimKnob",
                                                  "hpKnob",     "lpKnob",      "outPKnob",   "driveKnob",   "AGButton",
                                                  "OVDButton",  "PhaseButton", "ZButton",    "ultraButton", "powerButton",
                                                  "next",       "previous",    "delete",     "save",        "presetBox" };
        EXPECT_EQ (recorder.order, expected);
        EXPECT_EQ (recorder.stillStyled, std::vector<std::string>()) << "deleted while still using a look of the editor";
    }

    TEST_F (EditorTeardown, ClosingLeavesEveryParameterAsItWas)
    {
        setParameter (ParameterIds::drymixKnob, 42.0f);
        setParameter (ParameterIds::ultraButton, 1.0f);
        setParameter (ParameterIds::powerButton, 0.0f);

        juce::Array<float> before;
        for (const auto& row : CorvellAudioProcessor::parameterTable)
            before.add (parameterValue (row.id));

        openEditor();
        closeEditor();
        pumpMessages (20);

        juce::Array<float> after;
        for (const auto& row : CorvellAudioProcessor::parameterTable)
            after.add (parameterValue (row.id));

        EXPECT_EQ (after, before);
    }

    // Under ASan, LSan and UBSan: any dangling look, listener, timer or bubble
    // shows up as a fault; JUCE's own checks print assertion failures to stderr.
    TEST_F (EditorTeardown, ManyOpeningsAndClosingsStayClean)
    {
        testing::internal::CaptureStderr();

        for (int round = 0; round < 25; ++round)
        {
            openEditor();

            if (round % 5 == 0)
            {
                // Close while a value bubble shows and the meters run.
                showEditorOnScreen();
                processor->leftMeterLevel = 0.5f;
                moveMouseTo (centreOnScreen (access->knob (ParameterIds::driveKnob)));
                pumpMessages (60);
            }

            editor->setSize (640 + round * 100, (int) ((640 + round * 100) / 2.4));
            closeEditor();
        }

        pumpMessages (300);
        const auto printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ (printed.find ("JUCE Assertion failure"), std::string::npos) << printed;
    }
}
