#pragma once

#include "core/interface/KXInterfaceTypes.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <memory>

class ControlMappingManager;
class KXComponent;
class KXCore;
class MPEManager;

enum TMPEPolarity : int
{
    MPE_UNIPOLAR = 0,
    MPE_BIPOLAR = 1
};

enum TMPERelativeMode : int
{
    MPE_RELATIVE = 0,
    MPE_ABSOLUTE = 1
};

/** One MPE assignment of a control; a plain value record. */
struct TMPEMapping
{
    juce::int64 controlID = 0;
    juce::String controlName;
    KXComponent* component = nullptr;
    int paramType = MPE_PARAM_X;
    int polarity = MPE_UNIPOLAR;
    int relativeMode = MPE_RELATIVE;
    double min = 0.0;
    double max = 1.0;
    double amount = 1.0;
    float curve = 0.0f;
};

/** Which mappings a save writes. */
enum SaveControllerMode : int
{
    SAVE_NON_GLOBAL = 0,
    SAVE_GLOBAL = 1,
    SAVE_ALL = 2
};

/** What the instance, the processor and the panel's controls ask of the instance's MIDI mappings. The MIDI folder's
    `ControlMappingManager` implements it; see there for threads and locks. */
class KXControlMappings
{
public:
    virtual ~KXControlMappings() = default;

    /** Learns or applies one MIDI message; true when it is consumed. Audio thread; allocates nothing. */
    virtual bool OnMIDIMessage (const juce::MidiMessage& message) = 0;

    virtual void Save (juce::ValueTree tree, int mode) const = 0;
    /** As Save, but the mappings become packed children of `tree` (core/base/PackedChildren.h). */
    virtual void SavePacked (juce::ValueTree tree, int mode) const = 0;
    virtual void Load (const juce::ValueTree& tree, bool clearPresetMappings) = 0;
    /** Replaces every mapping, the global ones too, with those of `tree`, in one swap. */
    virtual void Restore (const juce::ValueTree& tree) = 0;
    virtual void ClearMappings (bool nonGlobalOnly) = 0;
    virtual void LoadGlobalMappings() = 0;

    virtual void SetLearnMode (bool on) = 0;
    virtual bool SetLearnControl (KXComponent* control, bool oneShot) = 0;
    virtual bool IsLearning() const = 0;
    virtual void UnlearnControl (KXComponent* control, bool unusedFlag) = 0;
    virtual void PaintLearnModeOnControl (juce::Graphics& g, KXComponent* control) = 0;

    /** The source of the control's newest mapping as its menu item names it ("CC 7 (1)"); empty when it has none. */
    virtual juce::String DescribeNewestMappingOf (juce::int64 controlId) const = 0;

    /** After a wholesale change replaced the mappings with what it captured at `point` (AutoParameter::CaptureNow): the
        sources learnt after that point, which the change dropped, are learnt again for their controls as the panel is
        now, as the values set since are given again. Not the audio thread. */
    virtual void GiveLearntSince (std::uint64_t point) { juce::ignoreUnused (point); }

    /** Points every mapping and the learn target at the control of its name on the panel as it is now (a module
        exchange brought new controls); one whose control is gone keeps its handle. Message thread. */
    virtual void RebindToPanel() {}
};

/** What the panel's controls ask of the instance's MPE assignments; the MIDI folder's `MPEManager` implements it. */
class KXMPEAssignments
{
public:
    virtual ~KXMPEAssignments() = default;

    virtual bool GetItem (const KXComponent* control, TMPEMapping& out) const = 0;
    virtual void AddOrUpdateMapping (KXComponent* control, int paramType, int polarity, int relativeMode,
                                     bool unusedFlag) = 0;
    virtual void RemoveMapping (KXComponent* control, bool addUndo, bool unusedFlag) = 0;
    /** Drops a control that is going away; any thread. */
    virtual void ForgetControl (const KXComponent* control) = 0;
    virtual void PaintMPEHighlight (juce::Graphics& g, KXComponent* control) = 0;

    /** A preset's "mpe": the pitch-bend settings and the assignments. Message thread. */
    virtual void SaveToPresetTree (juce::ValueTree& mpe) = 0;
    /** Removes every assignment and returns to range 48 with pitch bend on, telling the module. Message thread. */
    virtual void ResetForPreset() = 0;
    /** Resets, then applies a preset's "mpe"; assignments naming no control are skipped. Message thread. */
    virtual void LoadFromPresetTree (const juce::ValueTree& mpe) = 0;

    /** "X", "Y" or "Z", with " (Pitch)", " (Timbre)" or " (Pressure)" when asked; empty for other types. */
    static juce::String GetParamString (int paramType, bool withName)
    {
        static const char* const letters[] = { "X", "Y", "Z" };
        static const char* const names[] = { " (Pitch)", " (Timbre)", " (Pressure)" };
        if (! juce::isPositiveAndBelow (paramType, 3))
            return {};
        return juce::String (letters[paramType]) + (withName ? names[paramType] : "");
    }
};

/** The instance's MIDI models, each owned through its interface, with the concrete managers for the folders above. */
struct KXMidiModels
{
    std::unique_ptr<KXControlMappings> mappings;
    ControlMappingManager* mappingManager = nullptr;
    std::unique_ptr<KXMPEAssignments> mpe;
    MPEManager* mpeManager = nullptr;
};

/** Makes the instance's MIDI models; defined by the MIDI folder. Message thread. */
KXMidiModels MakeMidiModels (KXCore& core, int pitchBendRange);
