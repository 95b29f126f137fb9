/*
 * Checks on a running plug-in instance how MPE assignments and the pitch bend range are stored,
 * undone, reported to the module and turned into control values. The fixture starts the instance
 * with a probe module and pairs each added control with a probe record; a test calls the manager
 * and then compares what reached these probes. Both probes also note whether the manager's lock
 * was held when they were called, and that flag stays set for the test to read later. Reading the
 * module's codes empties its log, so the order of calls and comparisons matters: a comparison
 * covers what arrived since the log was last emptied.
 */
#include "LearnedControlsFixture.h"

#include "core/interface/ModuleComponent.h"
#include "editor/GuiManager.h"
#include "gui/KXContainer.h"
#include "midi/MPEManager.h"
#include "prefs/KXPrefs.h"
#include "support/CapturingLogger.h"
#include "support/InstanceFixture.h"
#include "support/NullModule.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace
{
/** True when another thread could take the lock now, i.e. nobody holds it. */
bool IsFree (juce::CriticalSection& lock)
{
    bool taken = false;
    // The attempt needs a thread of its own because a juce::CriticalSection is re-entrant: a
    // caller that already holds the lock would succeed in taking it again. The join makes the
    // result ready to read and keeps the captured references valid.
    std::thread ([&] {
        taken = lock.tryEnter();
        if (taken)
            lock.exit();
    }).join();
    return taken;
}

/** A module that records its notifications and checks that none arrives while the assignment lock is held. */
class ProbeModule : public NullModule
{
public:
    bool Notify (ModuleComponent*, int code, int, int, int, double d, void*) override
    {
        calls.push_back ({ code, d });
        // With |= one call under the lock marks the probe for good, so a test can check once at
        // its end. The null test covers notifications that arrive before SetUp has set the lock.
        calledUnderLock |= lock != nullptr && ! IsFree (*lock);
        return true;
    }

    /** Codes 45 and 46 in arrival order, 45 with its range: "45:24", "46". */
    juce::StringArray Codes()
    {
        juce::StringArray codes;
        for (auto& call : calls)
            codes.add (call.first == MPEManager::NOTIFY_PITCH_RANGE ? "45:" + juce::String (call.second)
                                                                     : juce::String (call.first));
        // Emptying the log makes each comparison start afresh; a second call straight away returns
        // an empty list.
        calls.clear();
        return codes;
    }

    std::vector<std::pair<int, double>> calls;
    juce::CriticalSection* lock = nullptr;
    bool calledUnderLock = false;
};

/** A knob record with storage for its MPE values, recording its assignment callbacks. */
class ProbeRecord : public ModuleKnob
{
public:
    // The base's pointer leads into this object's own array, so a record has to stay where it was
    // built. The fixture holds records by unique_ptr, which keeps them in place while the vector
    // grows.
    ProbeRecord() { mpeValues = values.data(); }
    void MPEAssigned (bool assigned) override
    {
        assignedCalls.push_back (assigned);
        calledUnderLock |= lock != nullptr && ! IsFree (*lock);
    }

    std::array<double, MPE_CHANNELS> values {};
    std::vector<bool> assignedCalls;
    juce::CriticalSection* lock = nullptr;
    bool calledUnderLock = false;
};

// A minimal control that is both the JUCE component and the KXComponent. juce::Component is the
// first base, so it is already constructed when its pointer is handed to KXComponent's
// constructor.
class ProbeControl : public juce::Component, public KXComponent
{
public:
    ProbeControl (KXCore* core, const juce::String& controlName) : KXComponent (core, this)
    {
        isValueControl = true;
        SetName (controlName);
        setSize (40, 40);
    }
};

/** A real instance with a probing module object and registered controls. */
class MPEAssignments : public InstanceFixture
{
protected:
    void SetUp() override
    {
        InstanceFixture::SetUp();
        // A fatal failure inside StartInstance would return from that helper alone; the macro
        // makes SetUp return as well, before MPE() is used on an instance that did not start.
        ASSERT_NO_FATAL_FAILURE (StartInstance (&module));
        // The lock belongs to the instance's manager and exists only once the instance runs, so
        // notifications sent during start-up are logged without the lock check.
        module.lock = &MPE().mLock;
    }

    void TearDown() override
    {
        // The processor can be null when SetUp stopped early. The undo history goes first, then
        // the controls, then the instance: destroying a control also takes its assignment off the
        // manager's list, so the manager must still be there.
        if (processor != nullptr)
            Undo().clearUndoHistory();
        controls.clear();
        StopInstance();
        InstanceFixture::TearDown();
    }

    ProbeControl& AddControl (const juce::String& name)
    {
        records.push_back (std::make_unique<ProbeRecord>());
        // Set before the control can be assigned, so that the first MPEAssigned call is checked
        // against the lock too.
        records.back()->lock = &MPE().mLock;
        controls.push_back (std::make_unique<ProbeControl> (&Core(), name));
        auto& control = *controls.back();
        // The control does not own its record. Records are numbered in the order of the AddControl
        // calls, which the tests rely on when they use records[0], records[1] and so on.
        control.moduleComponent = records.back().get();
        Container().AddKXComponent (&control);
        return control;
    }

    MPEManager& MPE() { return *Core().GetMPEManager(); }
    juce::UndoManager& Undo() { return Core().GetUndoManager(); }

    TMPEMapping Record (KXComponent& control, int type, int polarity = MPE_UNIPOLAR, int mode = MPE_RELATIVE,
                        float curve = 0.0f)
    {
        TMPEMapping record;
        record.controlID = control.id;
        record.controlName = control.name;
        record.component = &control;
        record.paramType = type;
        record.polarity = polarity;
        record.relativeMode = mode;
        record.curve = curve;
        return record;
    }

    /** Every assignment in list order: "name letter". */
    juce::StringArray Listing()
    {
        juce::StringArray lines;
        TMPEMapping record;
        for (int i = 0; MPE().GetItem (i, record); ++i)
            lines.add (record.controlName + " " + MPEManager::GetParamString (record.paramType, false));
        return lines;
    }

    CapturingLogger log;
    // The instance is given this object's address, so StopInstance in TearDown has to come before
    // the fixture's members are destroyed.
    ProbeModule module;
    // Declared before the controls and therefore destroyed after them, since each control points
    // at its record.
    std::vector<std::unique_ptr<ProbeRecord>> records;
    std::vector<std::unique_ptr<ProbeControl>> controls;
};
} // namespace

