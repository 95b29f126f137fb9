/*
 * Calls the host's component operations by handle, on the message thread and from other threads,
 * and checks what each call leaves on the widget, the module's record, the automation parameter
 * and the deferred queue. Off the message thread, a value, visibility, enabling or position change
 * waits in the queue until a tick applies it, while size, freeing and undo changes are refused. A
 * handle that resolves to no component must change nothing and queue nothing. Assigning a
 * controller id creates a knob's parameter, so that call precedes every use of the parameter.
 */
#include "PanelFixture.h"

#include "core/AutomationParam.h"
#include "core/base/MessageConstants.h"
#include "prefs/RealtimeLog.h"

#include <cmath>
#include <thread>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
// CallHost takes this number together with the argument types spelled out at the call, so the two
// must agree.
constexpr int UPDATE_GUI_VALUE = 20;

/** A component with a plain widget, registered like a module's component. */
struct PlainControl : juce::Component, KXComponent
{
    // juce::Component is the first base, so the widget passed on as `this` is already constructed
    // when KXComponent receives it.
    explicit PlainControl (KXCore* core) : KXComponent (core, this) {}
};

/** Every common component operation with one handle. Returns the number of queries that answered true. */
int CallEveryOperation (KXHost& host, KXHandle h, int child)
{
    // Only the two child operations give an answer to count, so 0 means both were refused. Effects
    // of the other calls have to be checked on the widgets by the caller.
    int answeredTrue = 0;
    host.ModuleComponent_UpdateGUIValue (h, 0.9, true);
    answeredTrue += host.ModuleComponent_AddChildComponent (h, child) ? 1 : 0;
    answeredTrue += host.ModuleComponent_RemoveChildComponent (h, child) ? 1 : 0;
    host.ModuleComponent_SetCanBeAutomated (h, true);
    host.ModuleComponent_SetZOrder (h, 0);
    host.ModuleComponent_SetTransparency (h, 0.5);
    host.ModuleComponent_SetSkin (h, "blue");
    host.ModuleComponent_SetEnabled (h, false);
    host.ModuleComponent_SetVisible (h, false);
    host.ModuleComponent_SetPosition (h, 3, 4);
    host.ModuleComponent_SetSize (h, 5, 6);
    host.ModuleComponent_SetWantsMouseNotifications (h, true);
    host.ModuleComponent_SetControllerID (h, 7);
    host.ModuleComponent_DoNotAllowUndo (h);
    host.ModuleComponent_SendMouseNotificationsWhenDisabled (h, true);
    // Freeing comes last, so a handle that wrongly resolved would still have a component for all
    // the calls above it.
    host.ModuleComponent_FreeComponent (h);
    return answeredTrue;
}
} // namespace

TEST_F (PanelTest, AThousandValuesFromAThreadEndOnTheWidgetAndNeverReachTheModule)
{
    const auto handle = MakeKnob ("stream", 0.0, 1000.0);
    // This call creates the parameter that the listener below is attached to; before it
    // autoParameter is null.
    host->ModuleComponent_SetControllerID (handle, 0);
    auto* knob = Knob (handle);
    HostListener hostSide;
    knob->autoParameter.load()->addListener (&hostSide);

    std::atomic<bool> done { false };
    std::atomic<int> mostPending { 0 };
    std::thread moduleThread ([&] {
        for (int i = 1; i <= 1000; ++i)
        {
            // The final false keeps the value from the host, which the empty hostSide list
            // confirms at the end.
            CallHost<void, KXHandle, double, bool> (UPDATE_GUI_VALUE, handle, (double) i, false);
            // The knob pointer only names the target here; it is not touched off the message thread.
            mostPending = juce::jmax (mostPending.load(), Queue().NumPendingFor (knob, TSUpdaterBase::KIND_SET_VALUE));
        }
        done = true;
    });
    // Both conditions are needed: the queue can be empty between two values, and `done` alone says
    // nothing about the last action. Once `done` is set no more values are added, so an empty
    // queue then means 1000 has been applied.
    const bool settled = PumpMessagesUntil ([&] { return done && Queue().NumPending() == 0; }, 30000);
    // Joined before the first ASSERT, because a failed ASSERT returns from the test and destroying
    // a joinable std::thread terminates the program.
    moduleThread.join();

    ASSERT_TRUE (settled);
    EXPECT_DOUBLE_EQ (knob->getValue(), 1000.0);
    EXPECT_EQ (Record (handle).timesHeard, 0) << "the module heard its own value back";
    // A newer value replaces the waiting one of the same knob and kind, so the peak stays at one
    // however far the message thread lags behind.
    EXPECT_EQ (mostPending, 1) << "two value actions were pending for one knob";
    EXPECT_TRUE (hostSide.values.empty()) << "a value the module kept from the host reached it";
    // The parameter still follows the value: 1000 in the range 0..1000 is 1.0 normalized. Only the
    // notification to its listeners is held back.
    EXPECT_FLOAT_EQ (knob->autoParameter.load()->getValue(), 1.0f);
    knob->autoParameter.load()->removeListener (&hostSide);
}

