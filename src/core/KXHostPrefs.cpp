#include "core/KXHostImpl.h"

#include "prefs/KXPreferencePanel.h"

// Module-supplied preference pages (`KXPrefs_`). The preferences window exists from the GUI manager's
// initialisation on, before any module loads, and until the GUI manager shuts down. Message thread.

namespace
{
KXPreferencePanel* PanelOf (KXCore* core)
{
    return core != nullptr ? KXPreferencePanel::ForCore (core) : nullptr;
}
} // namespace

void KXHostImpl::KXPrefs_RegisterPrefsPage (PrefPage* page)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto* panel = PanelOf (owner))
        panel->RegisterModulePage (page);
}

void KXHostImpl::KXPrefs_CustomPagesGoBeforeBuiltIn (bool first)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto* panel = PanelOf (owner))
        panel->SetModulePagesFirst (first);
}

void KXHostImpl::KXPrefs_UnregisterPrefsPage (PrefPage* page)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto* panel = PanelOf (owner))
        panel->UnregisterModulePage (page);
}
