#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

class PanelModel;

/** What the instance's model asks of the patching overlay laid over the panel container: the container owns it,
    keeps it on top at its own size and reports mouse moves over the bare panel; the state code saves its display
    settings; a module about to be freed takes its cables away first. Message thread. */
class KXCableOverlay : public juce::Component
{
public:
    ~KXCableOverlay() override = default;

    /** A mouse move over the panel, a jack or a control: cables may move aside, quick connect may end. */
    virtual void HandleMouseMoveCableLogic (const juce::MouseEvent& event) = 0;

    /** Appends the "cableMgr" child of the plug-in state with the display settings. */
    virtual void SaveDisplaySettings (juce::ValueTree& state) = 0;

    /** Reads the display settings from a "cableMgr" child and repaints. */
    virtual void LoadDisplaySettings (const juce::ValueTree& cableMgr) = 0;

    /** Disconnects and deletes every cable, without undo steps. */
    virtual void DeleteAll() = 0;

    /** A preset's "cables": appends one child per cable between two multijacks. */
    virtual void SaveCables (juce::ValueTree& cables) = 0;
    /** Plugs in the cables of a preset's "cables" between the jacks of `container`; unresolvable ones are skipped
        with a log line. */
    virtual void LoadCables (const juce::ValueTree& cables, PanelModel& container) = 0;
};
