/*
 * Checks a rotary knob from mouse gesture to drawn pixels. The fixture builds a knob through the
 * host's own creation call, and each test then configures it through host calls, feeds it mouse
 * events or sets its value, and reads back the value, the log of what the module heard, the undo
 * history, the host parameter or a snapshot image. Snapshots are judged by sampling single pixels
 * at an angle around the centre, so the art, the knob bounds and the sampling share one size.
 */
#include "ControlsFixture.h"

#include "controls/KXKnob.h"
#include "core/AutomationParam.h"
#include "gui/ResourceManager.h"
#include "prefs/KXPrefs.h"

class KnobTest : public ControlsTest
{
protected:
    // Side of the knob and of its art alike, so a pixel in the skin image lands on the same pixel
    // of a snapshot and the centre is at 32, 32.
    static constexpr int SIZE = 64;

    // Each knob made here carries the same two names: "cutoff" opens the entries in the heard log,
    // and "Cutoff" appears in the undo description "Set Cutoff".
    KXKnob& MakeKnob (double minimum = 0.0, double maximum = 1.0, double defaultValue = 0.0)
    {
        auto& record = NewRecord<ModuleKnob> ("cutoff", "Cutoff");
        auto* knob = Get<KXKnob> (Made (host->ModuleKnob_CreateKnobGUIObject (&record, minimum, maximum,
                                                                              defaultValue)));
        knob->setBounds (10, 10, SIZE, SIZE);
        return *knob;
    }

    /** A skin whose top layer is a white pointer from the centre towards twelve o'clock. */
    static juce::ValueTree PointerSkin()
    {
        juce::Image image (juce::Image::ARGB, SIZE, SIZE, true);
        juce::Graphics (image).setColour (juce::Colours::white);
        {
            // The inner scope ends this graphics context before the image is encoded, so the
            // drawing is finished by then.
            juce::Graphics g (image);
            g.setColour (juce::Colours::white);
            // Covers x 29 to 34 and y 4 to 31: a bar six pixels wide that stops at the centre, so
            // only one direction from the centre is white.
            g.fillRect (SIZE / 2 - 3, 4, 6, SIZE / 2 - 4);
        }
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (image, out);
        // Registered under 7001, the ID that the skin's "normal" item names below; the two must
        // match for the art to be found.
        ResourceManager::AddResource (new CorvResource (ResourceManager::IdFromText ("7001"),
                                                        CorvResource::TYPE_IMAGE, out.getMemoryBlock()));
        juce::ValueTree skin ("skin");
        skin.setProperty ("ID", "70", nullptr);
        juce::ValueTree sections ("Sections");
        juce::ValueTree top ("knobTop");
        juce::ValueTree item ("normal");
        item.setProperty ("Type", "image", nullptr).setProperty ("ID", "7001", nullptr);
        top.appendChild (item, nullptr);
        sections.appendChild (top, nullptr);
        skin.appendChild (sections, nullptr);
        return skin;
    }

    /** Whether the pointer covers the point `radius` pixels from the centre at `degrees` clockwise from twelve. */
    static bool PointerAt (const juce::Image& image, float degrees, float radius = 18.0f)
    {
        const auto a = juce::degreesToRadians (degrees);
        // Sine gives x and cosine is subtracted for y because y grows downwards. At -135 degrees
        // and radius 18 this samples pixel 19, 45, at the lower left.
        const auto x = juce::roundToInt (SIZE / 2 + radius * std::sin (a));
        const auto y = juce::roundToInt (SIZE / 2 - radius * std::cos (a));
        // The threshold below full white leaves room for the softened edges of a rotated pointer.
        return image.getPixelAt (x, y).getBrightness() > 0.8f;
    }
};

