/*
 * Checks the envelope editor from both sides: what a module sets through the host's calls, and
 * what a user drags with the mouse. The fixture installs a module that records each edit report
 * and keeps the record the editor writes its values back to. Segments 0 to 3 are attack, decay,
 * the level hold line and release, and a change in one moves those after it. Dragging is expected
 * to produce reports and undo steps, while the module's own setters produce none. Calls from
 * another thread are queued and take effect once the message loop is pumped.
 */
#include "ControlsFixture.h"

#include "controls/KXGuiADSREnvelope.h"
#include "gui/ResourceManager.h"
#include "support/AllocationCounter.h"

#include <thread>

namespace
{
/** One notify-53 report as the module heard it. */
struct Report
{
    double attack, decay, sustain, release;
    bool finished;
};

/** A module that keeps every envelope report. */
class EnvelopeModule : public NullModule
{
public:
    // Copies the numbers out of the block instead of keeping the pointer, so the reports do not
    // depend on how long the sender keeps it. Other codes and a null block are passed over.
    bool Notify (ModuleComponent*, int code, int, int, int, double, void* p) override
    {
        if (code == NOTIFY_ENVELOPE_EDITED && p != nullptr)
        {
            const auto& block = *static_cast<const KXADSRValues*> (p);
            reports.push_back ({ block.attack, block.decay, block.sustain, block.release, block.finished });
        }
        return false;
    }

    std::vector<Report> reports;
};

// The index must name an existing segment, because the result is dereferenced at once.
juce::Point<float> EndOf (KXGuiEnvelope& envelope, int segment)
{
    return envelope.GetSegment (segment)->endPoint;
}
} // namespace

class EnvelopeTest : public ControlsTest
{
protected:
    static constexpr int WIDTH = 400, HEIGHT = 200;

    void SetUp() override
    {
        ControlsTest::SetUp();
        // Set after the base set-up, so that nothing done there replaces it. The core then points
        // at a member of this fixture.
        core->mModule = &envelopeModule;
    }

    // Creates the editor as a module would and keeps its record, which tests read to see what was
    // written back. At 400 by 200 without margins each stage gets a share of 100 pixels, the basis
    // of the numbers in the tests.
    KXGuiADSREnvelope& MakeEnvelope()
    {
        record = &NewRecord<ModuleADSRGui> ("ampEnv", "Amp envelope");
        auto* envelope = Get<KXGuiADSREnvelope> (Made (host->ModuleADSRGui_CreateADSRObject (record)));
        envelope->setBounds (0, 0, WIDTH, HEIGHT);
        return *envelope;
    }

    /** Node artwork of that size as vector art in a skin; returns the skin's identifier text. */
    static juce::String NodeSkin (const juce::String& skinId, int width, int height)
    {
        const auto svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + juce::String (width) + "\" height=\""
                         + juce::String (height) + "\" viewBox=\"0 0 " + juce::String (width) + " "
                         + juce::String (height) + "\"><rect width=\"" + juce::String (width) + "\" height=\""
                         + juce::String (height) + "\" fill=\"#ff0000\"/></svg>";
        // The artwork's identifier is the skin's with "01" added, so skins with different
        // identifiers do not share artwork. The skin refers to the artwork by this text.
        const auto artId = skinId + "01";
        ResourceManager::AddResource (new CorvResource (ResourceManager::IdFromText (artId),
                                                        CorvResource::TYPE_IMAGE,
                                                        juce::MemoryBlock (svg.toRawUTF8(), svg.getNumBytesAsUTF8())));
        juce::ValueTree skin ("skin");
        skin.setProperty ("ID", skinId, nullptr);
        // The tree runs from the skin through its sections to a node section, whose normal state
        // names the image.
        juce::ValueTree sections ("Sections");
        juce::ValueTree node ("node");
        juce::ValueTree item ("normal");
        item.setProperty ("Type", "image", nullptr).setProperty ("ID", artId, nullptr);
        node.appendChild (item, nullptr);
        sections.appendChild (node, nullptr);
        skin.appendChild (sections, nullptr);

        juce::MemoryOutputStream out;
        // The skin is stored in JUCE's binary tree format, unlike the artwork, which is stored as
        // SVG text.
        skin.writeToStream (out);
        ResourceManager::AddResource (new CorvResource (ResourceManager::IdFromText (skinId), CorvResource::TYPE_SKIN,
                                                        out.getMemoryBlock()));
        return skinId;
    }

    EnvelopeModule envelopeModule;
    Recorder<ModuleADSRGui>* record = nullptr;
};

