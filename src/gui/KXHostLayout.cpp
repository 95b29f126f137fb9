/*
 * Creates, fills, shows and frees the panel's named layouts for the module. A layout has to exist
 * before controls can be added to it by handle and position. The host's currentLayoutName holds
 * the name last asked for; a repeated request is recognised by it, and KXLayout reads it when it
 * updates its controls unforced.
 */
#include "gui/KXHostLayout.h"

#include "core/base/ThreadRules.h"
#include "core/KXCore.h"
#include "core/ModuleText.h"
#include "gui/KXContainer.h"
#include "gui/KXLayout.h"

#include <cstring>

// The `ModuleLayout_` family: named layouts of the panel, addressed by name. Message thread only.

namespace
{
KXContainer* PanelOf (KXCore* core)
{
    return core != nullptr ? core->GetContainer() : nullptr;
}

bool IsMessageThread()
{
    return ThreadRules::IsMessageThread();
}

/** The longest name the host's current layout field holds, its terminator aside. */
constexpr size_t MAX_LAYOUT_NAME_BYTES = 1023;
} // namespace

void KXHostLayout::ModuleLayout_CreateLayoutObject (const char* name, int width, int height)
{
    auto* panel = PanelOf (host.owner);
    if (panel == nullptr || ! IsMessageThread())
        return;
    panel->mLayouts.add (new KXLayout (host.owner, FromModuleText (name), width, height));
}

void KXHostLayout::ModuleLayout_FreeLayoutObject (const char* name)
{
    auto* panel = PanelOf (host.owner);
    if (panel == nullptr || ! IsMessageThread())
        return;
    if (auto* layout = panel->GetLayout (FromModuleText (name)))
        panel->mLayouts.removeObject (layout);
}

bool KXHostLayout::ModuleLayout_AddChildControl (const char* layoutName, long h, int x, int y)
{
    auto* panel = PanelOf (host.owner);
    if (panel == nullptr || ! IsMessageThread())
        return false;
    auto* layout = panel->GetLayout (FromModuleText (layoutName));
    if (layout == nullptr)
        return false;
    // The answer tells whether the layout was found: an unknown control handle adds nothing and
    // still gives true.
    if (auto control = panel->GetKXComponent (h))
        layout->AddChild (control.get(), x, y);
    return true;
}

void KXHostLayout::ModuleLayout_ShowLayout (const char* name)
{
    if (name == nullptr || name[0] == 0 || ! IsMessageThread())
        return;
    const size_t length = std::strlen (name);
    // A name of 1023 bytes fits with its terminator in 1024, and a longer one is refused. The
    // comparison is case-sensitive, and asking again for the recorded name does nothing, so
    // positions and sizes are not applied a second time.
    if (length > MAX_LAYOUT_NAME_BYTES || std::strcmp (name, host.currentLayoutName) == 0)
        return;

    // Recorded even when no layout of that name exists yet.
    std::memcpy (host.currentLayoutName, name, length + 1);

    if (auto* panel = PanelOf (host.owner))
        if (auto* layout = panel->GetLayout (FromModuleText (name)))
            layout->ShowLayout();
}
