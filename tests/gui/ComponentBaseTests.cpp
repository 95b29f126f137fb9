/*
 * Exercises the behaviour a control inherits from KXComponent: handles, value hand-off,
 * destruction, MPE assignment, typed values, tooltips, host automation, skins, zoom and MIDI-learn
 * bounds. The tests run on the PanelTest fixture, which supplies the core, module and container
 * they share. Small probes replace the far ends: a subclass records what the base passes down,
 * listeners record what it announces, and module records show what reached the module. Most tests
 * therefore drive one base method and then compare the recorded calls, including those that must
 * not happen. Settings changed on shared objects are put back before a test ends.
 */
#include "PanelFixture.h"

#include "core/AutomationParam.h"
#include "core/base/MessageConstants.h"
#include "gui/KXComponent.h"
#include "gui/ResourceManager.h"
#include "midi/MPEManager.h"
#include "prefs/KXPrefs.h"

#include <cmath>
#include <limits>
#include <thread>

namespace
{
/** A component without widget that records the values the base hands on. */
struct ValueProbe : KXComponent
{
    struct Call
    {
        double value;
        bool updateWidget, notifyModule, thirdFlag;
    };

    explicit ValueProbe (KXCore* core) : KXComponent (core, nullptr) {}
    // Doesn't forward to the base, so a call leaves no trace except its entry in calls, in the
    // order received.
    void SetComponentValue (double value, bool updateWidget, bool notifyModule, bool thirdFlag) override
    {
        calls.push_back ({ value, updateWidget, notifyModule, thirdFlag });
    }