TEST_F (EnvelopeTest, FreshEditorDrawsTheFourStages)
{
    auto& envelope = MakeEnvelope();
    EXPECT_EQ (envelope.leftMargin + envelope.rightMargin + envelope.topMargin + envelope.bottomMargin, 0);
    // Each segment starts where the one before it ends, so x runs 0, 50, 100, 200, 250. The attack
    // starts at the bottom, as pixel y counts downwards.
    EXPECT_EQ (envelope.GetSegment (0)->startPoint, juce::Point<float> (0.0f, 200.0f));
    EXPECT_EQ (EndOf (envelope, 0), juce::Point<float> (50.0f, 0.0f)) << "half the first quarter, at the top";
    EXPECT_EQ (EndOf (envelope, 1), juce::Point<float> (100.0f, 100.0f)) << "half the second quarter, mid-height";
    EXPECT_EQ (EndOf (envelope, 2), juce::Point<float> (200.0f, 100.0f)) << "level across the third quarter";
    EXPECT_EQ (EndOf (envelope, 3), juce::Point<float> (250.0f, 200.0f));
    // The release starts at 200 and its share is 100 pixels wide, so its last pixel is 200 + 100 -
    // 1 = 299.
    EXPECT_EQ (envelope.GetSegment (3)->xEnd, 299.0f);
    EXPECT_EQ (ResourceManager::IdToText (envelope.GetSegment (2)->identifier), "97874893697846819bac3478573169ce");

    for (auto* node : envelope.nodes)
        EXPECT_FALSE (node->isVisible());
    host->ModuleADSRGui_SetEditable (envelope.id, true);
    for (auto* node : envelope.nodes)
        EXPECT_TRUE (node->isVisible());
    // Without artwork there are no margins, and the node's corner sits exactly on the end of its
    // segment.
    EXPECT_EQ (envelope.nodes[1]->getPosition(), juce::Point<int> (100, 100));

    // Drawn once a colour is set.
    host->ModuleADSRGui_SetSegmentColor (envelope.id, 0, 255, 0, 255);
    juce::Image image (juce::Image::ARGB, WIDTH, HEIGHT, true);
    {
        juce::Graphics g (image);
        envelope.paint (g);
    }
    // The point (150, 100) is halfway along the hold line, which runs from x = 100 to 200 at
    // mid-height.
    EXPECT_GT (image.getPixelAt (150, 100).getGreen(), 200);
    EXPECT_TRUE (image.getPixelAt (150, 50).isTransparent());
}

TEST_F (EnvelopeTest, SettersClampRangesKeepValuesAndSkewsWaitForTheNextUpdate)
{
    auto& envelope = MakeEnvelope();
    // Sustain is held twice, as the height of the decay's end and of the hold line. Both must take
    // the clamped 1.0, or the line would break between them.
    host->ModuleADSRGui_SetSustain (envelope.id, 2.0);
    EXPECT_EQ (envelope.GetSegment (1)->yValue, 1.0);
    EXPECT_EQ (envelope.GetSegment (2)->yValue, 1.0);
    EXPECT_EQ (EndOf (envelope, 2).y, 0.0f) << "the hold segment moves with the decay node";

    // The value stays 0.5 while the range grows tenfold, so the node moves: 0.5 of 10 is 5 % of
    // the 100 pixels.
    host->ModuleADSRGui_SetAttackRange (envelope.id, 0.0, 10.0);
    EXPECT_EQ (envelope.GetSegment (0)->xValue, 0.5);
    EXPECT_EQ (EndOf (envelope, 0).x, 5.0f) << "5 % of the first share";
    host->ModuleADSRGui_SetAttack (envelope.id, 25.0);
    EXPECT_EQ (envelope.GetSegment (0)->xValue, 10.0);
    host->ModuleADSRGui_SetAttackRange (envelope.id, 0.0, 1.0);
    EXPECT_EQ (envelope.GetSegment (0)->xValue, 10.0) << "ranges do not re-clamp";
    // Back to the middle of the range 0 to 1, which puts the attack's end at 50 for the skew
    // checks.
    host->ModuleADSRGui_SetAttack (envelope.id, 0.5);

    host->ModuleADSRGui_SetAttackSkew (envelope.id, 2.0);
    // The skew is kept as a reciprocal, 1 / 2.0 = 0.5.
    EXPECT_EQ (envelope.GetSegment (0)->xSkew, 0.5);
    EXPECT_EQ (EndOf (envelope, 0).x, 50.0f) << "no geometry update yet";
    host->ModuleADSRGui_SetAttackSkew (envelope.id, 0.0);
    host->ModuleADSRGui_SetAttackSkew (envelope.id, -3.0);
    EXPECT_EQ (envelope.GetSegment (0)->xSkew, 0.5) << "skews of zero or below are ignored";
    envelope.UpdateSegments();
    // The value 0.5 squared is 0.25. A skewed position is measured over the 99 pixels up to xEnd,
    // whereas a linear one uses the full 100.
    EXPECT_FLOAT_EQ (EndOf (envelope, 0).x, 99.0f * 0.25f) << "a quarter of the way across the share";

    // An empty range stops the chain at that segment.
    host->ModuleADSRGui_SetDecayRange (envelope.id, 1.0, 1.0);
    // Remembered so the next change can be compared with it. A range from 1 to 1 has no width, so
    // no fraction of it can be worked out and the decay's end has to stay put.
    const auto decayEnd = EndOf (envelope, 1);
    host->ModuleADSRGui_SetDecay (envelope.id, 0.9);
    EXPECT_EQ (EndOf (envelope, 1), decayEnd);
    EXPECT_EQ (envelope.GetSegment (2)->startPoint, EndOf (envelope, 0));

    EXPECT_TRUE (envelopeModule.reports.empty()) << "the module's own setters report nothing";
}

