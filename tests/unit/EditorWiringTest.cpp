// What the editor's controls are wired to: the thirteen attachments, the
// Ultra switch restarting the model crossfade, the preset buttons, the value
// pop-ups and the meters.

#include "presets/ProcessorPresetManager.h"
#include "support/EditorFixture.h"

#include "BinaryData.h"

using namespace halvane::test;

namespace
{
    using EditorWiring = EditorTest;

    /** Counts gesture begins and ends of one parameter. */
    struct GestureCounter : public juce::AudioProcessorParameter::Listener
    {
        // Registers on construction, so gestures from clicks made after it exists are counted. The
        // destructor unregisters. The parameter is held by reference, so the counter must not
        // outlive it.
        explicit GestureCounter (juce::AudioProcessorParameter& p)
            : parameter (p)
        {
            parameter.addListener (this);
        }
        ~GestureCounter() override { parameter.removeListener (this); }

        void parameterValueChanged (int, float) override {}
        // A click that brackets its change in one begin and one end adds one to each count, so N
        // clicks should leave both counts at N.
        void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }

        juce::AudioProcessorParameter& parameter;
        int begins = 0, ends = 0;
    };

    // Ultra is off by default (see the switch table below), so opening alone must restart the
    // crossfade, taking the countdown from the 0 set here to 15.
    TEST_F (EditorWiring, OpeningWithUltraOffRestartsTheCrossfade)
    {
        processor->modelSwitchCountdown = 0;
        openEditor();
        EXPECT_EQ (processor->modelSwitchCountdown.load(), 15);
    }

    // 7 is neither 0 nor 15, so any write the editor made at opening, a restart or a reset, would
    // show.
    TEST_F (EditorWiring, OpeningWithUltraOnLeavesTheCountdownAlone)
    {
        setParameter (ParameterIds::ultraButton, 1.0f);
        processor->modelSwitchCountdown = 7;
        openEditor();
        EXPECT_EQ (processor->modelSwitchCountdown.load(), 7);
    }

    // Each pass zeroes the countdown first, so the 15 seen afterwards can only come from that
    // pass's click. The first click turns Ultra on (1.0) and the second turns it back off (0.0).
    TEST_F (EditorWiring, EachUltraClickIsOneGestureAndRestartsTheCrossfade)
    {
        openEditor();
        GestureCounter gestures (parameter (ParameterIds::ultraButton));

        for (float expectedUltra : { 1.0f, 0.0f })
        {
            processor->modelSwitchCountdown = 0;
            access->toggle (ParameterIds::ultraButton).triggerClick();
            pumpMessages (20);

            EXPECT_EQ (processor->modelSwitchCountdown.load(), 15);
            EXPECT_EQ (parameterValue (ParameterIds::ultraButton), expectedUltra);
        }

        // Two clicks give two balanced gestures. A click that set the value without a gesture, or
        // with two, would change these counts.
        EXPECT_EQ (gestures.begins, 2);
        EXPECT_EQ (gestures.ends, 2);
    }

    // Ultra is already off after opening, so writing 0 again must leave the countdown at 0. Only
    // the change to 1 restarts it and turns the switch on.
    TEST_F (EditorWiring, UltraChangesFromTheHostRestartTheCrossfadeOnlyWhenTheStateChanges)
    {
        openEditor();

        processor->modelSwitchCountdown = 0;
        setParameter (ParameterIds::ultraButton, 0.0f);
        EXPECT_EQ (processor->modelSwitchCountdown.load(), 0) << "unchanged state";

        setParameter (ParameterIds::ultraButton, 1.0f);
        EXPECT_EQ (processor->modelSwitchCountdown.load(), 15);
        EXPECT_TRUE (access->toggle (ParameterIds::ultraButton).getToggleState());

        // From another thread the change reaches the switch on the message thread.
        processor->modelSwitchCountdown = 0;
        // The lambda captures this to reach the fixture's setParameter from the other thread, and
        // join returns only once that write is done.
        std::thread automation ([this] { setParameter (ParameterIds::ultraButton, 0.0f); });
        automation.join();
        // Right after join the countdown is still 0: the write on the automation thread does not
        // restart the crossfade itself, and only the later delivery on the message thread does.
        EXPECT_EQ (processor->modelSwitchCountdown.load(), 0);
        pumpMessages (50);
        EXPECT_EQ (processor->modelSwitchCountdown.load(), 15);
        EXPECT_FALSE (access->toggle (ParameterIds::ultraButton).getToggleState());
    }

    TEST_F (EditorWiring, APresetLoadRestartsTheCrossfadeWhenItsUltraDiffers)
    {
        auto& presets = processor->getPresetManager();
        const auto folder = temporaryHome().getChildFile ("ultra-presets");
        folder.createDirectory();

        // Saves the processor's current state as a preset file. A failing ASSERT here ends only
        // the lambda; the test goes on.
        const auto writeState = [&] (const juce::File& file)
        {
            juce::MemoryBlock state;
            processor->getStateInformation (state);
            ASSERT_TRUE (file.replaceWithData (state.getData(), state.getSize()));
        };

        // UltraOff is written last, so the editor opens with Ultra off, the same state as that
        // preset. Loading it is then no change, while loading UltraOn is one.
        setParameter (ParameterIds::ultraButton, 1.0f);
        writeState (folder.getChildFile ("UltraOn.hvpr"));
        setParameter (ParameterIds::ultraButton, 0.0f);
        writeState (folder.getChildFile ("UltraOff.hvpr"));

        openEditor();

        processor->modelSwitchCountdown = 0;
        presets.loadPreset (folder.getChildFile ("UltraOff.hvpr"), &access->presetBox());
        pumpMessages (20);
        EXPECT_EQ (processor->modelSwitchCountdown.load(), 0) << "same Ultra state";

        presets.loadPreset (folder.getChildFile ("UltraOn.hvpr"), &access->presetBox());
        pumpMessages (20);
        EXPECT_EQ (processor->modelSwitchCountdown.load(), 15);
        EXPECT_TRUE (access->toggle (ParameterIds::ultraButton).getToggleState());
    }

    // After closing, a listener or callback the editor left behind would still write 15 on this
    // Ultra change; 0 shows that none does.
    TEST_F (EditorWiring, NoEditorMeansNoCountdownWrites)
    {
        openEditor();
        closeEditor();

        processor->modelSwitchCountdown = 0;
        setParameter (ParameterIds::ultraButton, 1.0f);
        pumpMessages (50);
        EXPECT_EQ (processor->modelSwitchCountdown.load(), 0);
    }

    // Each switch is drawn from its parameter, at the defaults and at their opposites.
    TEST_F (EditorWiring, EverySwitchShowsItsParameter)
    {
        // One row per switch: the embedded image strip it is drawn from, its byte size, and
        // whether its parameter defaults to on. Several switches share a strip.
        struct SwitchImage
        {
            const char* id;
            const char* data;
            int size;
            bool defaultOn;
        };
        const SwitchImage switches[] = {
            { ParameterIds::ultraButton, BinaryData::UltraX_Button_png, BinaryData::UltraX_Button_pngSize, false },
            { ParameterIds::powerButton, BinaryData::BL1_png, BinaryData::BL1_pngSize, true },
            { ParameterIds::ZButton, BinaryData::BL1_png, BinaryData::BL1_pngSize, false },
            { ParameterIds::PhaseButton, BinaryData::BL1_png, BinaryData::BL1_pngSize, false },
            { ParameterIds::OVDButton, BinaryData::RED1_png, BinaryData::RED1_pngSize, false },
            { ParameterIds::AGButton, BinaryData::RED1_png, BinaryData::RED1_pngSize, true },
        };

        // The first pass opens at the defaults. The second sets each switch to its opposite before
        // opening, so every switch is seen in both states.
        for (bool flipped : { false, true })
        {
            if (flipped)
                for (const auto& s : switches)
                    setParameter (s.id, s.defaultOn ? 0.0f : 1.0f);

            openEditor();
            // The size a stored ratio of 1.0 opens at, where the rendering is compared directly
            // with the strip frame.
            editor->setSize (3840, 1600);

            for (const auto& s : switches)
            {
                // On exactly when the default and the flip differ: powerButton (default on) is off
                // in the flipped pass, and ultraButton (default off) is on.
                const bool on = s.defaultOn != flipped;
                auto& button = access->toggle (s.id);
                EXPECT_EQ (button.getToggleState(), on) << s.id;

                const auto image = juce::ImageCache::getFromMemory (s.data, s.size);
                // Frame index 1 of the 2 passed to stripFrame when on, 0 when off. A difference of
                // 0 means pixel-identical.
                EXPECT_EQ (maxPixelDifference (renderComponent (button), stripFrame (image, 2, on ? 1 : 0)), 0) << s.id;
            }

            closeEditor();
        }
    }

    // Each knob must take its range from its parameter, show the parameter's own text plus a unit
    // suffix, and use a look of its own.
    TEST_F (EditorWiring, KnobsCarryTheirParametersRangeTextAndSuffix)
    {
        openEditor();

        struct KnobText
        {
            const char* id;
            const char* suffix;
        };
        const KnobText knobs[] = {
            { ParameterIds::driveKnob, "" },      { ParameterIds::outPKnob, " dB" },  { ParameterIds::intrimKnob, " dB" },
            { ParameterIds::outtrimKnob, " dB" }, { ParameterIds::drymixKnob, " %" }, { ParameterIds::lpKnob, " Hz" },
            { ParameterIds::hpKnob, " Hz" },
        };

        for (const auto& k : knobs)
        {
            auto& knob = access->knob (k.id);
            auto& p = parameter (k.id);
            EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag) << k.id;
            EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox) << k.id;
            EXPECT_EQ (knob.getMinimum(), p.getNormalisableRange().start) << k.id;
            EXPECT_EQ (knob.getMaximum(), p.getNormalisableRange().end) << k.id;
            // The knob's text equals the parameter's text with the suffix appended. driveKnob's
            // empty suffix leaves the text as it is.
            EXPECT_EQ (knob.getTextFromValue (knob.getValue()), p.getCurrentValueAsText() + k.suffix) << k.id;
            EXPECT_EQ (&knob.getLookAndFeel(), &access->knobLook (k.id)) << k.id;
        }

        EXPECT_EQ (&access->presetBox().getLookAndFeel(), &access->presetLook());
    }

    // Two clicks at the same spot of the real window: the knob goes back to its parameter's default.
    TEST_F (EditorWiring, DoubleClickReturnsEveryKnobToItsDefault)
    {
        openEditor();
        showEditorOnScreen();

        for (const char* id : knobIds)
        {
            auto& p = parameter (id);
            const auto range = p.getNormalisableRange();
            // setParameter takes a plain value, here 37% across the range (e.g. 3.7 on a 0 to 10
            // range), while getValue and getDefaultValue are normalised. The ASSERT rules out
            // picking the default itself.
            setParameter (id, range.start + (range.end - range.start) * 0.37f);
            ASSERT_NE (p.getValue(), p.getDefaultValue()) << id;

            const auto centre = centreOnScreen (access->knob (id));
            clickAt (centre);
            clickAt (centre);
            pumpMessages (20);

            EXPECT_FLOAT_EQ (p.getValue(), p.getDefaultValue()) << id;
            moveMouseTo ({ 5.0f, 470.0f });
            pumpMessages (450); // past the double-click time, so the next knob's clicks start afresh
        }
    }

    TEST_F (EditorWiring, PresetButtonsActOnThePresetBox)
    {
        // Three presets, all copies of the current state, in the manager's preset folder. Only
        // their names matter here.
        const auto folder = processor->getPresetManager().presetDirectory;
        juce::MemoryBlock state;
        processor->getStateInformation (state);

        for (const char* name : { "Alpha", "Beta", "Gamma" })
            ASSERT_TRUE (folder.getChildFile (juce::String (name) + ".hvpr").replaceWithData (state.getData(), state.getSize()));

        openEditor();
        auto& box = access->presetBox();
        // Reloads the list so the box holds the three files. setText then selects Beta without
        // notification, so it loads nothing.
        box.refreshPresetList();
        box.setText ("Beta", juce::dontSendNotification);
        ASSERT_EQ (box.getText(), "Beta");

        // The expected trace: next from Beta shows Default, previous returns to Beta, and delete
        // removes Beta's file.
        access->nextPresetButton().triggerClick();
        pumpMessages (50);
        EXPECT_EQ (box.getText(), "Default");

        access->previousPresetButton().triggerClick();
        pumpMessages (50);
        EXPECT_EQ (box.getText(), "Beta");

        access->deleteButton().triggerClick();
        pumpMessages (50);
        EXPECT_FALSE (folder.getChildFile ("Beta.hvpr").exists());

        // The four preset buttons show a pointing hand, and the Ultra switch keeps the default
        // cursor, so the hand is not on every button.
        for (auto* button :
             { &access->saveButton(), &access->deleteButton(), &access->previousPresetButton(), &access->nextPresetButton() })
            EXPECT_EQ (button->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

        EXPECT_EQ (access->toggle (ParameterIds::ultraButton).getMouseCursor(), juce::MouseCursor());
    }

    TEST_F (EditorWiring, HoveringAKnobShowsItsParameterTextLeftOfIt)
    {
        openEditor();
        showEditorOnScreen();
        setParameter (ParameterIds::outtrimKnob, -4.5f);

        auto& knob = access->knob (ParameterIds::outtrimKnob);
        // These are editor coordinates, the frame the bubble is placed in as a child of the
        // editor.
        const auto onScreen = knob.getBoundsInParent();

        // Starting outside the knob makes the second move an enter onto it.
        moveMouseTo ({ 5.0f, 470.0f });
        moveMouseTo (onScreen.getCentre().toFloat());

        FadeinPopupSlider::NumberPopup* bubble = nullptr;

        for (auto* child : editor->getChildren())
            if (auto* b = dynamic_cast<FadeinPopupSlider::NumberPopup*> (child))
                bubble = b;

        ASSERT_NE (bubble, nullptr);
        // The bubble is 99 x 55 with the arrow's tip 94 px right of its left edge. For example, a
        // knob at x 200 with centre y 87 gives a bubble at (106, 60).
        EXPECT_EQ (bubble->getBounds(), juce::Rectangle<int> (onScreen.getX() - 94, onScreen.getCentreY() - 27, 99, 55));

        // The expected 69 x 25 content. Since 15 + 69 + 15 = 99 and 15 + 25 + 15 = 55, it sits 15
        // px inside the bubble on every side.
        juce::Image expected (juce::Image::ARGB, 69, 25, true);
        {
            juce::Graphics g (expected);
            g.fillAll (juce::Colour (0xff464646));
            g.setColour (juce::Colour (0xfff5f5f5));
            g.drawFittedText (parameter (ParameterIds::outtrimKnob).getCurrentValueAsText() + " dB", 0, 0, 69, 25,
                              juce::Justification::centred, 1);
        }

        const auto content = renderComponent (*bubble).getClippedImage ({ 15, 15, 69, 25 }).createCopy();
        // The comparison is limited to { 4, 4, 61, 17 }, 4 px in from each edge of the content.
        EXPECT_EQ (maxPixelDifference (content, expected, { 4, 4, 61, 17 }), 0);
        EXPECT_EQ (parameter (ParameterIds::outtrimKnob).getCurrentValueAsText(), "-4.5");

        moveMouseTo ({ 5.0f, 470.0f });
    }

    // At 3840 x 1600, the left meter at level 1.0 must match frame 140 of the 141 passed to
    // stripFrame, stretched to 40 x 550. The right meter at 0.0 draws nothing.
    TEST_F (EditorWiring, MetersShowTheProcessorsLevels)
    {
        openEditor();
        editor->setSize (3840, 1600);
        const auto strip = juce::ImageCache::getFromMemory (BinaryData::meter_led_png, BinaryData::meter_led_pngSize);

        processor->leftMeterLevel = 1.0f;
        processor->rightMeterLevel = 0.0f;

        EXPECT_EQ (maxPixelDifference (renderComponent (access->leftMeter()), stretched (stripFrame (strip, 141, 140), 40, 550)),
                   0);
        EXPECT_TRUE (isTransparent (renderComponent (access->rightMeter())));
    }
}
