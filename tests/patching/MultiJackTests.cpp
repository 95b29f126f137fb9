#include "PatchingFixture.h"

#include "patching/KXMultiJack.h"
#include "patching/MultiJackUndo.h"

namespace
{
/** A module-side multi-jack that makes its jacks through the host, as a module does. */
class RecordingMultiJack : public ModuleMultiJack
{
public:
    RecordingMultiJack (const std::string& multiName, KXHost& h, JackType t, std::vector<std::string>& journal,
                        std::vector<std::unique_ptr<RecordingModule::Jack>>& store)
        : host (h), type (t), log (journal), records (store)
    {
        multiName.copy (name, sizeof (name) - 1);
    }

    KXHandle AddJack() override
    {
        log.push_back ("add jack");
        if (refuse)
            return 0;
        records.push_back (std::make_unique<RecordingModule::Jack> (name, log));
        const auto jack = host.ModuleJack_CreateJackGUIObject (records.back().get(), type);
        host.ModuleComponent_SetSize (jack, 30, 30);
        host.ModuleJack_AddToMultiJack (jack, (long) handle);
        return jack;
    }
    void RemoveJack (KXHandle) override { log.push_back ("remove jack"); }

    KXHost& host;
    JackType type;
    std::vector<std::string>& log;
    std::vector<std::unique_ptr<RecordingModule::Jack>>& records;
    KXHandle handle = 0;
    bool refuse = false;
};
} // namespace

class MultiJackTest : public PatchingTest
{
protected:
    void TearDown() override
    {
        if (processor != nullptr)
            if (auto* overlay = Container().GetCableOverlay())
                overlay->DeleteAll();
        for (auto handle : multiHandles)
            Host().ModuleComponent_FreeComponent (handle);
        PatchingTest::TearDown();
    }

    KXMultiJack* MakeMultiJack (const std::string& name, JackType type, int x, int y, int jacks)
    {
        multiRecords.push_back (std::make_unique<RecordingMultiJack> (name, Host(), type, module.log, records));
        auto& record = *multiRecords.back();
        record.handle = Host().ModuleMultiJack_CreateMultiJackGUIObject (&record, type);
        multiHandles.push_back (record.handle);
        Host().ModuleComponent_SetSize (record.handle, 30, 30);
        Host().ModuleComponent_SetPosition (record.handle, x, y);
        for (int i = 0; i < jacks; ++i)
            record.AddJack();
        return dynamic_cast<KXMultiJack*> (Container().GetKXComponent (record.handle).get());
    }

    std::vector<std::unique_ptr<RecordingMultiJack>> multiRecords;
    std::vector<KXHandle> multiHandles;
};

TEST_F (MultiJackTest, GrowsWhenFullAndShrinksWhenTooFree)
{
    auto* outs = MakeMultiJack ("outs", JACK_SIGNAL_PARTNER, 100, 100, 2);
    ASSERT_NE (outs, nullptr);
    EXPECT_EQ (outs->GetNumJacks(), 2);
    EXPECT_EQ (outs->GetJack (0)->name, "outs");
    EXPECT_FALSE (outs->GetJack (0)->isVisible());

    std::vector<KXJack*> ins;
    for (int i = 0; i < 9; ++i)
        ins.push_back (MakeJack ("in" + std::to_string (i), JACK_SIGNAL, 400, 10 + 45 * i));

    // Plugging the last free jack asks the module for another one.
    for (int i = 0; i < 8; ++i)
        ASSERT_NE (Cables().AddAndConnectCable (outs->GetNextEmptyJack()->id, ins[(size_t) i]->id, false), nullptr);
    EXPECT_EQ (outs->GetNumJacks(), 9);
    EXPECT_EQ (outs->CountFree(), 1);

    // Pulling cables out removes jacks while more than 6 remain and two are free.
    auto& cables = Cables().GetCables();
    Cables().DeleteCable (cables[0]->id, false);
    EXPECT_EQ (outs->GetNumJacks(), 8);
    EXPECT_EQ (outs->pendingDeletion.size(), 1);
    Cables().DeleteCable (cables[0]->id, false);
    Cables().DeleteCable (cables[0]->id, false);
    EXPECT_EQ (outs->GetNumJacks(), 6);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return outs->pendingDeletion.isEmpty(); }));
    Cables().DeleteCable (cables[0]->id, false);
    EXPECT_EQ (outs->GetNumJacks(), 6);
}

TEST_F (MultiJackTest, UndoingARemovalBringsTheJackBackAtItsPlace)
{
    auto* outs = MakeMultiJack ("outs", JACK_SIGNAL_PARTNER, 100, 100, 8);
    auto& undo = Core().GetUndoManager();
    auto* jack = outs->GetJack (3);
    const auto handle = jack->id;

    undo.beginNewTransaction ("Remove");
    outs->RemoveJack (handle, true);
    EXPECT_EQ (outs->GetNumJacks(), 7);
    EXPECT_EQ (outs->IndexOf (jack), -1);
    ASSERT_TRUE (undo.undo());
    ASSERT_EQ (outs->GetNumJacks(), 8);
    EXPECT_EQ (outs->GetJack (3)->id, handle);
    EXPECT_EQ (Container().GetKXComponent (handle).get(), outs->GetJack (3));
    ASSERT_TRUE (undo.redo());
    EXPECT_EQ (outs->GetNumJacks(), 7);

    // Without a multi-jack of that name the record fails and changes nothing.
    MultiJackUndo orphan (&Core(), MultiJackUndo::REMOVE_JACK, outs->GetJack (0));
    orphan.multiJackName = "gone";
    EXPECT_TRUE (orphan.perform());
    EXPECT_FALSE (orphan.perform());
    EXPECT_FALSE (orphan.undo());
    EXPECT_EQ (outs->GetNumJacks(), 7);
}