TEST_F (EnvelopeTest, DraggingTheDecayNodeReportsAndOneUndoStepRestores)
{
    auto& envelope = MakeEnvelope();
    host->ModuleADSRGui_SetEditable (envelope.id, true);
    auto& decayNode = *envelope.nodes[1];

    // A press without movement: nothing.
    DragSegmentNode (decayNode, { 100, 100 }, {});
    EXPECT_TRUE (envelopeModule.reports.empty());
    EXPECT_FALSE (Undo().canUndo());

    DragSegmentNode (decayNode, { 100, 100 }, { { 100, 80 }, { 100, 50 } });
    // One report for each of the two moves and a finished one for the release.
    ASSERT_EQ (envelopeModule.reports.size(), 3u);
    EXPECT_FALSE (envelopeModule.reports[0].finished);
    EXPECT_FALSE (envelopeModule.reports[1].finished);
    const auto& last = envelopeModule.reports[2];
    EXPECT_TRUE (last.finished);
    EXPECT_DOUBLE_EQ (last.sustain, 0.75) << "a quarter of the usable height";
    // The drag was purely vertical, so the decay must stay exactly 0.5 and not be worked out again
    // from the pixel position.
    EXPECT_DOUBLE_EQ (last.decay, 0.5);
    EXPECT_DOUBLE_EQ (last.attack, 0.5);
    EXPECT_DOUBLE_EQ (last.release, 0.5);
    EXPECT_DOUBLE_EQ (record->sustain, 0.75);
    EXPECT_EQ (EndOf (envelope, 2).y, 50.0f) << "the hold segment follows";
    EXPECT_EQ (Undo().getUndoDescription(), "Adjust Amp envelope");

    envelopeModule.reports.clear();
    // The whole gesture is one undo step. Undoing it sends a single finished report and puts back
    // the record, both segments that hold the sustain, and the node.
    ASSERT_TRUE (Undo().undo());
    ASSERT_EQ (envelopeModule.reports.size(), 1u);
    EXPECT_TRUE (envelopeModule.reports[0].finished);
    EXPECT_DOUBLE_EQ (envelopeModule.reports[0].sustain, 0.5);
    EXPECT_DOUBLE_EQ (record->sustain, 0.5);
    EXPECT_DOUBLE_EQ (envelope.GetSegment (2)->yValue, 0.5);
    EXPECT_EQ (decayNode.getPosition(), juce::Point<int> (100, 100));
    ASSERT_TRUE (Undo().redo());
    EXPECT_DOUBLE_EQ (record->sustain, 0.75);

    // Released back where it was pressed: one finished report and no undo step.
    envelopeModule.reports.clear();
    const auto steps = Undo().getUndoDescriptions().size();
    const auto mods = juce::ModifierKeys::leftButtonModifier;
    // Mouse positions are relative to the node, and the node moves during the drag. The conversion
    // therefore runs anew for each event: after the move to y = 30, the point (100, 50) lies 20
    // pixels below the node.
    auto local = [&decayNode] (juce::Point<int> p) { return p - decayNode.getPosition(); };
    const juce::Point<int> at (100, 50);
    decayNode.mouseDown (Event (decayNode, local (at), local (at), mods));
    decayNode.mouseDrag (Event (decayNode, local ({ 100, 30 }), local (at), mods, true));
    decayNode.mouseUp (Event (decayNode, local (at), local (at), mods, true));
    // One report from the move and one from the release. The module still needs the second,
    // finished one to learn that the value is 0.75 again.
    ASSERT_EQ (envelopeModule.reports.size(), 2u);
    EXPECT_TRUE (envelopeModule.reports[1].finished);
    EXPECT_DOUBLE_EQ (envelopeModule.reports[1].sustain, 0.75);
    EXPECT_EQ (Undo().getUndoDescriptions().size(), steps);

    // Past its limits the node stops at the segment's pixel limits, the value at its range end.
    envelopeModule.reports.clear();
    DragSegmentNode (decayNode, { 100, 50 }, { { 400, -300 } });
    // The decay starts at x = 50 and has 100 pixels, so it ends at 150 at most. The far-off mouse
    // position must not leak into the values, which stop at 1.
    EXPECT_EQ (decayNode.getPosition(), juce::Point<int> (150, 0)) << "a linear maximum lies 1 pixel past xEnd";
    EXPECT_DOUBLE_EQ (record->decay, 1.0);
    EXPECT_DOUBLE_EQ (record->sustain, 1.0);

    // The attack node moves only horizontally.
    DragSegmentNode (*envelope.nodes[0], { 50, 0 }, { { 75, 60 } });
    EXPECT_EQ (EndOf (envelope, 0).y, 0.0f);
    // Reading a value back from pixels divides by the 99 pixels between the start and xEnd, so 75
    // pixels give about 0.758, not 0.75.
    EXPECT_NEAR (record->attack, 75.0 / 99.0, 1e-6);
}

