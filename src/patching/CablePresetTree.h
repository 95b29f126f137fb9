#pragma once

#include <juce_data_structures/juce_data_structures.h>

class CableMgr;
class PanelModel;

/** The cables share of a preset tree: cables between two multijacks, named by multijack and jack position, so they
    can be plugged again into the jacks a later panel has. Message thread. */
namespace CablePresetTree
{
/** Highest jack position a preset may ask a multijack to grow to; a file cannot make the module add jacks without
    end. */
inline constexpr int MAX_JACK_INDEX = 255;

/** Appends one "cable_<i>" child per cable whose two ends sit in multijacks (`i`: its position in the manager). */
void Save (CableMgr& cables, juce::ValueTree& tree);

/** Plugs in the cables of a "cables" tree; ends that cannot be resolved, taken jacks and mismatched kinds are
    skipped with a log line. */
void Load (CableMgr& cables, PanelModel& container, const juce::ValueTree& tree);
} // namespace CablePresetTree
