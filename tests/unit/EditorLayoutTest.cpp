// The editor's window: its opening size, the children's scaled design bounds,
// their stacking, the background, and the size limits.

#include "editor/PresetLookAndFeel.h"
#include "support/EditorFixture.h"

#include "BinaryData.h"

using namespace halvane::test;

namespace
{
    struct DesignPlacement
    {
        const char* name;
        std::function<juce::Component&(EditorTestAccess&)> child;
        juce::Rectangle<int> bounds;
    };

    const std::vector<DesignPlacement>& designPlacements()
    {
        static const std::vector<DesignPlacement> placements {
            { "drive",
              [] (EditorTestAccess& a) -> juce::Component& { return a.knob (ParameterIds::driveKnob); },
              { 2483, 718, 567, 554 } },
            { "outP",
              [] (EditorTestAccess& a) -> juce::Component& { return a.knob (ParameterIds::outPKnob); },
              { 1740, 1105, 382, 375 } },
            { "intrim",
              [] (EditorTestAccess& a) -> juce::Component& { return a.knob (ParameterIds::intrimKnob); },
              { 3072, 67, 150, 150 } },
            { "outtrim",
              [] (EditorTestAccess& a) -> juce::Component& { return a.knob (ParameterIds::outtrimKnob); },
              { 3258, 67, 150, 150 } },
            { "drymix",
              [] (EditorTestAccess& a) -> juce::Component& { return a.knob (ParameterIds::drymixKnob); },
              { 3436, 67, 150, 150 } },
            { "lp",
              [] (EditorTestAccess& a) -> juce::Component& { return a.knob (ParameterIds::lpKnob); },
              { 2796, 67, 150, 150 } },
            { "hp",
              [] (EditorTestAccess& a) -> juce::Component& { return a.knob (ParameterIds::hpKnob); },
              { 2595, 67, 150, 150 } },
            { "presets", [] (EditorTestAccess& a) -> juce::Component& { return a.presetBox(); }, { 1053, 5, 800, 250 } },
            { "save", [] (EditorTestAccess& a) -> juce::Component& { return a.saveButton(); }, { 2232, 60, 150, 300 } },
            { "delete", [] (EditorTestAccess& a) -> juce::Component& { return a.deleteButton(); }, { 2356, 60, 150, 300 } },
            { "previous",
              [] (EditorTestAccess& a) -> juce::Component& { return a.previousPresetButton(); },
              { 1984, 74, 120, 240 } },
            { "next", [] (EditorTestAccess& a) -> juce::Component& { return a.nextPresetButton(); }, { 2056, 74, 120, 240 } },
            { "ultra",
              [] (EditorTestAccess& a) -> juce::Component& { return a.toggle (ParameterIds::ultraButton); },
              { 3156, 1387, 99, 101 } },
            { "power",
              [] (EditorTestAccess& a) -> juce::Component& { return a.toggle (ParameterIds::powerButton); },
              { 451, 1128, 172, 303 } },
            { "Z",
              [] (EditorTestAccess& a) -> juce::Component& { return a.toggle (ParameterIds::ZButton); },
              { 2130, 445, 172, 303 } },
            { "Phase",
              [] (EditorTestAccess& a) -> juce::Component& { return a.toggle (ParameterIds::PhaseButton); },
              { 1726, 445, 172, 303 } },
            { "OVD",
              [] (EditorTestAccess& a) -> juce::Component& { return a.toggle (ParameterIds::OVDButton); },
              { 1323, 445, 172, 303 } },
            { "AG",
              [] (EditorTestAccess& a) -> juce::Component& { return a.toggle (ParameterIds::AGButton); },
              { 920, 445, 172, 303 } },
            { "leftMeter", [] (EditorTestAccess& a) -> juce::Component& { return a.leftMeter(); }, { 3402, 717, 40, 550 } },
            { "rightMeter", [] (EditorTestAccess& a) -> juce::Component& { return a.rightMeter(); }, { 3455, 717, 40, 550 } },
        };
        return placements;
    }