TEST_F (MPEAssignments, PitchBendRangeIsLimitedAndUndoable)
{
    // The accepted range is 2 to 96: 1 and -5 are raised to 2, 200 is lowered to 96, and 3 passes
    // unchanged. The module is told the limited number, not the requested one.
    const struct
    {
        int requested, stored;
    } cases[] = { { 1, 2 }, { 200, 96 }, { 3, 3 }, { -5, 2 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.requested);
        MPE().SetPitchBendRange (c.requested, true, true);
        EXPECT_EQ (MPE().pitchBendRange, c.stored);
        EXPECT_EQ (module.Codes(), juce::StringArray ("45:" + juce::String (c.stored)));
        EXPECT_EQ (Undo().getUndoDescription(), "Set MPE Pitch Range");

        ASSERT_TRUE (Undo().undo());
        EXPECT_EQ (MPE().pitchBendRange, 48);
        EXPECT_TRUE (MPE().usesPitchBend);
        EXPECT_EQ (module.Codes(), juce::StringArray ("45:48"));
        // The undo has brought back 48 with pitch bend on, and emptying the history drops the redo
        // step too, so the next case starts from the same state.
        Undo().clearUndoHistory();
    }
}

TEST_F (MPEAssignments, PitchStepsFollowWhetherPitchBendIsOn)
{
    // The range in use again: nothing to record, nothing to tell.
    MPE().SetPitchBendRange (48, true, true);
    EXPECT_FALSE (Undo().canUndo());
    EXPECT_TRUE (module.Codes().isEmpty());

    // Without undo the range still changes and the module is still told. From here on 24 is the
    // range that the later undo steps return to, not 48.
    MPE().SetPitchBendRange (24, false, false);
    EXPECT_FALSE (Undo().canUndo());
    EXPECT_EQ (module.Codes(), juce::StringArray ("45:24"));

    MPE().SetPitchUsePitchBend (false, true, true);
    EXPECT_FALSE (MPE().usesPitchBend);
    EXPECT_EQ (Undo().getUndoDescription(), "Use MPE Pitch Range");
    // Pitch bend being off is reported as range 0, while the manager keeps its stored 24 for
    // later.
    EXPECT_EQ (module.Codes(), juce::StringArray ("45:0"));

    // The same range while pitch bend is off turns it on, as one step.
    MPE().SetPitchBendRange (24, true, true);
    EXPECT_TRUE (MPE().usesPitchBend);
    EXPECT_EQ (Undo().getUndoDescription(), "Set MPE Pitch Range");
    EXPECT_EQ (module.Codes(), juce::StringArray ("45:24"));
    ASSERT_TRUE (Undo().undo());
    EXPECT_TRUE (MPE().usesPitchBend) << "the old range was stored as it was, so undo leaves pitch bend on";
    EXPECT_EQ (MPE().pitchBendRange, 24);
    // Range 24 with pitch bend on is already in force, so this undo has no change to report.
    EXPECT_TRUE (module.Codes().isEmpty());

    ASSERT_TRUE (Undo().undo());
    EXPECT_TRUE (MPE().usesPitchBend);
    ASSERT_TRUE (Undo().redo());
    EXPECT_FALSE (MPE().usesPitchBend);
    // The log was last emptied before both the undo and the redo, so the single entry covers the
    // two: the undo found pitch bend on already and told nothing, the redo turned it off.
    EXPECT_EQ (module.Codes(), juce::StringArray ("45:0"));

    // A range change made while off comes back to the old range on undo, with pitch bend on.
    MPE().SetPitchBendRange (60, true, true);
    EXPECT_EQ (module.Codes(), juce::StringArray ("45:60"));
    ASSERT_TRUE (Undo().undo());
    EXPECT_TRUE (MPE().usesPitchBend);
    EXPECT_EQ (MPE().pitchBendRange, 24);
    EXPECT_EQ (module.Codes(), juce::StringArray ("45:24"));
    EXPECT_FALSE (module.calledUnderLock);
}

