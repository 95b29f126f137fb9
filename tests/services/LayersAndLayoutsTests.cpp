/*
 * Checks two ways a module switches what its panel shows: layers, which show one set of a group's
 * children, and layouts, which place the panel's controls and resize the panel. Components are
 * made through the fixture and known by handle; the tests change them through host calls and read
 * the result from the widgets behind the handles. Layers and layouts are found by name without
 * regard to letter case, and equal names may exist side by side. Layer changes made on another
 * thread are applied once the message thread dispatches them, while those made on the test's own
 * thread show at once.
 */
#include "ServicesFixture.h"

#include "gui/KXComponentContainer.h"
#include "gui/KXLayout.h"

#include <functional>
#include <thread>

class LayersAndLayouts : public ServicesTest
{
protected:
    KXHost& Host() { return *First().host; }
    KXContainer& Panel() { return First().Panel(); }
    // The handle must belong to a live component, because the lookup result is used without a
    // check.
    juce::Component& Widget (KXHandle h) { return *Component (First(), h)->widget; }
    // The handle must be a group's: for a knob the cast gives null, which is dereferenced here.
    KXComponentContainer& Group (KXHandle h) { return *dynamic_cast<KXComponentContainer*> (Component (First(), h)); }
    bool Visible (KXHandle h) { return Widget (h).isVisible(); }
};

TEST_F (LayersAndLayouts, LayersShowOneSetOfChildrenAtATime)
{
    const auto group = MakeGroup (First(), "Pages");
    const auto a = MakeKnob (First(), "A");
    const auto b = MakeKnob (First(), "B");
    ASSERT_TRUE (Host().ModuleComponentContainer_AddChildComponent (group, a));
    ASSERT_TRUE (Host().ModuleComponentContainer_AddChildComponent (group, b));
    EXPECT_EQ (Widget (a).getParentComponent(), &Widget (group));

    // The first layer of a visible group has no members yet: every child hides at once.
    Host().ModuleComponentContainer_AddLayer (group, "Osc");
    EXPECT_FALSE (Visible (a));
    EXPECT_FALSE (Visible (b));

    Host().ModuleComponentContainer_AddLayer (group, "Filter");
    Host().ModuleComponentContainer_AddComponentToLayer (group, a, "osc");
    Host().ModuleComponentContainer_AddComponentToLayer (group, b, "Filter");
    EXPECT_FALSE (Visible (a)) << "membership alone changes no visibility";

    // "OSC" finds the layer added as "Osc". Showing it reveals its member a and hides b, which
    // belongs only to "Filter".
    Host().ModuleComponentContainer_ShowLayer (group, "OSC");
    EXPECT_TRUE (Visible (a));
    EXPECT_FALSE (Visible (b));
    Host().ModuleComponentContainer_ShowLayer (group, "filter");
    EXPECT_FALSE (Visible (a));
    EXPECT_TRUE (Visible (b));
    // An unknown layer name leaves the current layer showing instead of hiding all the children.
    Host().ModuleComponentContainer_ShowLayer (group, "nope");
    EXPECT_TRUE (Visible (b));

    // Child a is the one to check, since b was already visible from the "Filter" layer.
    Host().ModuleComponentContainer_ShowAllChildren (group);
    EXPECT_TRUE (Visible (a));

    // Leaving the group drops the child from every layer; it stays a panel component.
    ASSERT_TRUE (Host().ModuleComponentContainer_RemoveChildComponent (group, b));
    EXPECT_FALSE (Group (group).ComponentBelongsToLayer (Component (First(), b), "Filter"));
    // The widget has no parent now, yet the handle still resolves, so removal detaches the control
    // without freeing it.
    EXPECT_EQ (Widget (b).getParentComponent(), nullptr);
}