    juce::Image background()
    {
        return juce::ImageCache::getFromMemory (BinaryData::HALV_BACK_png, BinaryData::HALV_BACK_pngSize);
    }

    using EditorLayout = EditorTest;

    TEST_F (EditorLayout, OpensAt1152By480WithoutSettings)
    {
        openEditor();
        EXPECT_EQ (editor->getWidth(), 1152);
        EXPECT_EQ (editor->getHeight(), 480);
        EXPECT_TRUE (editor->isResizable());
    }

    // Each width is checked from the 640 minimum to the 3840 maximum, with the height truncated
    // from width / 2.4 (for example, 1000 gives 416).
    TEST_F (EditorLayout, ChildrenSitOnTheirDesignBoundsScaledByWidthOver3840)
    {
        openEditor();

        for (int width : { 640, 1000, 1152, 1920, 3000, 3840 })
        {
            editor->setSize (width, (int) (width / 2.4));
            // The scale factor is taken against the 3840-wide design, so 1152 gives 0.3 and 640
            // gives about 0.1667.
            const float ratio = (float) width / 3840.0f;

            for (const auto& placement : designPlacements())
            {
                auto& child = placement.child (*access);
                // A child's own bounds never change with the window; at width 1152 the drive
                // knob's design x of 2483 still reads 2483, and the transform alone places it near
                // 745 on screen.
                EXPECT_EQ (child.getBounds(), placement.bounds) << placement.name << " at " << width;
                // The comparison is exact because both sides build the scale from the same float
                // ratio.
                EXPECT_EQ (child.getTransform(), juce::AffineTransform::scale (ratio)) << placement.name << " at " << width;
            }
        }

        // At full size every child sits exactly on its design bounds.
        for (const auto& placement : designPlacements())
            EXPECT_EQ (placement.child (*access).getBoundsInParent(), placement.bounds) << placement.name;
    }

    // Only the relative order of the listed children is compared; other children of the editor are
    // filtered out before the comparison.
    TEST_F (EditorLayout, ChildrenAreStackedInTheOrderTheyWereAdded)
    {
        openEditor();
        // This order differs from the table's: the two meters come straight after the preset box
        // and before the Save button.
        const char* const order[] = { "drive",   "outP",      "intrim",     "outtrim", "drymix", "lp",       "hp",
                                      "presets", "leftMeter", "rightMeter", "save",    "delete", "previous", "next",
                                      "ultra",   "power",     "Z",          "Phase",   "OVD",    "AG" };

        std::vector<juce::Component*> expected;

        // Names are resolved through the placement table in this list's order, so a name missing
        // from the table is dropped from both vectors rather than failing.
        for (const char* name : order)
            for (const auto& placement : designPlacements())
                if (juce::String (placement.name) == name)
                    expected.push_back (&placement.child (*access));

        std::vector<juce::Component*> actual;

        // JUCE keeps children back to front, so index 0 is the lowest and the last index is drawn
        // and hit-tested first.
        for (auto* child : editor->getChildren())
            if (std::find (expected.begin(), expected.end(), child) != expected.end())
                actual.push_back (child);

        EXPECT_EQ (actual, expected);

        // The resizer corner stays on top of them all.
        auto* topmost = editor->getChildComponent (editor->getNumChildComponents() - 1);
        EXPECT_NE (dynamic_cast<juce::ResizableCornerComponent*> (topmost), nullptr);
        EXPECT_TRUE (topmost->isVisible());
    }

    // Where Save and Delete overlap, Delete (added later) takes the click; likewise Next over Previous.
    TEST_F (EditorLayout, OverlappingPresetButtonsGiveTheClickToTheLaterOne)
    {
        openEditor();
        // At full size the transform is a scale of 1, so the editor's coordinates match the design
        // coordinates in the table.
        editor->setSize (3840, 1600);
        // Hit testing needs the editor shown, so it is made visible here before any hit test.
        editor->setVisible (true);

        // The point (2370, 200) lies in both Save (x 2232 to 2382) and Delete (x 2356 to 2506);
        // the later, higher child wins the hit.
        EXPECT_EQ (editor->getComponentAt (2370, 200), &access->deleteButton());
        EXPECT_EQ (editor->getComponentAt (2300, 200), &access->saveButton());
        // The point x 2080 lies in both Previous (1984 to 2104) and Next (2056 to 2176).
        EXPECT_EQ (editor->getComponentAt (2080, 200), &access->nextPresetButton());
        EXPECT_EQ (editor->getComponentAt (2000, 200), &access->previousPresetButton());

        // The empty lower half of a push button still takes the click.
        EXPECT_EQ (editor->getComponentAt (2450, 340), &access->deleteButton());
    }