TEST_F (MPEAssignments, AddingUndoingAndRedoingTellTheModule)
{
    auto& control = AddControl ("cutoff");
    auto& record = *records.back();
    MPE().AddOrUpdateMapping (&control, Record (control, MPE_PARAM_Y), true);
    EXPECT_EQ (Listing(), juce::StringArray ("cutoff Y"));
    EXPECT_TRUE (control.HasMPEMapping());
    EXPECT_EQ (Undo().getUndoDescription(), "Add MPE");
    EXPECT_EQ (module.Codes(), juce::StringArray ("46"));
    // Taken after the add and compared after an undo and a redo. If replaying a step recorded
    // another one, the number would grow.
    const int steps = Undo().getNumberOfUnitsTakenUpByStoredCommands();

    ASSERT_TRUE (Undo().undo());
    EXPECT_TRUE (Listing().isEmpty());
    EXPECT_FALSE (control.HasMPEMapping());
    // Code 46 comes for a removal just as for an addition: it says that the list changed, not how.
    EXPECT_EQ (module.Codes(), juce::StringArray ("46"));

    ASSERT_TRUE (Undo().redo());
    EXPECT_EQ (Listing(), juce::StringArray ("cutoff Y"));
    EXPECT_EQ (module.Codes(), juce::StringArray ("46"));
    EXPECT_EQ (Undo().getNumberOfUnitsTakenUpByStoredCommands(), steps) << "replays record no new steps";
    EXPECT_EQ (record.assignedCalls, (std::vector<bool> { true, false, true }));

    // A change is no list change for the module; removal by index with nothing there still tells it.
    MPE().AddOrUpdateMapping (&control, Record (control, MPE_PARAM_Z), true);
    // A control has one assignment, so adding again for the same control replaces Y by Z and is
    // named a change.
    EXPECT_EQ (Undo().getUndoDescription(), "Change MPE");
    EXPECT_TRUE (module.Codes().isEmpty());
    MPE().RemoveMapping (5, true);
    EXPECT_EQ (module.Codes(), juce::StringArray ("46"));
    EXPECT_EQ (Listing(), juce::StringArray ("cutoff Z"));

    EXPECT_FALSE (module.calledUnderLock) << "the module's audio thread takes that lock";
    EXPECT_FALSE (record.calledUnderLock);
}

