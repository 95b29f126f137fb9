/*
 * Lets the user switch the panel between a compact and a wide layout and keeps the choice in a
 * host property. The menu button opens ShowMenu(), whose entries lead to UseLayout(), to
 * SaveSnapshot() or to a question whose answer comes back through OnNotify(). Create() and a
 * reload of the properties bring back the kept layout without storing it again. The gain knob must
 * exist before Create(), which places its handle in both layouts.
 */
#include "PanelServices.h"

#include "KXModule.h"

#include <cstring>

namespace
{
constexpr int COMPACT_WIDTH = 700, COMPACT_HEIGHT = 450;
constexpr int WIDE_WIDTH = 1000, WIDE_HEIGHT = 450;
constexpr int MENU_BUTTON_SIZE = 24;
} // namespace

PanelServices::MenuButtonRecord::MenuButtonRecord (PanelServices& o) : owner (o)
{
    std::strncpy (name, "layoutMenu", NAME_BYTES - 1);
    std::strncpy (displayName, "Layout", NAME_BYTES - 1);
}

void PanelServices::MenuButtonRecord::ValueChanged (int, bool, bool, double value)
{
    // Values under 0.5 are ignored, so a button that goes to 1 and back to 0 opens the menu once.
    if (value >= 0.5)
        owner.ShowMenu();
}

PanelServices::PanelServices (KXHost& h) : host (h) {}

PanelServices::~PanelServices()
{
    if (menuHandle != 0)
        host.ModuleComponent_FreeComponent (menuHandle);
    host.ModuleLayout_FreeLayoutObject (COMPACT_LAYOUT);
    host.ModuleLayout_FreeLayoutObject (WIDE_LAYOUT);
}

void PanelServices::Create (KXHandle gainHandle)
{
    menuHandle = host.ModuleButton_CreateButtonGUIObject (&menuRecord);
    host.ModuleComponent_SetSize (menuHandle, MENU_BUTTON_SIZE, MENU_BUTTON_SIZE);

    host.ModuleLayout_CreateLayoutObject (COMPACT_LAYOUT, COMPACT_WIDTH, COMPACT_HEIGHT);
    // Both layouts hold the same two controls and differ only in position. The menu button starts
    // 40 from the right edge: at 660 here and at 960 in the wide one.
    host.ModuleLayout_AddChildControl (COMPACT_LAYOUT, gainHandle, 40, 60);
    host.ModuleLayout_AddChildControl (COMPACT_LAYOUT, menuHandle, COMPACT_WIDTH - 40, 10);

    host.ModuleLayout_CreateLayoutObject (WIDE_LAYOUT, WIDE_WIDTH, WIDE_HEIGHT);
    host.ModuleLayout_AddChildControl (WIDE_LAYOUT, gainHandle, 460, 180);
    host.ModuleLayout_AddChildControl (WIDE_LAYOUT, menuHandle, WIDE_WIDTH - 40, 10);

    // Until the user picks a layout the panel stays as the module built it.
    if (host.KXModule_HasProperty (LAYOUT_PROPERTY))
        UseLayout (KeptLayout(), false);
}

const char* PanelServices::KeptLayout()
{
    const auto kept = host.KXModule_GetProperty (LAYOUT_PROPERTY);
    // Returns one of the constants and not the property's own text, which would end with the local
    // var. A name it does not know counts as compact.
    return kept.toString() == WIDE_LAYOUT ? WIDE_LAYOUT : COMPACT_LAYOUT;
}

void PanelServices::UseLayout (const char* layoutName, bool keep)
{
    host.ModuleLayout_ShowLayout (layoutName);
    // Callers pass false when the name came from the property, as there is nothing new to store.
    if (keep)
    {
        juce::var value (layoutName);
        host.KXModule_SetProperty (LAYOUT_PROPERTY, value);
    }
}

void PanelServices::ShowMenu()
{
    // Any current name other than the wide one ticks Compact.
    const bool wide = std::strcmp (host.currentLayoutName, WIDE_LAYOUT) == 0;
    const char* items[] = { wide ? "{{Layout}}Compact" : "{{Layout}}Compact{ticked}",
                            wide ? "{{Layout}}Wide{ticked}" : "{{Layout}}Wide", "{sep}", "Reset Layout...",
                            "{sep}", "Save Snapshot" };
    // The result is an index into items with the separators counted, so Reset is 3 and Save is 5.
    // Adding or moving an entry means changing the count of 6 and these cases; any other result
    // does nothing.
    switch (host.KXModule_ShowDropDownMenu (items, 6, -1, (long) menuHandle))
    {
        case 0: UseLayout (COMPACT_LAYOUT, true); break;
        case 1: UseLayout (WIDE_LAYOUT, true); break;
        case 3: host.KXModule_ShowQuestionBox (RESET_QUESTION, "Reset Layout", "Go back to the compact layout?"); break;
        case 5: SaveSnapshot(); break;
        default: break;
    }
}

bool PanelServices::SaveSnapshot()
{
    return host.KXModule_SaveUserPreset (SNAPSHOT_NAME, SNAPSHOT_CATEGORY);
}

bool PanelServices::OnNotify (int code, double d, void* p)
{
    // RESET_QUESTION ties the answer to the question from ShowMenu(); answers to other questions
    // are left alone and return false.
    if (code == NOTIFY_QUESTION_ANSWERED && p != nullptr
        && std::strcmp (static_cast<const char*> (p), RESET_QUESTION) == 0)
    {
        // Only a yes changes the layout, but a no is handled here as well and returns true.
        if (d > 0.5)
            UseLayout (COMPACT_LAYOUT, true);
        return true;
    }
    if (code == NOTIFY_PROPERTIES_RELOADED)
    {
        // Another instance may have chosen a layout; the module's other properties need nothing.
        if (host.KXModule_HasProperty (LAYOUT_PROPERTY))
            UseLayout (KeptLayout(), false);
        // Returns false even when a layout was applied, so the reload is not reported as handled.
        return false;
    }
    return false;
}