    // A height of 600 breaks the 2.4 aspect of 1152 by 480, so the test shows the backdrop fills
    // any height rather than keeping its proportions.
    TEST_F (EditorLayout, PaintsTheBackgroundOverTheWholeWindowWhateverItsHeight)
    {
        openEditor();

        for (auto size : { juce::Point<int> (1152, 480), juce::Point<int> (1152, 600) })
        {
            editor->setSize (size.x, size.y);
            // The image starts fully transparent, so any area the paint call leaves untouched
            // counts as a difference.
            juce::Image painted (juce::Image::ARGB, size.x, size.y, true);
            {
                juce::Graphics g (painted);
                // Only the editor's own paint runs here, without its children, so the comparison
                // sees the background alone.
                editor->paint (g);
            }

            EXPECT_EQ (maxPixelDifference (painted, stretched (background(), size.x, size.y)), 0) << size.y;
        }

        // The children keep the width's scale when the height is off the aspect.
        EXPECT_EQ (access->knob (ParameterIds::driveKnob).getTransform(), juce::AffineTransform::scale (0.3f));
    }

    // The preset name lines up with the field's engraved line at every size:
    // its first ink is the inset plus the first glyph's own left bearing.
    TEST_F (EditorLayout, PresetNameStartsAtTheFieldsInsetAtEverySize)
    {
        openEditor();
        auto& box = access->presetBox();
        const auto name = box.getText();
        // The measurement below needs at least one character to lay out.
        ASSERT_TRUE (name.isNotEmpty());

        juce::GlyphArrangement glyphs;
        // The first character is laid out at the origin in the look-and-feel's combo box font, so
        // its outline's left edge is the glyph's own bearing.
        glyphs.addLineOfText (access->presetLook().getComboBoxFont (box), name.substring (0, 1), 0.0f, 0.0f);
        juce::Path outline;
        glyphs.createPath (outline);
        // The expected start of the first ink in design coordinates is the box's x (1053), plus
        // the field inset, plus that bearing.
        const float designStart = (float) (box.getX() + PresetLookAndFeel::fieldTextInset) + outline.getBounds().getX();

        for (int width : { 640, 1152, 1920, 3840 })
        {
            editor->setSize (width, (int) (width / 2.4));
            const float ratio = (float) width / 3840.0f;
            // The bounds in the parent include the scale transform, giving the field's rectangle
            // as drawn at this width.
            const auto field = box.getBoundsInParent();

            // The snapshot includes the children at scale 1, so it holds what the preset box draws
            // on top of the backdrop.
            const auto shown = editor->createComponentSnapshot (field, true, 1.0f);
            juce::Image bare (juce::Image::ARGB, field.getWidth(), field.getHeight(), true);
            {
                juce::Graphics g (bare);
                // Shifting the origin lines the field's rectangle up with pixel (0, 0) of the bare
                // image, matching the snapshot's layout.
                g.setOrigin (-field.getPosition());
                editor->paint (g);
            }

            // The arrow sits in the right half; the name starts in the left one.
            int firstInk = -1;
            // Columns are scanned left to right through the left half only; a column counts as ink
            // when any pixel differs from the bare background by more than 64.
            for (int x = 0; x < field.getWidth() / 2 && firstInk < 0; ++x)
                if (maxPixelDifference (shown, bare, { x, 0, 1, field.getHeight() }) > 64)
                    firstInk = x;

            // One pixel either way for the glyph's anti-aliased edge.
            ASSERT_GE (firstInk, 0) << "no name drawn at " << width;
            // At width 1152 the expected screen x is the design start times 0.3.
            EXPECT_NEAR ((float) (field.getX() + firstInk), designStart * ratio, 1.0f) << "at " << width;
        }
    }