TEST_F (LayersAndLayouts, LayerChangesFromAModuleThreadWaitForTheMessageThread)
{
    const auto group = MakeGroup (First(), "Pages");
    const auto a = MakeKnob (First(), "A");
    const auto b = MakeKnob (First(), "B");
    Host().ModuleComponentContainer_AddLayer (group, "Osc");
    Host().ModuleComponentContainer_AddLayer (group, "Filter");
    // Neither knob was added as a child first; putting it in a layer does that as well.
    Host().ModuleComponentContainer_AddComponentToLayer (group, a, "Osc");
    Host().ModuleComponentContainer_AddComponentToLayer (group, b, "Filter");
    Host().ModuleComponentContainer_ShowLayer (group, "Osc");
    ASSERT_TRUE (Visible (a));

    // Joining at once means the call has returned before the test goes on, while no message has
    // been pumped yet. This works because layer calls queue their change and return; a call that
    // waited for the message thread would hang in the join.
    auto fromModuleThread = [] (const std::function<void()>& call) {
        std::thread module (call);
        module.join();
    };

    fromModuleThread ([&] { Host().ModuleComponentContainer_ShowLayer (group, "filter"); });
    EXPECT_TRUE (Visible (a)) << "nothing changes on the module's thread";
    EXPECT_TRUE (PumpMessagesUntil ([&] { return Visible (b) && ! Visible (a); }));

    fromModuleThread ([&] { Host().ModuleComponentContainer_ShowAllChildren (group); });
    EXPECT_TRUE (PumpMessagesUntil ([&] { return Visible (a) && Visible (b); }));

    // Of changes queued together the latest one holds.
    fromModuleThread ([&] {
        Host().ModuleComponentContainer_ShowLayer (group, "Filter");
        Host().ModuleComponentContainer_ShowAllChildren (group);
        Host().ModuleComponentContainer_ShowLayer (group, "Osc");
    });
    EXPECT_TRUE (PumpMessagesUntil ([&] { return Visible (a) && ! Visible (b); }));
    EXPECT_TRUE (Visible (a));
}

TEST_F (LayersAndLayouts, LayerListEdgeCases)
{
    const auto hidden = MakeGroup (First(), "Hidden");
    const auto a = MakeKnob (First(), "A");
    Host().ModuleComponentContainer_AddChildComponent (hidden, a);
    // The group must be hidden before its first layer is added; in a visible group that step would
    // hide a.
    Host().ModuleComponent_SetVisible (hidden, false);
    Host().ModuleComponentContainer_AddLayer (hidden, "First");
    EXPECT_TRUE (Visible (a)) << "a hidden group shows nothing on its first layer";

    auto& group = Group (hidden);
    Host().ModuleComponentContainer_AddLayer (hidden, "Twin");
    Host().ModuleComponentContainer_AddLayer (hidden, "twin");
    Host().ModuleComponentContainer_AddComponentToLayer (hidden, a, "Twin");
    // Names are not made unique: "First", "Twin" and "twin" count as three layers with indices 0
    // to 2, so -1 and 3 lie just outside and give an empty name.
    EXPECT_EQ (group.GetNumLayers(), 3);
    EXPECT_EQ (group.GetLayerName (-1), "");
    EXPECT_EQ (group.GetLayerName (3), "");
    EXPECT_EQ (group.GetLayerName (2), "twin");
    // Lookups take the first of two equal names.
    EXPECT_TRUE (group.ComponentBelongsToLayer (Component (First(), a), "TWIN"));
    // Removal differs from lookup: it takes out all layers whose name matches in any letter case,
    // so three layers become one.
    group.RemoveLayer ("Twin");
    EXPECT_EQ (group.GetNumLayers(), 1);

    // Adding to a layer makes the control a child; removing it from the layer keeps it a child.
    const auto b = MakeKnob (First(), "B");
    Host().ModuleComponentContainer_AddComponentToLayer (hidden, b, "First");
    EXPECT_TRUE (group.HasChild (Component (First(), b)));
    Host().ModuleComponentContainer_RemoveComponentFromLayer (hidden, b, "First");
    EXPECT_FALSE (group.ComponentBelongsToLayer (Component (First(), b), "First"));
    EXPECT_TRUE (group.HasChild (Component (First(), b)));

    // Unknown handles, a knob as group and empty names do nothing.
    Host().ModuleComponentContainer_AddLayer (a, "x");
    Host().ModuleComponentContainer_AddComponentToLayer (hidden, 999999, "First");
    Host().ModuleComponentContainer_AddComponentToLayer (hidden, b, "");
    EXPECT_FALSE (Host().ModuleComponentContainer_AddChildComponent (999999, b));
    // b was taken out of "First" above, so this also shows that the calls with bad arguments did
    // not put it back.
    EXPECT_FALSE (group.ComponentBelongsToLayer (Component (First(), b), "First"));
}