TEST_F (EnvelopeTest, UndoStepOfAGoneEnvelopeDoesNothing)
{
    // The step is given a name instead of a pointer, so it can outlive its envelope. When no
    // envelope answers to the name, it must report failure in both directions.
    KXEnvelopeUndo step (core, "nobody", 0.1, 0.2, 0.3, 0.4, 1, true);
    EXPECT_FALSE (step.perform());
    EXPECT_FALSE (step.undo());

    auto& envelope = MakeEnvelope();
    // The envelope exists this time, but its segments run from 0 to 3, so index 7 must be refused
    // before anything is reported.
    KXEnvelopeUndo outside (core, envelope.name, 0.1, 0.2, 0.3, 0.4, 7, false);
    EXPECT_FALSE (outside.perform());
    EXPECT_TRUE (envelopeModule.reports.empty());
}

TEST_F (EnvelopeTest, NodeArtworkSetsTheMarginsAndTheMarkerSitsOnTheSegments)
{
    auto& envelope = MakeEnvelope();
    host->ModuleADSRGui_SetEditable (envelope.id, true);
    host->ModuleADSRGui_SetNodeSkin (envelope.id, NodeSkin ("4e0de001", 9, 7).toRawUTF8());
    // Each margin is half the artwork's size, with the odd pixel going right and down: 9 splits
    // into 4 and 5, 7 into 3 and 4.
    EXPECT_EQ (envelope.leftMargin, 4);
    EXPECT_EQ (envelope.rightMargin, 5);
    EXPECT_EQ (envelope.topMargin, 3);
    EXPECT_EQ (envelope.bottomMargin, 4);
    EXPECT_EQ (envelope.nodes[0]->getWidth(), 9);
    EXPECT_EQ (envelope.GetSegment (0)->startPoint, juce::Point<float> (4.0f, 200.0f));
    // 400 - 9 leaves 391 usable pixels, and a quarter of that, 97.75, is cut to 97.
    EXPECT_EQ (envelope.GetSegment (0)->xEnd, 4.0f + 97.0f - 1.0f) << "25 % of 391 usable pixels";

    // The same identifier again does nothing, even after a failed load.
    host->ModuleADSRGui_SetNodeSkin (envelope.id, "99999999");
    host->ModuleADSRGui_SetNodeSkin (envelope.id, NodeSkin ("99999999", 20, 20).toRawUTF8());
    EXPECT_EQ (envelope.leftMargin, 4);

    host->ModuleADSRGui_SetAnimationSkin (envelope.id, NodeSkin ("3a3a3a01", 6, 6).toRawUTF8());
    auto& marker = envelope.progressMarker;
    EXPECT_EQ (marker.getWidth(), 6);
    host->ModuleADSRGui_SetAnimationPosition (envelope.id, true, 2, 0.5);
    ASSERT_TRUE (marker.isVisible());
    const auto hold = envelope.GetSegment (2);
    EXPECT_EQ (marker.getBounds().getCentre(),
               ((hold->startPoint + hold->endPoint) / 2.0f).roundToInt()) << "the middle of the level line";

    host->ModuleADSRGui_SetAnimationPosition (envelope.id, true, 1, 1.0);
    // One pixel of slack covers the rounding of the segment's end and of the marker's centre.
    EXPECT_LE (marker.getBounds().getCentre().getDistanceFrom (EndOf (envelope, 1).roundToInt()), 1);

    // On the first segment at 0: at the height of the bottom margin, on the segment's line.
    host->ModuleADSRGui_SetAnimationPosition (envelope.id, true, 0, 0.0);
    const auto start = envelope.GetSegment (0)->startPoint, end = EndOf (envelope, 0);
    // The marker may not go below the bottom margin, so its height is 196 instead of 200. The x is
    // then found where the attack's line crosses that height, (200 - 196) / (200 - end.y) of the
    // way along.
    const float y = 200.0f - 4.0f;
    const float x = start.x + (end.x - start.x) * (start.y - y) / (start.y - end.y);
    // Adding 3, half of the marker's 6 pixels, turns its corner into its centre.
    EXPECT_NEAR (marker.getX() + 3, x, 1.0f);
    EXPECT_EQ (marker.getY() + 3, juce::roundToInt (y));

    host->ModuleADSRGui_SetAnimationPosition (envelope.id, true, 9, 0.5);
    EXPECT_FALSE (marker.isVisible()) << "a segment outside the list hides it";
}