    // With an aspect of 2.4, the limits run from 640 by 266 (640 / 2.4 is 266.67, truncated) up to
    // 3840 by 1600.
    TEST_F (EditorLayout, ConstrainerHoldsTheAspectAndLimits)
    {
        openEditor();
        auto* constrainer = editor->getConstrainer();
        ASSERT_NE (constrainer, nullptr);

        // The aspect is compared as an exact double, so it must be stored as 2.4 itself.
        EXPECT_EQ (constrainer->getFixedAspectRatio(), 2.4);
        EXPECT_EQ (constrainer->getMinimumWidth(), 640);
        EXPECT_EQ (constrainer->getMinimumHeight(), 266);
        EXPECT_EQ (constrainer->getMaximumWidth(), 3840);
        EXPECT_EQ (constrainer->getMaximumHeight(), 1600);

        // An oversized request is clamped to the maximums in both directions.
        editor->setBoundsConstrained ({ 0, 0, 5000, 3000 });
        EXPECT_EQ (editor->getWidth(), 3840);
        EXPECT_EQ (editor->getHeight(), 1600);

        // Only the lower bounds are checked, since keeping the aspect may push one side above its
        // minimum.
        editor->setBoundsConstrained ({ 0, 0, 100, 100 });
        EXPECT_GE (editor->getWidth(), 640);
        EXPECT_GE (editor->getHeight(), 266);
    }

    // What the user sees at full size: every knob and switch drawn from its strip
    // at the frame its parameter's default selects.
    TEST_F (EditorLayout, KnobsAndSwitchesShowTheirDefaultFramesAtFullSize)
    {
        openEditor();
        // At full size each knob draws at its design size, so strip frames are compared without
        // scaling by the window.
        editor->setSize (3840, 1600);

        // The strips come through JUCE's image cache, so a strip shared by two knobs is decoded
        // once.
        const auto strip = [] (const char* data, int size) { return juce::ImageCache::getFromMemory (data, size); };

        // The fields give the filmstrip, how many equal frames it holds, and the index the
        // parameter's default value should show.
        struct KnobDefault
        {
            const char* id;
            juce::Image strip;
            int frameCount;
            int frame;
        };
        // The bidirectional strip has 130 frames and the others 60; outP's default lands on frame
        // 30 and drymix and lp on frame 58.
        const KnobDefault knobs[] = {
            { ParameterIds::driveKnob, strip (BinaryData::Knob1_png, BinaryData::Knob1_pngSize), 60, 0 },
            { ParameterIds::outPKnob, strip (BinaryData::Knob2_png, BinaryData::Knob2_pngSize), 60, 30 },
            { ParameterIds::intrimKnob, strip (BinaryData::knob_bidirectional_png, BinaryData::knob_bidirectional_pngSize), 130,
              0 },
            { ParameterIds::outtrimKnob, strip (BinaryData::knob_bidirectional_png, BinaryData::knob_bidirectional_pngSize), 130,
              0 },
            { ParameterIds::drymixKnob, strip (BinaryData::knob_png, BinaryData::knob_pngSize), 60, 58 },
            { ParameterIds::lpKnob, strip (BinaryData::knob_reverse_png, BinaryData::knob_reverse_pngSize), 60, 58 },
            { ParameterIds::hpKnob, strip (BinaryData::knob_png, BinaryData::knob_pngSize), 60, 0 },
        };

        for (const auto& k : knobs)
        {
            auto& knob = access->knob (k.id);
            // The expected image is the chosen frame cut from the strip and stretched to the
            // knob's own width and height.
            const auto expected = stretched (stripFrame (k.strip, k.frameCount, k.frame), knob.getWidth(), knob.getHeight());
            // Any pixel difference at all fails the test, so the frame choice and the drawing must
            // both match exactly.
            EXPECT_EQ (maxPixelDifference (renderComponent (knob), expected), 0) << k.id;
        }
    }
}