TEST_F (LayersAndLayouts, SwitchingLayoutsPlacesControlsAndResizesThePanel)
{
    const auto a = MakeKnob (First(), "A");
    const auto b = MakeKnob (First(), "B");
    const auto loose = MakeKnob (First(), "Loose");
    const auto group = MakeGroup (First(), "Group");
    const auto inGroup = MakeKnob (First(), "InGroup");
    Host().ModuleComponentContainer_AddChildComponent (group, inGroup);

    Host().ModuleLayout_CreateLayoutObject ("Small", 400, 300);
    Host().ModuleLayout_CreateLayoutObject ("Large", 900, 600);
    // The result tells whether the layout was found, not whether an entry was made. A repeated
    // control, a control in a group and an unknown handle all answer true, and only the missing
    // layout answers false.
    EXPECT_TRUE (Host().ModuleLayout_AddChildControl ("Small", a, 10, 20));
    EXPECT_TRUE (Host().ModuleLayout_AddChildControl ("small", a, 99, 99)) << "the first position stays";
    EXPECT_TRUE (Host().ModuleLayout_AddChildControl ("Large", a, 500, 400));
    EXPECT_TRUE (Host().ModuleLayout_AddChildControl ("Large", b, 30, 40));
    EXPECT_TRUE (Host().ModuleLayout_AddChildControl ("Large", inGroup, 1, 1));
    EXPECT_TRUE (Host().ModuleLayout_AddChildControl ("Large", 999999, 1, 1));
    EXPECT_FALSE (Host().ModuleLayout_AddChildControl ("Missing", a, 1, 1));
    // Four calls named "Large", but only a and b made entries; the grouped knob and the unknown
    // handle did not.
    EXPECT_EQ (Panel().GetLayout ("Large")->GetNumEntries(), 2);

    // The GUI manager shows the panel alone, as an editor without toolbar would size it.
    auto& gui = First().Gui();
    gui.setSize (Panel().getWidth(), Panel().getHeight());
    const auto guiBefore = gui.getBounds();

    Host().ModuleLayout_ShowLayout ("Small");
    EXPECT_STREQ (Host().currentLayoutName, "Small");
    EXPECT_EQ (Widget (a).getPosition(), juce::Point<int> (10, 20));
    EXPECT_TRUE (Visible (a));
    EXPECT_FALSE (Visible (b));
    EXPECT_FALSE (Visible (loose));
    EXPECT_TRUE (Visible (inGroup)) << "controls in a group keep their own visibility";
    EXPECT_EQ (Panel().getWidth(), 400);
    EXPECT_EQ (Panel().getHeight(), 300);
    EXPECT_EQ (Panel().GetPanelSize(), juce::Rectangle<int> (0, 0, 400, 300));
    // The GUI grows or shrinks by as much as the panel does. The panel starts at 700 by 450, so
    // "Small" makes the GUI 300 narrower.
    EXPECT_EQ (gui.getWidth() - guiBefore.getWidth(), 400 - 700);

    Host().ModuleLayout_ShowLayout ("Large");
    EXPECT_EQ (Widget (a).getPosition(), juce::Point<int> (500, 400));
    EXPECT_EQ (Widget (b).getPosition(), juce::Point<int> (30, 40));
    EXPECT_TRUE (Visible (a));
    EXPECT_TRUE (Visible (b));
    EXPECT_FALSE (Visible (loose));
    EXPECT_EQ (Panel().getWidth(), 900);
    EXPECT_EQ (Panel().getHeight(), 600);
    // The change is measured from the starting size and not from "Small": 900 - 700 is 200 wider,
    // and 600 - 450 is 150 higher.
    EXPECT_EQ (gui.getWidth() - guiBefore.getWidth(), 900 - 700);
    EXPECT_EQ (gui.getHeight() - guiBefore.getHeight(), 600 - 450);
}