TEST_F (MPEAssignments, ClearIsOneUndoableStep)
{
    auto& x = AddControl ("x");
    auto& y = AddControl ("y");
    auto& z = AddControl ("z");
    MPE().AddOrUpdateMapping (&x, MPE_PARAM_X, MPE_UNIPOLAR, MPE_RELATIVE);
    MPE().AddOrUpdateMapping (&y, MPE_PARAM_Y, MPE_BIPOLAR, MPE_RELATIVE);
    MPE().AddOrUpdateMapping (&z, MPE_PARAM_Z, MPE_UNIPOLAR, MPE_ABSOLUTE);
    MPE().SetPitchBendRange (24, true, true);
    // Called for its side effect: it drops the codes of the setup above, so that the next
    // comparison sees those of the clear alone.
    module.Codes();

    MPE().Clear (true);
    EXPECT_TRUE (Listing().isEmpty());
    EXPECT_EQ (MPE().pitchBendRange, 48);
    EXPECT_EQ (Undo().getUndoDescription(), "Clear MPE");
    EXPECT_EQ (Undo().getNumActionsInCurrentTransaction(), 4) << "three removals and the range";
    // The order matters as well: one 46 for each removed assignment, then the range going from 24
    // back to 48.
    EXPECT_EQ (module.Codes(), juce::StringArray ({ "46", "46", "46", "45:48" }));
    for (auto* control : { &x, &y, &z })
        EXPECT_FALSE (control->HasMPEMapping()) << control->name;

    ASSERT_TRUE (Undo().undo());
    EXPECT_EQ (Listing(), juce::StringArray ({ "x X", "y Y", "z Z" }));
    EXPECT_EQ (MPE().pitchBendRange, 24);
    TMPEMapping restored;
    ASSERT_TRUE (MPE().GetItem (&z, restored));
    // The absolute mode differs from the other two assignments, so it shows that undo restores the
    // settings of an assignment and not just its place in the list.
    EXPECT_EQ (restored.relativeMode, MPE_ABSOLUTE);
    EXPECT_EQ (Undo().getUndoDescription(), "Set MPE Pitch Range") << "one undo took the whole clear back";

    ASSERT_TRUE (Undo().redo());
    EXPECT_TRUE (Listing().isEmpty());
    EXPECT_FALSE (module.calledUnderLock);
    for (auto& record : records)
        EXPECT_FALSE (record->calledUnderLock);
}

TEST_F (MPEAssignments, SettingsReportFollowsTheMPEMode)
{
    MPE().SetPitchUsePitchBend (false, false, false);
    // Switching pitch bend has itself told the module, which would otherwise stand before the
    // settings report.
    module.calls.clear();
    KXPrefs::get()->mSupportsMPE = true;
    KXPrefs::get()->mSettings.bMPEMode = true;
    MPE().NotifyPluginMPESettings();
    EXPECT_EQ (module.calls, (std::vector<std::pair<int, double>> { { 44, 1.0 }, { 45, 0.0 }, { 46, 0.0 } }));

    module.calls.clear();
    // bMPEMode stays true, so the 0.0 expected for code 44 shows that this setting alone does not
    // report MPE as on. The range is reported in either case, as 48 once pitch bend is on again.
    KXPrefs::get()->mSupportsMPE = false;
    MPE().SetPitchUsePitchBend (true, false, false);
    module.calls.clear();
    MPE().NotifyPluginMPESettings();
    EXPECT_EQ (module.calls, (std::vector<std::pair<int, double>> { { 44, 0.0 }, { 45, 48.0 }, { 46, 0.0 } }));
}