TEST_F (PanelTest, BadHandlesDoNothingFromAnyThread)
{
    const auto live = MakeKnob ("bystander");
    auto* knob = Knob (live);
    // These bounds differ from the position 3, 4 and size 5, 6 that CallEveryOperation sets, so a
    // call that hit this knob by mistake would show.
    knob->setBounds (10, 20, 30, 40);

    const auto freed = MakeKnob ("freed");
    host->ModuleComponent_FreeComponent (freed);

    // A handle of another instance is unknown here.
    std::unique_ptr<KxpluginAudioProcessor> other (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
    ASSERT_TRUE (other->GetCore()->CreateHost (8));
    auto* otherHost = other->GetCore()->GetHost();
    // Declared after `other` and therefore destroyed before it, which is why the knob using this
    // record is freed and the processor reset by hand at the end.
    RecordingKnob otherRecord ("elsewhere");
    const auto elsewhere = otherHost->ModuleKnob_CreateKnobGUIObject (&otherRecord, 0.0, 1.0, 0.0);
    ASSERT_NE (elsewhere, 0);

    // In order: zero, a negative number, a handle that was valid until its knob was freed, one
    // that is valid in another instance, and one above the generator's current value.
    const KXHandle badHandles[] = { 0, -1, freed, elsewhere, idGenerator.load() + 1000 };
    for (const auto bad : badHandles)
    {
        EXPECT_EQ (CallEveryOperation (*host, bad, (int) live), 0) << bad;
        // Starts at -1, so the check for 0 also fails if the thread never stores a result.
        int answeredOffThread = -1;
        std::thread ([&] { answeredOffThread = CallEveryOperation (*host, bad, (int) live); }).join();
        EXPECT_EQ (answeredOffThread, 0) << bad;
    }

    // The off-thread calls must fail at the handle lookup, before an action is queued, or entries
    // would be left here.
    EXPECT_EQ (Queue().NumPending(), 0);
    EXPECT_NE (Knob (live), nullptr);
    EXPECT_EQ (knob->getBounds(), juce::Rectangle<int> (10, 20, 30, 40));
    EXPECT_TRUE (knob->isVisible());
    EXPECT_TRUE (knob->isEnabled());
    EXPECT_FLOAT_EQ (knob->getAlpha(), 1.0f);
    // A controller id of 7 reaching this knob would have created a parameter.
    EXPECT_EQ (knob->autoParameter.load(), nullptr);
    EXPECT_TRUE (knob->allowUndo);
    EXPECT_EQ (Record (live).timesHeard, 0);

    // Looked up in the other instance's own container, to show that freeing the same handle number
    // through this host left that knob alive.
    auto* otherKnob = dynamic_cast<KXKnob*> (
        other->GetCore()->GetGuiManager()->GetContainer()->GetKXComponent (elsewhere).get());
    ASSERT_NE (otherKnob, nullptr);
    EXPECT_TRUE (otherKnob->isVisible());
    EXPECT_EQ (otherRecord.timesHeard, 0);
    otherHost->ModuleComponent_FreeComponent (elsewhere);
    other.reset();
}

TEST_F (PanelTest, OnlyTheMessageThreadChangesWhatHasNoDeferredPath)
{
    const auto handle = MakeKnob ("guarded");
    auto* knob = Knob (handle);
    // Freeing sits between the other two calls: had it worked, the handle would no longer resolve
    // to the same knob below.
    std::thread ([&] {
        host->ModuleComponent_SetSize (handle, 50, 50);
        host->ModuleComponent_FreeComponent (handle);
        host->ModuleComponent_DoNotAllowUndo (handle);
    }).join();
    ASSERT_EQ (Knob (handle), knob);
    // The knob was never given bounds, so a width of 0 means the 50 by 50 size was not applied.
    EXPECT_EQ (knob->getWidth(), 0);
    EXPECT_TRUE (knob->allowUndo);
    // The refusal was logged from another thread through RealtimeLog, so it is drained before the
    // log is searched.
    RealtimeLog::Drain();
    EXPECT_GE (log.IndexOfPrefix ("ModuleComponent_SetSize: called off the message thread"), 0);
}

TEST_F (PanelTest, AModuleValueReachesTheHostOnlyWhenAskedAndChanged)
{
    const auto handle = MakeKnob ("cutoff", 0.0, 10.0);
    host->ModuleComponent_SetControllerID (handle, 1);
    auto* knob = Knob (handle);
    HostListener hostSide;
    knob->autoParameter.load()->addListener (&hostSide);

    // In the range 0..10 the value 5.0 is 0.5 normalized. The second identical call changes
    // nothing, so the host hears 0.5 once.
    host->ModuleComponent_UpdateGUIValue (handle, 5.0, true);
    host->ModuleComponent_UpdateGUIValue (handle, 5.0, true);
    EXPECT_EQ (hostSide.values, std::vector<float> { 0.5f });
    EXPECT_DOUBLE_EQ (knob->getValue(), 5.0);

    // With false the parameter still takes 0.2, but its listeners are not told and the list keeps
    // its single entry.
    host->ModuleComponent_UpdateGUIValue (handle, 2.0, false);
    EXPECT_EQ (hostSide.values.size(), 1u);
    EXPECT_FLOAT_EQ (knob->autoParameter.load()->getValue(), 0.2f);
    EXPECT_DOUBLE_EQ (knob->getValue(), 2.0);
    EXPECT_EQ (Record (handle).timesHeard, 0);
    knob->autoParameter.load()->removeListener (&hostSide);
}

TEST_F (PanelTest, TheFirstControllerIDMakesTheParameterLaterOnesOnlyMoveTheIndex)
{
    const auto handle = MakeKnob ("resonance", 0.0, 1.0, 0.0, "Resonance");
    host->ModuleComponent_SetControllerID (handle, 4);
    auto* knob = Knob (handle);
    auto* parameter = knob->autoParameter.load();
    ASSERT_NE (parameter, nullptr);
    EXPECT_EQ (knob->controllerID, 4);
    EXPECT_FALSE (parameter->isDiscrete());
    EXPECT_EQ (parameter->getName (100), "Resonance");

    // The second id must keep the same parameter object, since whoever holds a pointer to it would
    // otherwise be left with a stale one. Only the index moves from 4 to 9.
    host->ModuleComponent_SetControllerID (handle, 9);
    EXPECT_EQ (knob->autoParameter.load(), parameter);
    EXPECT_EQ (knob->controllerID, 9);
}

TEST_F (PanelTest, TransparencyIsClampedIntoOpacity)
{
    const auto handle = MakeKnob ("glass");
    auto* knob = Knob (handle);
    // Opacity is one minus transparency, held to 0..1: 0.25 gives 0.75, 1.5 would give -0.5 and
    // ends at 0, -3.0 would give 4 and ends at 1. NaN ends fully opaque.
    const std::pair<double, float> cases[] = { { 1.5, 0.0f }, { -3.0, 1.0f }, { 0.25, 0.75f }, { std::nan (""), 1.0f } };
    for (const auto& [transparency, alpha] : cases)
    {
        host->ModuleComponent_SetTransparency (handle, transparency);
        // JUCE keeps a component's alpha in eight bits, so the value read back can be off by up to
        // one step of 1/255.
        EXPECT_NEAR (knob->getAlpha(), alpha, 1.0f / 255.0f) << transparency;
    }
}

TEST_F (PanelTest, ZOrderMovesTheWidgetAmongItsSiblings)
{
    const auto a = MakeKnob ("a"), b = MakeKnob ("b"), c = MakeKnob ("c");
    auto& container = Container();
    auto* knobA = Knob (a);
    knobA->setBounds (1, 2, 3, 4);
    juce::ignoreUnused (b, c);

    // JUCE paints children in index order, so -1 puts the knob last and on top of its siblings,
    // while 0 puts it first and behind them.
    host->ModuleComponent_SetZOrder (a, -1);
    EXPECT_EQ (container.getIndexOfChildComponent (knobA), container.getNumChildComponents() - 1);
    host->ModuleComponent_SetZOrder (a, 0);
    EXPECT_EQ (container.getIndexOfChildComponent (knobA), 0);
    EXPECT_EQ (knobA->getBounds(), juce::Rectangle<int> (1, 2, 3, 4));
    EXPECT_TRUE (knobA->isVisible());
}

TEST_F (PanelTest, ChildrenMoveBetweenWidgetsAndNeedBothWidgets)
{
    const auto parent = MakeKnob ("parent"), child = MakeKnob ("child");
    // Registered with a null widget, so its handle resolves but there is nothing to place in the
    // component tree.
    KXComponent widgetless (core, nullptr);
    Container().AddKXComponent (&widgetless);

    EXPECT_TRUE (host->ModuleComponent_AddChildComponent (parent, (int) child));
    EXPECT_EQ (Knob (child)->getParentComponent(), Knob (parent));
    EXPECT_TRUE (host->ModuleComponent_RemoveChildComponent (parent, (int) child));
    // Removing a child leaves it without a parent; it does not go back to the container it was in
    // before.
    EXPECT_EQ (Knob (child)->getParentComponent(), nullptr);
    EXPECT_EQ (Knob (parent)->getParentComponent(), &Container());

    // The three refusals are a child without a widget, a parent without a widget and a child id
    // that is unknown.
    EXPECT_FALSE (host->ModuleComponent_AddChildComponent (parent, (int) widgetless.id));
    EXPECT_FALSE (host->ModuleComponent_AddChildComponent (widgetless.id, (int) child));
    EXPECT_FALSE (host->ModuleComponent_AddChildComponent (parent, (int) (idGenerator.load() + 50)));
    // The component lives on this function's stack, so the container has to let go of it before
    // the scope ends.
    Container().RemoveKXComponent (&widgetless);
}

TEST_F (PanelTest, FlagsForMouseAndUndoAreStoredOnTheComponent)
{
    PlainControl plain (core);
    Container().AddKXComponent (&plain);

    host->ModuleComponent_SetWantsMouseNotifications (plain.id, false);
    // Both start as true, so the false results below can only come from the component.
    bool self = true, children = true;
    plain.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);

    host->ModuleComponent_SetWantsMouseNotifications (plain.id, true);
    plain.getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (plain.wantsMouseNotifications);
    EXPECT_TRUE (self);
    EXPECT_TRUE (children);

    host->ModuleComponent_SendMouseNotificationsWhenDisabled (plain.id, true);
    host->ModuleComponent_DoNotAllowUndo (plain.id);
    EXPECT_TRUE (plain.mouseNotificationsWhenDisabled);
    EXPECT_FALSE (plain.allowUndo);
    Container().RemoveKXComponent (&plain);
}

TEST_F (PanelTest, VisibilityEnablingAndPositionFromAThreadFollowAtTheTick)
{
    const auto handle = MakeKnob ("mover");
    auto* knob = Knob (handle);
    std::thread ([&] {
        // Three different kinds of change, so none replaces another and all three are pending.
        host->ModuleComponent_SetVisible (handle, false);
        host->ModuleComponent_SetEnabled (handle, false);
        host->ModuleComponent_SetPosition (handle, 33, 44);
    }).join();
    EXPECT_TRUE (knob->isVisible());
    EXPECT_EQ (Queue().NumPending(), 3);

    Tick();
    EXPECT_FALSE (knob->isVisible());
    EXPECT_FALSE (knob->isEnabled());
    EXPECT_EQ (knob->getPosition(), juce::Point<int> (33, 44));

    // On the message thread the size applies at once, without a tick, and keeps the position set
    // by the deferred move.
    host->ModuleComponent_SetSize (handle, 20, 30);
    EXPECT_EQ (knob->getBounds(), juce::Rectangle<int> (33, 44, 20, 30));
}