TEST_F (LayersAndLayouts, ShowingByNameFollowsTheCurrentLayoutName)
{
    const auto a = MakeKnob (First(), "A");
    Host().ModuleLayout_CreateLayoutObject ("Main", 500, 400);
    Host().ModuleLayout_AddChildControl ("Main", a, 5, 5);
    Host().ModuleLayout_ShowLayout ("Main");
    ASSERT_EQ (Widget (a).getPosition(), juce::Point<int> (5, 5));

    // The same name again does nothing; the name in other letter case shows it again.
    Host().ModuleComponent_SetPosition (a, 70, 70);
    Host().ModuleLayout_ShowLayout ("Main");
    EXPECT_EQ (Widget (a).getPosition(), juce::Point<int> (70, 70));
    // The check for the current name is exact while the lookup ignores case, so "MAIN" counts as a
    // change and still finds "Main".
    Host().ModuleLayout_ShowLayout ("MAIN");
    EXPECT_EQ (Widget (a).getPosition(), juce::Point<int> (5, 5));

    // A name without a layout is recorded; once the layout exists it takes a call with another name first.
    Host().ModuleLayout_ShowLayout ("Later");
    EXPECT_STREQ (Host().currentLayoutName, "Later");
    Host().ModuleLayout_CreateLayoutObject ("Later", 300, 200);
    Host().ModuleLayout_ShowLayout ("Later");
    // "Later" was already recorded as current when it had no layout, so this call counted as a
    // repeat and the panel kept its size. Showing "Main" in between clears the way.
    EXPECT_NE (Panel().getWidth(), 300);
    Host().ModuleLayout_ShowLayout ("Main");
    Host().ModuleLayout_ShowLayout ("Later");
    EXPECT_EQ (Panel().getWidth(), 300);

    // Names of 1024 bytes or more are ignored.
    const std::string longName (1024, 'x');
    Host().ModuleLayout_ShowLayout (longName.c_str());
    EXPECT_STREQ (Host().currentLayoutName, "Later");

    // Empty names can be made but never found; freeing takes the first of equal names.
    Host().ModuleLayout_CreateLayoutObject (nullptr, 10, 10);
    EXPECT_EQ (Panel().GetLayout (""), nullptr);
    // Now "Main", 500 wide, and "main", 1 wide, both exist. Freeing "MAIN" removes the older one,
    // so the lookup for "Main" finds the layout of width 1.
    Host().ModuleLayout_CreateLayoutObject ("main", 1, 1);
    Host().ModuleLayout_FreeLayoutObject ("MAIN");
    ASSERT_NE (Panel().GetLayout ("Main"), nullptr);
    EXPECT_EQ (Panel().GetLayout ("Main")->GetWidth(), 1);
}

TEST_F (LayersAndLayouts, AFreedControlLeavesEveryLayout)
{
    const auto a = MakeKnob (First(), "A");
    const auto b = MakeKnob (First(), "B");
    Host().ModuleLayout_CreateLayoutObject ("One", 500, 400);
    Host().ModuleLayout_AddChildControl ("One", a, 1, 1);
    Host().ModuleLayout_AddChildControl ("One", b, 2, 2);

    Host().ModuleComponent_FreeComponent (a);
    // The test has freed this component itself, so its handle leaves the fixture's list of made
    // components. The handle must be in that list, since erasing the end iterator is not allowed.
    First().made.erase (std::find (First().made.begin(), First().made.end(), a));
    EXPECT_EQ (Panel().GetLayout ("One")->GetNumEntries(), 1);
    // Showing the layout after the free proves that no entry for a is left to be placed and that
    // b's entry still works.
    Host().ModuleLayout_ShowLayout ("One");
    EXPECT_EQ (Widget (b).getPosition(), juce::Point<int> (2, 2));
}
