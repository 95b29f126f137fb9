#pragma once

#include "KXHost.h"
#include "ModuleComponent.h"

/** The panel's layout choice: two layouts of the panel, a menu button that offers them, a question before the
    layout is reset, and the choice kept in the host's properties, so every instance on the machine follows it.
    Message thread. */
class PanelServices
{
public:
    static constexpr const char* LAYOUT_PROPERTY = "layout";
    static constexpr const char* COMPACT_LAYOUT = "Compact";
    static constexpr const char* WIDE_LAYOUT = "Wide";
    static constexpr const char* RESET_QUESTION = "ResetLayout";
    /** What the menu's "Save Snapshot" saves: a user preset of this name and category. */
    static constexpr const char* SNAPSHOT_NAME = "Snapshot";
    static constexpr const char* SNAPSHOT_CATEGORY = "Snapshots";

    explicit PanelServices (KXHost& host);
    /** Frees the menu button and both layouts. */
    ~PanelServices();

    /** Makes the menu button and both layouts with the gain knob on them, then shows the kept layout. */
    void Create (KXHandle gainHandle);

    /** Notifications for the panel: a question answered (48), properties changed by another instance (49). */
    bool OnNotify (int code, double d, void* p);

    /** Offers the layouts, the reset and a snapshot in a drop-down menu at the menu button. */
    void ShowMenu();

    /** Saves the current sound as the user preset "Snapshot" in "Snapshots"; the host's answer. */
    bool SaveSnapshot();

private:
    /** The menu button's record: a press opens the menu. */
    class MenuButtonRecord : public ModuleButton
    {
    public:
        explicit MenuButtonRecord (PanelServices& owner);
        void ValueChanged (int, bool, bool, double value) override;

    private:
        PanelServices& owner;
    };

    /** Shows the layout and keeps the choice. */
    void UseLayout (const char* name, bool keep);
    /** The kept layout's name, or the compact one. */
    const char* KeptLayout();

    KXHost& host;
    MenuButtonRecord menuRecord { *this };
    KXHandle menuHandle = 0;
};
