#include "core/KXHostImpl.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

// Operations of families whose components have not landed yet. Each answers as for a handle that names no live
// component: commands do nothing, queries give 0, false, 0.0 or null, create operations give no handle. When a
// family lands, its group moves out of this file into the family's own file.

// KXModule_
void KXHostImpl::KXModule_OnMPEMessage (TMPEParamType, int, double, double, bool) {}

// KXPrefs_
void KXHostImpl::KXPrefs_RegisterPrefsPage (PrefPage*) {}
void KXHostImpl::KXPrefs_CustomPagesGoBeforeBuiltIn (bool) {}
void KXHostImpl::KXPrefs_UnregisterPrefsPage (PrefPage*) {}