    std::vector<Call> calls;
};

struct DestructionListener : KXComponentListener
{
    // Keeps the pointer only as an address to compare; the component behind it is on its way out
    // and must not be used later through told.
    void ComponentBeingDestroyed (KXComponent* component) override { told.push_back (component); }
    std::vector<KXComponent*> told;
};

// Serialises a tree to JUCE's binary form, the shape in which a skin sits in the "data" property
// of its resource.
juce::MemoryBlock Bytes (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

/** A resource tree with two knob skins, "blue" and "red". */
juce::ValueTree TwoKnobSkins (const juce::String& blueId, const juce::String& redId)
{
    juce::ValueTree resources ("resources");
    juce::ValueTree knobLookup ("knob");
    // Only the first pair spells out its type; the element type of the list is deduced from it,
    // and the braces of the second are converted to it.
    for (const auto& [skinName, id] : { std::pair<juce::String, juce::String> { "blue", blueId }, { "red", redId } })
    {
        juce::ValueTree skin ("skin");
        skin.setProperty ("ID", id, nullptr);
        skin.setProperty ("Name", skinName, nullptr);
        skin.appendChild (juce::ValueTree ("Sections"), nullptr);

        juce::ValueTree resource ("resource");
        resource.setProperty ("id", id, nullptr);
        resource.setProperty ("type", CorvResource::TYPE_SKIN, nullptr);
        resource.setProperty ("data", Bytes (skin), nullptr);
        resources.appendChild (resource, nullptr);
        // The lookup maps name to id, while the resource list above holds id and data. A skin name
        // can be resolved only when both sides carry the same id.
        knobLookup.setProperty (skinName, id, nullptr);
    }
    juce::ValueTree lookup ("resourceLookup");
    lookup.appendChild (knobLookup, nullptr);

    juce::ValueTree rez ("rez");
    rez.setProperty ("apiVersion", 8, nullptr);
    rez.appendChild (resources, nullptr);
    rez.appendChild (lookup, nullptr);
    return rez;
}
} // namespace

// With first.id = 1, raising second to 401 makes the next handle 402. Setting third to 50 doesn't
// pull the counter back, so fourth gets 403 and can't collide with a handle given out earlier.
TEST_F (PanelTest, HandlesFollowTheCounterAndSetIDOnlyEverRaisesIt)
{
    juce::Component widget;
    KXComponent first (core, &widget), second (core, nullptr);
    EXPECT_EQ (second.id, first.id + 1);
    EXPECT_EQ (widget.getComponentID(), juce::String (first.id));
    EXPECT_FALSE (widget.getWantsKeyboardFocus());

    second.SetID (first.id + 400, false);
    KXComponent third (core, nullptr);
    EXPECT_EQ (third.id, first.id + 401);

    third.SetID (50, false);
    KXComponent fourth (core, nullptr);
    EXPECT_EQ (fourth.id, first.id + 402);

    // A negative ID is accepted and, with the second argument true, written to the widget as text;
    // the counter still stays above the last handle.
    first.SetID (-7, true);
    EXPECT_EQ (widget.getComponentID(), "-7");
    EXPECT_GT (idGenerator.load(), fourth.id);
}

// Values outside 0 to 1 are clamped before SetComponentValue sees them: 1.7 arrives as 1.0 and
// -0.2 as 0.0. The first two flags pass unchanged, but the third arrives false although true was
// given.
TEST_F (PanelTest, NormalizedValueIsClampedAndPassedOnWithoutTheThirdFlag)
{
    ValueProbe probe (core);
    const std::pair<double, double> cases[] = { { 1.7, 1.0 }, { -0.2, 0.0 }, { 0.25, 0.25 } };
    for (const auto& [given, passed] : cases)
    {
        probe.calls.clear();
        probe.SetComponentNormalized (given, true, false, true);
        ASSERT_EQ (probe.calls.size(), 1u) << given;
        EXPECT_DOUBLE_EQ (probe.calls[0].value, passed) << given;
        EXPECT_TRUE (probe.calls[0].updateWidget);
        EXPECT_FALSE (probe.calls[0].notifyModule);
        EXPECT_FALSE (probe.calls[0].thirdFlag);
    }
}

TEST_F (PanelTest, DestructionLeavesTheRegistryTellsListenersAndKeepsTheModuleOutOfIt)
{
    RecordingKnob record ("doomed");
    auto* component = new KXComponent (core, nullptr);
    component->moduleComponent = &record;
    Container().AddKXComponent (component);
    // Copied now because the registry lookup at the end needs the handle after the component has
    // gone.
    const auto handle = component->id;

    TMPEMapping mapping;
    // The record is already attached, so this assignment gives it exactly one true. Clearing by
    // SetMPEInfo (nullptr) would add a false, which is what the destructor must not do.
    component->SetMPEInfo (&mapping);
    ASSERT_EQ (record.mpeCalls, std::vector<bool> { true });

    DestructionListener listener;
    component->AddListener (&listener);
    juce::WeakReference<KXComponent> weak (component);

    delete component;

    EXPECT_EQ (record.mpeCalls, std::vector<bool> { true }) << "the module heard of the MPE copy going";
    EXPECT_EQ (listener.told, std::vector<KXComponent*> { component });
    EXPECT_EQ (weak.get(), nullptr);
    EXPECT_EQ (Container().GetKXComponent (handle).get(), nullptr);
}

TEST_F (PanelTest, MPEAssignmentIsMirroredIntoTheModuleRecord)
{
    RecordingKnob record ("mpe");
    KXComponent component (core, nullptr);
    component.moduleComponent = &record;

    // With the reset flag set, the assignment flags channels 0 to 14 and leaves index 15 at zero.
    record.mpeResetChannelFlags = 1;
    TMPEMapping mapping;
    mapping.relativeMode = MPE_ABSOLUTE;
    mapping.min = -1.0;
    mapping.max = 2.0;
    mapping.amount = 0.5;
    component.SetMPEInfo (&mapping);

    EXPECT_EQ (record.mpeCalls, std::vector<bool> { true });
    EXPECT_EQ (record.mpeRelativeMode, 1);
    for (int channel = 0; channel < 16; ++channel)
        EXPECT_EQ (record.mpeChannelFlags[channel], channel < 15 ? 1 : 0) << channel;
    EXPECT_EQ (record.mpeMinimum, -1.0);
    EXPECT_EQ (record.mpeMaximum, 2.0);
    EXPECT_EQ (record.mpeAmount, 0.5);
    ASSERT_NE (component.GetMPEMapping(), nullptr);
    EXPECT_EQ (component.GetMPEMapping()->amount, 0.5);

    // The same range again, without the reset flag: no channel is flagged.
    std::fill (std::begin (record.mpeChannelFlags), std::end (record.mpeChannelFlags), 0);
    record.mpeResetChannelFlags = 0;
    mapping.relativeMode = MPE_RELATIVE;
    component.SetMPEInfo (&mapping);
    EXPECT_EQ (record.mpeRelativeMode, 0);
    EXPECT_EQ (record.mpeChannelFlags[0], 0);

    // A null mapping clears the assignment and, unlike destruction, tells the record with a false.
    component.SetMPEInfo (nullptr);
    EXPECT_EQ (record.mpeCalls, (std::vector<bool> { true, true, false }));
    EXPECT_EQ (component.GetMPEMapping(), nullptr);
}

TEST_F (PanelTest, OnlyFiniteTypedValuesOfARecordReachTheModule)
{
    RecordingKnob record ("typed");
    KXComponent component (core, nullptr);
    component.moduleComponent = &record;

    const double inf = std::numeric_limits<double>::infinity();
    // Infinities and NaN are dropped before the module is called, even though a record is
    // attached.
    for (const double value : { inf, -inf, std::nan ("") })
        component.UserEditComponentValue (value, "loud");
    EXPECT_TRUE (module.typed.empty());

    // A finite negative value goes through unclamped, and the non-ASCII text arrives intact next
    // to it.
    component.UserEditComponentValue (-3.0, juce::String::fromUTF8 ("-3 d\xc3\xa9"));
    ASSERT_EQ (module.typed.size(), 1u);
    EXPECT_EQ (module.typed[0].record, &record);
    EXPECT_EQ (module.typed[0].text, juce::String::fromUTF8 ("-3 d\xc3\xa9"));
    EXPECT_EQ (module.typed[0].value, -3.0);

    KXComponent withoutRecord (core, nullptr);
    withoutRecord.UserEditComponentValue (1.0, "1");
    // Neither a component without a record nor a core without a module may forward anything, so
    // the count stays at one. The pointer is restored at once because the fixture shares this
    // core.
    core->mModule = nullptr;
    component.UserEditComponentValue (1.0, "1");
    core->mModule = &module;
    EXPECT_EQ (module.typed.size(), 1u);
}

TEST_F (PanelTest, TooltipTextComesFromTheRecordAsLatin1)
{
    RecordingKnob record ("tip");
    KXComponent component (core, nullptr);
    EXPECT_EQ (component.GetTooltipText(), "");

    component.moduleComponent = &record;
    EXPECT_EQ (component.GetTooltipText(), "");
    // The single byte E9 is é in Latin-1 but incomplete as UTF-8; the expected string holds the
    // same letter as the two bytes C3 A9.
    record.tooltip = "Caf\xe9";
    EXPECT_EQ (component.GetTooltipText(), juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9")));
}

TEST_F (PanelTest, HostHearsAChangedValueOnceWithOrWithoutGesture)
{
    const auto handle = MakeKnob ("level");
    host->ModuleComponent_SetControllerID (handle, 3);
    auto* knob = Knob (handle);
    ASSERT_NE (knob->autoParameter.load(), nullptr);
    HostListener hostSide;
    knob->autoParameter.load()->addListener (&hostSide);

    // Set silently, so whatever the host hears can come only from the explicit notify calls.
    knob->setValue (0.5, juce::dontSendNotification);
    knob->NotifyHostOfParameterChange (true);
    // The value is still 0.5, so this second call sends neither a value nor another gesture pair.
    knob->NotifyHostOfParameterChange (true);
    EXPECT_EQ (hostSide.values, std::vector<float> { 0.5f });
    EXPECT_EQ (hostSide.gestures, (std::vector<bool> { true, false }));
    EXPECT_EQ (knob->autoParameter.load()->getValue(), 0.5f);

    knob->setValue (0.75, juce::dontSendNotification);
    // Without the gesture argument the new value 0.75 is sent alone, and the gesture list keeps
    // its two entries.
    knob->NotifyHostOfParameterChange (false);
    EXPECT_EQ (hostSide.values, (std::vector<float> { 0.5f, 0.75f }));
    EXPECT_EQ (hostSide.gestures.size(), 2u);
    EXPECT_EQ (Record (handle).timesHeard, 0) << "the parameter handed the value back to the control";

    // The listener is a local while the parameter belongs to the knob, so it has to be
    // unregistered before it goes out of scope.
    knob->autoParameter.load()->removeListener (&hostSide);
}

TEST_F (PanelTest, SkinsFollowNamesAndThemesFallBackToTheFirstSkin)
{
    const juce::String blueId = "11111111111111111111111111111111", redId = "22222222222222222222222222222222";
    ASSERT_TRUE (Container().Load (TwoKnobSkins (blueId, redId)));
    auto* knob = Knob (MakeKnob ("skinned"));
    ASSERT_NE (knob, nullptr);
    const auto blue = knob->GetSkinIDFromThemeMapValue ("blue"), red = knob->GetSkinIDFromThemeMapValue ("red");
    ASSERT_FALSE (blue.isNull());
    ASSERT_FALSE (red.isNull());

    // With no skin ever set a theme without entry changes nothing.
    knob->SetTheme ("Dark");
    EXPECT_FALSE (knob->skin.IsLoaded());

    // An unknown name isn't remembered as the current skin.
    knob->SetSkin ("missing");
    EXPECT_TRUE (knob->currentSkinName.isEmpty());

    knob->SetSkin ("blue");
    EXPECT_EQ (knob->skin.GetSkinID(), blue);
    EXPECT_EQ (knob->defaultSkinName, "blue");

    // A theme entry switches the current skin to red but leaves the default at blue. That default
    // is what "Dark", which has no entry, falls back to below.
    knob->themeMap.set ("Light", "red");
    knob->SetTheme ("Light");
    EXPECT_EQ (knob->skin.GetSkinID(), red);
    EXPECT_EQ (knob->currentSkinName, "red");
    EXPECT_EQ (knob->defaultSkinName, "blue");

    knob->SetTheme ("Dark");
    EXPECT_EQ (knob->skin.GetSkinID(), blue);

    // Every theme's skin counts as used.
    juce::Array<CorvResource*> used;
    // Blue is showing at this point, so red can be reported only through its themeMap entry.
    knob->GetResourcesUsed (used);
    juce::Array<juce::Uuid> ids;
    for (auto* resource : used)
        ids.add (resource->id);
    EXPECT_TRUE (ids.contains (blue));
    EXPECT_TRUE (ids.contains (red));

    // Off the message thread the name is taken at once and the skin follows at the next tick.
    std::thread ([knob] { knob->SetSkin ("red"); }).join();
    // The thread has been joined, so SetSkin has already returned; blue still showing means the
    // load was deferred, not that the call is still running.
    EXPECT_EQ (knob->currentSkinName, "red");
    EXPECT_EQ (knob->skin.GetSkinID(), blue);
    Tick();
    EXPECT_EQ (knob->skin.GetSkinID(), red);
}

TEST_F (PanelTest, ZoomIsTheMeanScaleOfTheWidgetsOwnTransform)
{
    juce::Component widget;
    KXComponent component (core, &widget), widgetless (core, nullptr);
    EXPECT_FLOAT_EQ (component.GetZoom(), 1.0f);
    EXPECT_FLOAT_EQ (widgetless.GetZoom(), 1.0f);

    // The mean uses magnitudes, so the mirrored axis counts as 1: (2 + 1) / 2 = 1.5.
    widget.setTransform (juce::AffineTransform::scale (2.0f, -1.0f));
    EXPECT_FLOAT_EQ (component.GetZoom(), 1.5f);

    juce::Rectangle<int> bounds;
    widget.setSize (30, 20);
    // Success returns 0 and gives the widget's local 30 by 20 area, unaffected by the transform. A
    // null bounds pointer or a missing widget returns 2.
    EXPECT_EQ (component.GetMidiLearnBounds (&bounds, nullptr), 0);
    EXPECT_EQ (bounds, juce::Rectangle<int> (0, 0, 30, 20));
    EXPECT_EQ (component.GetMidiLearnBounds (nullptr, nullptr), 2);
    EXPECT_EQ (widgetless.GetMidiLearnBounds (&bounds, nullptr), 2);
}

namespace
{
/** A control that takes its clicks in a smaller square of its widget. */
class InsetControl : public KXComponent
{
public:
    InsetControl (KXCore* core, juce::Component* widget) : KXComponent (core, widget) {}

    int GetMidiLearnBounds (juce::Rectangle<int>* bounds, juce::Path*) override
    {
        // Follows the base's convention of 2 for a null pointer and 0 once bounds are filled. The
        // square covers pixels 20 to 59 on both axes.
        if (bounds == nullptr)
            return 2;
        *bounds = { 20, 20, 40, 40 };
        return 0;
    }
};
} // namespace

TEST_F (PanelTest, MPEHighlightCoversOnlyTheBoundsTheControlGives)
{
    auto* prefs = KXPrefs::get();
    // These flags sit on the object from KXPrefs::get(), which outlives the test, hence the reset
    // at the end.
    prefs->mSupportsMPE = true;
    prefs->mSettings.bMPEMode = true;
    auto& mpe = *core->GetMPEManager();
    mpe.highlightControls = true;

    juce::Component widget;
    widget.setSize (80, 80);
    InsetControl control (core, &widget);
    RecordingKnob record ("inset");
    record.mpeAssigned = 1;
    control.moduleComponent = &record;

    auto paint = [&] {
        // A fresh, cleared image for each pass, so zero alpha proves that the highlight never
        // touched that pixel.
        juce::Image image (juce::Image::ARGB, 80, 80, true);
        juce::Graphics g (image);
        mpe.PaintMPEHighlight (g, &control);
        return image;
    };

    auto washed = paint();
    EXPECT_EQ (washed.getPixelAt (10, 10).getAlpha(), 0) << "outside the control's bounds";
    EXPECT_EQ (washed.getPixelAt (70, 70).getAlpha(), 0);
    EXPECT_GT (washed.getPixelAt (25, 25).getAlpha(), 100);
    EXPECT_GT (washed.getPixelAt (25, 25).getBlue(), washed.getPixelAt (25, 25).getRed());

    // An assigned control carries its yellow badge inside the same bounds.
    mpe.AddOrUpdateMapping (&control, 0, 0, 0, false);
    auto badged = paint();
    // This point lies 9 pixels in from the inset square's corner at (20, 20), where the badge must
    // cover the blue wash: high red and green with little blue.
    const auto centre = badged.getPixelAt (29, 29);
    EXPECT_GT (centre.getRed(), 200);
    EXPECT_GT (centre.getGreen(), 200);
    EXPECT_LT (centre.getBlue(), 60);
    EXPECT_EQ (badged.getPixelAt (10, 10).getAlpha(), 0);

    // Removed while the control still exists, and before the MPE preferences are switched off.
    mpe.RemoveMapping (&control, false, false);
    prefs->mSettings.bMPEMode = false;
    prefs->mSupportsMPE = false;
}