TEST_F (KnobTest, PressDragReleaseIsOneGestureOneUndoStepAndTurnsTheArt)
{
    auto& knob = MakeKnob();
    host->ModuleComponent_SetWantsMouseNotifications (knob.id, true);
    host->ModuleComponent_SetControllerID (knob.id, 0);
    host->ModuleKnob_SetKnobParams (knob.id, -135.0f, 135.0f);
    ASSERT_TRUE (GiveSkin (knob, "70", PointerSkin()));
    ParameterListener parameter;
    knob.autoParameter.load()->addListener (&parameter);
    // Binding and skinning come first, so that the history holds nothing but the drag when canUndo
    // is checked at the end.
    Undo().clearUndoHistory();

    auto before = knob.createComponentSnapshot (knob.getLocalBounds(), false);
    EXPECT_TRUE (PointerAt (before, -135.0f)) << "the pointer starts at the start of the arc";

    // Vertical drag: 250 pixels cover the range.
    Press (knob, { 32, 200 });
    // 50 pixels up from 200 is 50 / 250 = 0.2; the next move is 125 pixels from the press, 0.5.
    // Both are measured from the press, not added up.
    DragTo (knob, { 32, 150 });
    DragTo (knob, { 32, 75 });
    Release (knob);
    EXPECT_NEAR (knob.getValue(), 0.5, 1e-9);
    EXPECT_EQ (heard, (HeardLog { "cutoff down", "cutoff 0.2 first", "cutoff moved", "cutoff 0.5", "cutoff moved",
                                  "cutoff up" }));
    // One begin and one end, although the drag moved twice.
    EXPECT_EQ (parameter.gestures, (std::vector<bool> { true, false }));
    EXPECT_EQ (parameter.values, (std::vector<float> { 0.2f, 0.5f }));

    auto after = knob.createComponentSnapshot (knob.getLocalBounds(), false);
    EXPECT_TRUE (PointerAt (after, 0.0f)) << "half of a 270-degree arc from -135 points up";
    EXPECT_FALSE (PointerAt (after, -135.0f));

    EXPECT_EQ (Undo().getUndoDescription(), "Set Cutoff");
    heard.clear();
    ASSERT_TRUE (Undo().undo());
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.0);
    // Undo reports the restored value alone, with no down, moved or up around it.
    EXPECT_EQ (heard, (HeardLog { "cutoff 0" }));
    EXPECT_FALSE (Undo().canUndo());
    // The listener lives on this test's stack, so it has to leave the parameter before the
    // function returns.
    knob.autoParameter.load()->removeListener (&parameter);
}

TEST_F (KnobTest, StepsSnapWhatADragReaches)
{
    auto& knob = MakeKnob();
    struct Case
    {
        int steps;
        double reached; // after dragging 80 of the 250 pixels that cover the range
    };
    // Steps count positions, not intervals: 11 over 0 to 1 lie 0.1 apart, so 80 / 250 = 0.32 snaps
    // to 0.3. A single step leaves only the minimum, and zero or a negative count means no
    // snapping.
    for (auto c : { Case { 11, 0.3 }, Case { 1, 0.0 }, Case { 0, 0.32 }, Case { -3, 0.32 } })
    {
        SCOPED_TRACE (c.steps);
        host->ModuleKnob_SetKnobRange (knob.id, 0.0, 1.0, 0.5, false, c.steps);
        // Each case starts from the minimum again, as the previous drag left the knob elsewhere.
        knob.setValue (0.0, juce::dontSendNotification);
        Press (knob, { 32, 200 });
        DragTo (knob, { 32, 120 });
        Release (knob);
        EXPECT_NEAR (knob.getValue(), c.reached, 1e-9);
    }
    EXPECT_TRUE (knob.hasDefault);
    EXPECT_DOUBLE_EQ (knob.defaultValue, 0.5);
}

TEST_F (KnobTest, SensitivitySetsTheDragThatCoversTheRange)
{
    auto& knob = MakeKnob();
    // The distance is 250 / sensitivity, held between 25 and 1000 pixels: 0.2 would need 1250 and
    // gets 1000. Zero and negative values get the shortest drag, 25.
    for (auto [sensitivity, pixels] : { std::pair (1.0, 250), std::pair (0.25, 1000), std::pair (0.2, 1000),
                                        std::pair (10.0, 25), std::pair (0.0, 25), std::pair (-1.0, 25) })
    {
        SCOPED_TRACE (sensitivity);
        host->ModuleKnob_SetMouseSensitivity (knob.id, sensitivity);
        knob.setValue (0.0, juce::dontSendNotification);
        Press (knob, { 32, 300 });
        DragTo (knob, { 32, 300 - pixels / 5 });
        Release (knob);
        EXPECT_NEAR (knob.getValue(), 0.2, 1e-9) << "a fifth of the drag is a fifth of the range";
    }
}