TEST_F (MPEAssignments, ReportsReachTheAssignedRecordsShaped)
{
    auto& pitch = AddControl ("pitch");
    auto& timbre = AddControl ("timbre");
    auto& bent = AddControl ("bent");
    auto& loose = AddControl ("loose");
    auto& pitchRecord = *records[0];
    auto& timbreRecord = *records[1];
    auto& bentRecord = *records[2];
    auto& looseRecord = *records[3];
    MPE().AddOrUpdateMapping (&pitch, Record (pitch, MPE_PARAM_X, MPE_UNIPOLAR, MPE_RELATIVE, 1.0f), false);
    // This and the next assignment share dimension, polarity and curve and differ in the mode
    // alone, so differing results from one report come from relative against absolute.
    MPE().AddOrUpdateMapping (&timbre, Record (timbre, MPE_PARAM_Y, MPE_BIPOLAR, MPE_RELATIVE, -1.0f), false);
    MPE().AddOrUpdateMapping (&bent, Record (bent, MPE_PARAM_Y, MPE_BIPOLAR, MPE_ABSOLUTE, -1.0f), false);
    // An assignment whose control has lost its own copy is passed over, a note end included.
    MPE().AddOrUpdateMapping (&loose, Record (loose, MPE_PARAM_Y), false);
    loose.SetMPEInfo (nullptr);
    // A marker on channel 4: the note end further down must leave it alone, because this control
    // is passed over.
    looseRecord.values[4] = 0.7;
    // Assigning raised the flags (the records' range changed); the module would have cleared them.
    for (auto& record : records)
        std::fill (std::begin (record->mpeChannelFlags), std::end (record->mpeChannelFlags), 0);

    // The two numbers are the unipolar and the bipolar form of one report. This assignment is
    // unipolar, so 0.25 is used and the square root gives 0.5; the bipolar -0.5 is ignored.
    MPE().OnMPEMessage (MPE_PARAM_X, 3, 0.25, -0.5, false);
    EXPECT_EQ (pitchRecord.values[3], 0.5) << "curve 1: the square root";
    EXPECT_EQ (pitchRecord.mpeChannelFlags[3], 1);
    EXPECT_EQ (timbreRecord.mpeChannelFlags[3], 0) << "another dimension";

    MPE().OnMPEMessage (MPE_PARAM_Y, 2, 0.5, -0.5, false);
    // The curve works on the size and keeps the sign: -0.5 becomes -0.25, where plain squaring
    // would give +0.25.
    EXPECT_EQ (timbreRecord.values[2], -0.25) << "bipolar relative takes the bipolar form, curve -1 squares";
    EXPECT_EQ (bentRecord.values[2], 0.25) << "absolute takes the unipolar form";
    EXPECT_EQ (looseRecord.mpeChannelFlags[2], 0);

    // The same report again writes nothing, unless forced.
    timbreRecord.mpeChannelFlags[2] = 0;
    MPE().OnMPEMessage (MPE_PARAM_Y, 2, 0.5, -0.5, false);
    EXPECT_EQ (timbreRecord.mpeChannelFlags[2], 0);
    MPE().OnMPEMessage (MPE_PARAM_Y, 2, 0.5, -0.5, true);
    // The flag depends on the dimension: a Y report leaves 2 where an X report left 1.
    EXPECT_EQ (timbreRecord.mpeChannelFlags[2], 2);

    // Beyond the range: stored limited, and written again each time since the stored value differs.
    MPE().OnMPEMessage (MPE_PARAM_X, 5, 2.25, 0.0, false);
    // The square root of 2.25 is 1.5, which is stored as 1.0. The next equal report gives 1.5
    // again, which does not match the stored 1.0 and so counts as new.
    EXPECT_EQ (pitchRecord.values[5], 1.0);
    pitchRecord.mpeChannelFlags[5] = 0;
    MPE().OnMPEMessage (MPE_PARAM_X, 5, 2.25, 0.0, false);
    EXPECT_EQ (pitchRecord.mpeChannelFlags[5], 1);

    // Channels outside 0..15 and values that are no numbers write nothing.
    const auto before = pitchRecord.values;
    for (int channel : { -1, 16 })
        MPE().OnMPEMessage (MPE_PARAM_X, channel, 0.9, 0.9, true);
    // Forced like the two calls before it, so the rule about repeated values cannot be what stops
    // the write.
    MPE().OnMPEMessage (MPE_PARAM_X, 7, std::nan (""), 0.0, true);
    // A stored NaN would fail this comparison too, since NaN is not equal even to itself.
    EXPECT_EQ (pitchRecord.values, before);

    // A note end zeroes its channel in every assigned record, whatever the dimension, and leaves the flags.
    pitchRecord.values[4] = timbreRecord.values[4] = 0.4;
    pitchRecord.mpeChannelFlags[4] = 0;
    MPE().OnMPEMessage (MPE_PARAM_NOTE_END, 4, 0.0, 0.0, false);
    EXPECT_EQ (pitchRecord.values[4], 0.0);
    EXPECT_EQ (timbreRecord.values[4], 0.0);
    EXPECT_EQ (pitchRecord.mpeChannelFlags[4], 0);
    EXPECT_EQ (looseRecord.values[4], 0.7);
}

