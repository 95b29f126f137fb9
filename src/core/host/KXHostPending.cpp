#include "core/host/KXHostImpl.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

// Operations of families whose components have not landed yet. Each answers as for a handle that names no live
// component: commands do nothing, queries give 0, false, 0.0 or null, create operations give no handle. When a
// family lands, its group moves out of this file into the family's own file.

// KXModule_
void KXHostImpl::KXModule_OnMPEMessage (TMPEParamType, int, double, double, bool) {}

// ModuleJack_
KXHandle KXHostImpl::ModuleJack_CreateJackGUIObject (ModuleJack*, JackType) { return 0; }
void KXHostImpl::ModuleJack_AddToMultiJack (KXHandle, long) {}

// ModuleMultiJack_
KXHandle KXHostImpl::ModuleMultiJack_CreateMultiJackGUIObject (ModuleMultiJack*, JackType) { return 0; }

// ModuleADSRGui_
KXHandle KXHostImpl::ModuleADSRGui_CreateADSRObject (ModuleADSRGui*) { return 0; }
void KXHostImpl::ModuleADSRGui_SetAttackRange (KXHandle, double, double) {}
void KXHostImpl::ModuleADSRGui_SetDecayRange (KXHandle, double, double) {}
void KXHostImpl::ModuleADSRGui_SetSustainRange (KXHandle, double, double) {}
void KXHostImpl::ModuleADSRGui_SetReleaseRange (KXHandle, double, double) {}
void KXHostImpl::ModuleADSRGui_SetAttack (KXHandle, double) {}
void KXHostImpl::ModuleADSRGui_SetDecay (KXHandle, double) {}
void KXHostImpl::ModuleADSRGui_SetSustain (KXHandle, double) {}
void KXHostImpl::ModuleADSRGui_SetRelease (KXHandle, double) {}
void KXHostImpl::ModuleADSRGui_SetEditable (KXHandle, bool) {}
void KXHostImpl::ModuleADSRGui_SetSegmentColor (KXHandle, uint8_t, uint8_t, uint8_t, uint8_t) {}
void KXHostImpl::ModuleADSRGui_SetNodeSkin (KXHandle, const char*) {}
void KXHostImpl::ModuleADSRGui_SetSegmentThickness (KXHandle, float) {}
void KXHostImpl::ModuleADSRGui_SetAttackSkew (KXHandle, double) {}
void KXHostImpl::ModuleADSRGui_SetDecaySkew (KXHandle, double) {}
void KXHostImpl::ModuleADSRGui_SetSustainSkew (KXHandle, double) {}
void KXHostImpl::ModuleADSRGui_SetReleaseSkew (KXHandle, double) {}
void KXHostImpl::ModuleADSRGui_SetAnimationPosition (KXHandle, bool, int, double) {}
void KXHostImpl::ModuleADSRGui_SetAnimationSkin (KXHandle, const char*) {}

// KXPrefs_
void KXHostImpl::KXPrefs_RegisterPrefsPage (PrefPage*) {}
void KXHostImpl::KXPrefs_CustomPagesGoBeforeBuiltIn (bool) {}
void KXHostImpl::KXPrefs_UnregisterPrefsPage (PrefPage*) {}