TEST_F (EnvelopeTest, MarkerSkipsMinorAxisStepsUnlessForced)
{
    auto& envelope = MakeEnvelope();
    // Attack of slope 2: 100 pixels up over 50 across.
    host->ModuleADSRGui_SetAttack (envelope.id, 0.5);
    envelope.setSize (WIDTH, 100);
    auto& marker = envelope.progressMarker;
    // The attack runs from (0, 100) to (50, 0), so 0.488 gives x = 24.4 and y = 51.2, rounded to
    // (24, 51).
    envelope.SetAnimationPosition (true, 0, 0.488, false);
    const auto first = marker.getPosition();
    EXPECT_EQ (first, juce::Point<int> (24, 51));
    // 0.492 gives (24.6, 50.8), rounded to (25, 51). On this steep segment y is the leading axis,
    // and as it stays at 51 the marker is left where it is until forced.
    envelope.SetAnimationPosition (true, 0, 0.492, false);
    EXPECT_EQ (marker.getPosition(), first) << "only x would change by a pixel";
    envelope.SetAnimationPosition (true, 0, 0.492, true);
    EXPECT_EQ (marker.getPosition(), juce::Point<int> (25, 51));
    envelope.SetAnimationPosition (true, 0, 0.7, false);
    EXPECT_LT (marker.getY(), first.y);
}

TEST_F (EnvelopeTest, ValuesAndMarkerFromAnotherThreadWaitForTheMessageThread)
{
    auto& envelope = MakeEnvelope();
    const auto handle = envelope.id;
    // The starting value of -1 cannot pass for a count, so the zero checked below must come from
    // the thread.
    long allocations = -1;
    std::thread module ([&] {
        // Counting begins inside the thread, which keeps the cost of starting it out of the
        // result.
        ScopedAllocationCount count;
        host->ModuleADSRGui_SetSustain (handle, 0.25);
        host->ModuleADSRGui_SetRelease (handle, 1.0);
        host->ModuleADSRGui_SetAnimationPosition (handle, true, 2, 0.5);
        // A handle that belongs to nothing must also pass without an allocation.
        host->ModuleADSRGui_SetAnimationPosition (handle + 1000, true, 2, 0.5);
        allocations = count.Count();
    });
    // Nothing is delivered while this thread waits, so the checks that follow see the state before
    // the queued calls take effect.
    module.join();
    EXPECT_EQ (allocations, 0);
    EXPECT_DOUBLE_EQ (envelope.GetSegment (1)->yValue, 0.5) << "nothing touched off the message thread";
    EXPECT_FALSE (envelope.progressMarker.isVisible());

    // The marker was the last valid call made, so its appearance is the sign to look at the values
    // set before it.
    ASSERT_TRUE (PumpMessagesUntil ([&] { return envelope.progressMarker.isVisible(); }));
    EXPECT_DOUBLE_EQ (envelope.GetSegment (1)->yValue, 0.25);
    EXPECT_DOUBLE_EQ (envelope.GetSegment (2)->yValue, 0.25);
    EXPECT_DOUBLE_EQ (envelope.GetSegment (3)->xValue, 1.0);
    // The marker is placed on the updated line: a sustain of 0.25 puts the hold at y = 150, and
    // its middle is at x = 150. On the old line it would be at (150, 100).
    EXPECT_EQ (envelope.progressMarker.getPosition(), juce::Point<int> (150, 150));
    EXPECT_TRUE (envelopeModule.reports.empty());
}