TEST_F (MPEAssignments, AControlThatGoesLeavesTheList)
{
    auto& control = AddControl ("short-lived");
    MPE().AddOrUpdateMapping (&control, Record (control, MPE_PARAM_Z), false);
    AddControl ("stays");
    MPE().AddOrUpdateMapping (controls.back().get(), Record (*controls.back(), MPE_PARAM_Z), false);

    // This destroys the first control, and the reference to it must not be used afterwards. Its
    // record stays, so records[1] still belongs to the remaining control.
    controls.erase (controls.begin());
    EXPECT_EQ (Listing(), juce::StringArray ("stays Z"));
    // The report walks the assignments, so an entry left behind would lead to the destroyed
    // control. With curve 0 the value 0.5 arrives unchanged.
    MPE().OnMPEMessage (MPE_PARAM_Z, 1, 0.5, 0.0, false);
    EXPECT_EQ (records[1]->values[1], 0.5);
    MPE().Clear (false);
    EXPECT_TRUE (Listing().isEmpty());
}

TEST_F (MPEAssignments, NumbersOutOfRangeInAPresetFallBackInsteadOfWrapping)
{
    auto& knob = AddControl ("cutoff");
    struct Case { const char* name; juce::var range; int stored; juce::var curve; float curveStored; };
    // Loading keeps 200, although SetPitchBendRange would limit it to 96. The other entries do not
    // fit an int or a float, or are not numbers, and fall back to range 48 and curve 0. As the
    // first case leaves 200 in force, the 48 of the second must come from the fallback.
    const Case cases[] = {
        { "a range as stored", 200, 200, 0.25, 0.25f },
        { "a range of 1e300", 1e300, 48, 1e300, 0.0f },
        { "a range of -1e300", -1e300, 48, -1e300, 0.0f },
        { "NaN", std::numeric_limits<double>::quiet_NaN(), 48, std::numeric_limits<double>::quiet_NaN(), 0.0f },
        { "a range as huge text", "1e300", 48, "-1e300", 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::ValueTree mpe ("mpe");
        mpe.setProperty ("pitchBendRange", c.range, nullptr);
        mpe.setProperty ("usesPitchBend", true, nullptr);
        juce::ValueTree assignment ("c0");
        // The assignment carries no control ID, so the name is what ties it to the knob.
        assignment.setProperty ("mpeControlName", knob.name, nullptr);
        assignment.setProperty ("paramType", 1e300, nullptr);
        assignment.setProperty ("polarity", MPE_BIPOLAR, nullptr);
        assignment.setProperty ("amount", std::numeric_limits<double>::quiet_NaN(), nullptr);
        assignment.setProperty ("curve", c.curve, nullptr);
        // A ValueTree is a handle to shared data, so appending to the returned temporary changes
        // the tree inside mpe.
        mpe.getOrCreateChildWithName ("controls", nullptr).appendChild (assignment, nullptr);

        MPE().LoadFromPresetTree (mpe);
        EXPECT_EQ (MPE().pitchBendRange, c.stored);
        TMPEMapping record;
        ASSERT_TRUE (MPE().GetItem (0, record));
        EXPECT_EQ (record.paramType, 0) << "an out-of-range type falls back";
        // A valid property next to the unusable ones is still read: the fallback works for each
        // property, not for the whole assignment.
        EXPECT_EQ (record.polarity, MPE_BIPOLAR);
        EXPECT_EQ (record.amount, 0.0) << "NaN falls back";
        EXPECT_EQ (record.curve, c.curveStored);

        juce::ValueTree saved ("mpe");
        MPE().SaveToPresetTree (saved);
        EXPECT_EQ ((int) saved["pitchBendRange"], c.stored) << "saved back as read, never as -2147483648";
    }
}