TEST_F (KnobTest, ArcAnglesPlaceThePointer)
{
    auto& knob = MakeKnob();
    ASSERT_TRUE (GiveSkin (knob, "70", PointerSkin()));
    // 135 becomes 495, so the arc still spans 270 degrees clockwise from 225.
    host->ModuleKnob_SetKnobParams (knob.id, 225.0f, 135.0f); // an end below the start goes once more round
    auto atStart = knob.createComponentSnapshot (knob.getLocalBounds(), false);
    EXPECT_TRUE (PointerAt (atStart, 225.0f));

    knob.setValue (1.0, juce::dontSendNotification);
    auto atEnd = knob.createComponentSnapshot (knob.getLocalBounds(), false);
    EXPECT_TRUE (PointerAt (atEnd, 135.0f));
    EXPECT_FALSE (PointerAt (atEnd, 225.0f));
}

TEST_F (KnobTest, MidpointSkewsTheValueToProportionMapping)
{
    auto& knob = MakeKnob();
    host->ModuleKnob_SetKnobRange (knob.id, 0.0, 10.0, 0.0, false, 0);
    // Puts 2.5 at half the travel, where an even mapping of 0 to 10 would have 5.
    host->ModuleKnob_SetMidpointValue (knob.id, 2.5);
    EXPECT_NEAR (host->ModuleKnob_GetValueToProportionOfLength (knob.id, 2.5), 0.5, 1e-9);
    // A midpoint equal to the maximum cannot define a skew, so the earlier one stays in force and
    // half the travel still gives 2.5.
    host->ModuleKnob_SetMidpointValue (knob.id, 10.0);
    EXPECT_NEAR (host->ModuleKnob_GetProportionOfLengthToValue (knob.id, 0.5), 2.5, 1e-9) << "an end midpoint applied";
    // An id that belongs to no knob answers zero.
    EXPECT_EQ (host->ModuleKnob_GetValueToProportionOfLength (knob.id + 1000), 0.0);
    EXPECT_TRUE (heard.empty()) << "a range change was reported";
}

TEST_F (KnobTest, DoubleClickEditsOrResetsAndAltClickAlwaysResets)
{
    auto& knob = MakeKnob (0.0, 1.0, 0.25);
    // Creation alone gives the knob no default to return to; the range call does.
    host->ModuleKnob_SetKnobRange (knob.id, 0.0, 1.0, 0.25, false, 0);
    const auto doubleClick = Event (knob, { 5, 5 }, { 5, 5 }, juce::ModifierKeys::leftButtonModifier, false, 2);

    knob.SetComponentValue (0.75, true, false, false);
    knob.mouseDoubleClick (doubleClick);
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.75);
    // With the preference at its initial setting the double-click opens the value editor and
    // leaves the value alone.
    EXPECT_TRUE (core->GetGuiManager()->mEditingValue);

    KXPrefs::get()->mSettings.DoubleClickToEdit = false;
    Undo().clearUndoHistory();
    knob.mouseDoubleClick (doubleClick);
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.25);
    EXPECT_EQ (Undo().getUndoDescription(), "Set Cutoff");

    knob.SetComponentValue (0.75, true, false, false);
    Click (knob, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier));
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.25);

    // A default of 2 lies outside 0 to 1, so the double-click has nothing valid to reset to and
    // the value stays.
    host->ModuleKnob_SetKnobRange (knob.id, 0.0, 1.0, 2.0, false, 0);
    knob.SetComponentValue (0.75, true, false, false);
    knob.mouseDoubleClick (doubleClick);
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.75) << "a default outside the range";
}

/** A host's reset to default sets the default the module declared, whether it came with the knob's creation or a
    later range, and whether the knob was bound to its parameter before or after; creation still gives the component
    no default of its own (its menu offers no return to one). */