TEST_F (MultiJackTest, PlatterGeometry)
{
    struct Case
    {
        int jacks;
        juce::Rectangle<int> platter;
    };
    const juce::Rectangle<int> home (200, 200, 30, 30), limit (0, 0, 700, 450);
    for (const auto& c : { Case { 8, { 158, 158, 114, 114 } }, Case { 7, { 165, 165, 100, 100 } },
                           Case { 6, { 170, 170, 90, 90 } }, Case { 3, { 170, 170, 90, 90 } } })
    {
        SCOPED_TRACE (c.jacks);
        EXPECT_EQ (KXMultiJack::PlatterBounds (home, 30, 30, c.jacks, limit), c.platter);
    }
    EXPECT_EQ (KXMultiJack::PlatterBounds ({ 10, 5, 30, 30 }, 30, 30, 6, limit).getTopLeft(), juce::Point<int> (0, 0));
    EXPECT_EQ (KXMultiJack::PlatterBounds ({ 680, 430, 30, 30 }, 30, 30, 6, limit).getBottomRight(),
               juce::Point<int> (700, 450));
}

TEST_F (MultiJackTest, OpenPlatterPlacesFreeJacksCounterClockwise)
{
    Cables().Prefs().bDoJackPlatterAnimations = false;
    auto* outs = MakeMultiJack ("outs", JACK_SIGNAL_PARTNER, 200, 200, 8);
    outs->AnimateToPlatter (false);
    EXPECT_TRUE (outs->platterOpen);
    EXPECT_FALSE (outs->animating);
    EXPECT_EQ (outs->getBounds(), juce::Rectangle<int> (158, 158, 114, 114));
    EXPECT_TRUE (outs->GetJack (0)->isVisible());
    // R = 42: slot 0 at the right, (84, 42); J_k takes slot n - k.
    EXPECT_EQ (outs->GetJack (0)->getPosition(), juce::Point<int> (84, 42));
    const float step = 2.0f * 3.1415927f / 8.0f;
    for (int k = 1; k < 8; ++k)
    {
        const float a = 3.1415927f / 2.0f + (float) (8 - k) * step;
        const juce::Point<int> expected (42 + (int) (42.0f * std::sin (a)), 42 - (int) (42.0f * std::cos (a)));
        EXPECT_EQ (outs->GetJack (k)->getPosition(), expected) << k;
    }
    outs->AnimateToNormal();
    EXPECT_FALSE (outs->platterOpen);
    EXPECT_EQ (outs->getBounds(), juce::Rectangle<int> (200, 200, 30, 30));
    EXPECT_FALSE (outs->GetJack (0)->isVisible());
    Cables().Prefs().bDoJackPlatterAnimations = true;
}

TEST_F (MultiJackTest, DropOnMultiJackUsesItsNextEmptyJack)
{
    auto* outs = MakeMultiJack ("outs", JACK_SIGNAL_PARTNER, 100, 100, 2);
    auto* ins = MakeMultiJack ("ins", JACK_SIGNAL, 400, 100, 2);
    auto& undo = Core().GetUndoManager();
    undo.clearUndoHistory();

    // A drag from the closed multi-jack starts at its first jack and drops on the other's next empty jack.
    const auto down = outs->getLocalBounds().getCentre().toFloat();
    const auto target = outs->getLocalPoint (ins, ins->getLocalBounds().getCentre()).toFloat();
    outs->mouseDown (MouseAt (*outs, down, down));
    outs->mouseDrag (MouseAt (*outs, (down + target) * 0.5f, down));
    outs->mouseDrag (MouseAt (*outs, target, down));
    outs->mouseUp (MouseAt (*outs, target, down));

    ASSERT_EQ (Cables().GetCables().size(), 1);
    auto* cable = Cables().GetCables()[0];
    EXPECT_EQ (cable->getJack1 (false), ins->GetJack (0));
    EXPECT_EQ (cable->getJack2 (false), outs->GetJack (0));
    const auto colour = cable->colour;

    // The record finds its ends again by multi-jack name and index.
    ASSERT_TRUE (undo.undo());
    EXPECT_TRUE (Cables().GetCables().isEmpty());
    ASSERT_TRUE (undo.redo());
    ASSERT_EQ (Cables().GetCables().size(), 1);
    EXPECT_EQ (Cables().GetCables()[0]->getJack1 (false), ins->GetJack (0));
    EXPECT_EQ (Cables().GetCables()[0]->colour, colour);
}

TEST_F (MultiJackTest, RefusedJackMakesNoConnection)
{
    auto* outs = MakeMultiJack ("outs", JACK_SIGNAL_PARTNER, 100, 100, 1);
    auto* in = MakeJack ("in", JACK_SIGNAL, 400, 100);
    multiRecords.back()->refuse = true;
    ASSERT_NE (Cables().AddAndConnectCable (outs->GetNextEmptyJack()->id, in->id, false), nullptr);
    EXPECT_EQ (outs->GetNumJacks(), 1);
    EXPECT_EQ (outs->GetNextEmptyJack(), nullptr);
    EXPECT_EQ (Cables().GetCables().size(), 1);
}