TEST_F (KnobTest, TheHostDefaultIsTheOneTheModuleDeclaredInEitherOrder)
{
    auto& created = MakeKnob (0.0, 4.0, 1.0);
    host->ModuleComponent_SetControllerID (created.id, 0);
    ASSERT_NE (created.autoParameter.load(), nullptr);
    // The host sees defaults as a proportion of the range: 1 in 0 to 4 is 0.25.
    EXPECT_FLOAT_EQ (created.autoParameter.load()->getDefaultValue(), 0.25f);
    EXPECT_FALSE (created.hasDefault);

    auto& ranged = MakeKnob();
    host->ModuleComponent_SetControllerID (ranged.id, 1);
    ASSERT_NE (ranged.autoParameter.load(), nullptr);
    // Here the binding comes before the range, the reverse of the first knob: (5 + 10) / 20 =
    // 0.75.
    host->ModuleKnob_SetKnobRange (ranged.id, -10.0, 10.0, 5.0, false, 0);
    EXPECT_FLOAT_EQ (ranged.autoParameter.load()->getDefaultValue(), 0.75f);
    EXPECT_TRUE (ranged.hasDefault);

    // A later range of the created knob moves its default with it.
    host->ModuleKnob_SetKnobRange (created.id, 0.0, 2.0, 1.5, false, 0);
    EXPECT_FLOAT_EQ (created.autoParameter.load()->getDefaultValue(), 0.75f);
}

TEST_F (KnobTest, WheelIsIgnoredUnlessThePreferenceAllowsIt)
{
    auto& knob = MakeKnob (0.0, 1.0, 0.5);
    juce::MouseWheelDetails wheel { 0.0f, 0.5f, false, false, false };
    knob.mouseWheelMove (Event (knob, { 5, 5 }, { 5, 5 }, {}), wheel);
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.5);

    KXPrefs::get()->mSettings.bMouseWheelingOverControlsAdjustsValue = true;
    Undo().clearUndoHistory();
    knob.mouseWheelMove (Event (knob, { 5, 5 }, { 5, 5 }, {}), wheel);
    // Only the direction is checked, not how far one wheel move goes.
    EXPECT_GT (knob.getValue(), 0.5);
    EXPECT_EQ (Undo().getUndoDescription(), "Set Cutoff");
}

TEST_F (KnobTest, RingSkinDrawsTheLitArcUpToTheValue)
{
    auto& knob = MakeKnob (0.0, 1.0, 0.0);
    host->ModuleKnob_SetKnobParams (knob.id, -135.0f, 135.0f);
    juce::ValueTree ring ("skin");
    ring.setProperty ("ID", "71", nullptr).setProperty ("dialSize", 0, nullptr);
    juce::ValueTree sections ("Sections");
    for (auto [section, colour, id] : { std::tuple ("dialOff", juce::Colours::blue, "7101"),
                                        std::tuple ("dialOn", juce::Colours::red, "7102") })
    {
        // Solid colours at full size, so a sampled pixel tells by itself whether the lit or the
        // unlit layer shows there.
        AddImage (id, SIZE, SIZE, colour);
        juce::ValueTree node (section), item ("normal");
        item.setProperty ("Type", "image", nullptr).setProperty ("ID", id, nullptr);
        node.appendChild (item, nullptr);
        sections.appendChild (node, nullptr);
    }
    ring.appendChild (sections, nullptr);
    juce::MemoryOutputStream out;
    ring.writeToStream (out);
    const auto ringId = ResourceManager::IdFromText ("71");
    ResourceManager::AddResource (new CorvResource (ringId, CorvResource::TYPE_SKIN, out.getMemoryBlock()));
    knob.SetRingSkin (ringId);
    ASSERT_TRUE (knob.ringOnImage.HasArt() && knob.ringOffImage.HasArt());

    // Far above the maximum of 1, to show that the ring stops at the end of its arc.
    host->ModuleKnob_SetRingValue (knob.id, 5.0);
    // Without this, setting the knob below could replace the ring value. At 0.5 the arc would end
    // at twelve o'clock and the sample at 90 degrees would be blue.
    host->ModuleKnob_SetKnobAdjustsRing (knob.id, false);
    knob.SetComponentValue (0.5, true, false, false);
    const auto image = knob.createComponentSnapshot (knob.getLocalBounds(), false);
    auto colourAt = [&image] (float degrees) {
        const auto a = juce::degreesToRadians (degrees);
        // Radius 24 samples pixel 56, 32 at 90 degrees and 32, 56 at 180; the second lies between
        // the arc's ends at 135 and -135.
        return image.getPixelAt (juce::roundToInt (SIZE / 2 + 24 * std::sin (a)),
                                 juce::roundToInt (SIZE / 2 - 24 * std::cos (a)));
    };
    EXPECT_EQ (colourAt (90.0f), juce::Colours::red) << "a ring value past the maximum lights the whole arc";
    EXPECT_EQ (colourAt (180.0f), juce::Colours::blue) << "the gap below the arc stays unlit";
}
