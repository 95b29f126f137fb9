#pragma once

#include "KXInterfaceLayout.h"
#include "KXInterfaceTypes.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

/** The state of a page button whose icon is asked for. */
enum TPrefsIconState : int32_t
{
    PREFS_ICON_NORMAL = 0,
    PREFS_ICON_OVER = 1,
    PREFS_ICON_DOWN = 2
};

/** What a module page widget is; the host shows the matching widget of its own in the page's place. */
enum TModulePrefWidgetKind : int32_t
{
    PREF_WIDGET_NONE = 0,
    PREF_TOGGLE_BUTTON = 1,
    PREF_TEXT_BUTTON = 2,
    PREF_SLIDER = 3,
    PREF_COMBO_BOX = 4,
    PREF_TEXT_EDITOR = 5,
    PREF_GROUP = 6,
    PREF_LABEL = 7
};

enum TModulePrefSliderStyle : int32_t
{
    PREF_SLIDER_HORIZONTAL = 0,
    PREF_SLIDER_VERTICAL = 1,
    PREF_SLIDER_ROTARY = 2
};

/** Where a slider shows its value. */
enum TModulePrefTextBox : int32_t
{
    PREF_TEXT_BOX_NONE = 0,
    PREF_TEXT_BOX_LEFT = 1,
    PREF_TEXT_BOX_RIGHT = 2,
    PREF_TEXT_BOX_ABOVE = 3,
    PREF_TEXT_BOX_BELOW = 4
};

/** Colour roles of a widget; the host maps each to its widget kind's colours. */
enum TModulePrefColour : int32_t
{
    PREF_COLOUR_TEXT = 0,
    PREF_COLOUR_BACKGROUND = 1,
    PREF_COLOUR_OUTLINE = 2,
    PREF_COLOUR_THUMB = 3,
    PREF_COLOUR_TRACK = 4,
    PREF_COLOUR_HIGHLIGHT = 5,
    PREF_COLOUR_ARROW = 6,
    NUM_PREF_COLOURS = 8
};

/** One widget of a module's preferences page: plain data that the module owns and fills, and that the host reads
    to build its own widget in the widget's place. The host hands every user change back by name through the page
    (`PrefPage::SetModulePref...`), whose base behaviour applies it here and calls `onChange`.

    Texts are NUL-terminated UTF-8 and cut at a character boundary when set through `SetText`. The module fills the
    fields on the message thread; the host reads them there. Offsets are the binary interface. */
struct ModulePrefWidget
{
    static constexpr int NAME_BYTES = 64;
    static constexpr int TEXT_BYTES = 256;
    static constexpr int MAX_ITEMS = 16;
    static constexpr int ITEM_BYTES = 64;

    /** Told after the widget's state changed by a relayed user change; `context` is the record's own. */
    using ChangeCallback = void (*) (ModulePrefWidget& widget, void* context);

    int32_t kind = PREF_WIDGET_NONE;              // 0: TModulePrefWidgetKind
    int32_t x = 0;                                // 4: bounds in the page
    int32_t y = 0;                                // 8
    int32_t width = 0;                            // 12
    int32_t height = 0;                           // 16
    int32_t enabled = 1;                          // 20
    int32_t visible = 1;                          // 24
    int32_t radioGroupId = 0;                     // 28: toggle buttons; 0 for none
    int32_t toggleState = 0;                      // 32: toggle buttons
    int32_t sliderStyle = PREF_SLIDER_HORIZONTAL; // 36
    int32_t textBoxPosition = PREF_TEXT_BOX_RIGHT; // 40
    int32_t justification = TEXT_CENTRED_LEFT;    // 44: labels and combo boxes (TextJustification)
    double minimum = 0.0;                         // 48: sliders
    double maximum = 1.0;                         // 56
    double interval = 0.0;                        // 64: 0 for a continuous slider
    double value = 0.0;                           // 72
    int32_t numItems = 0;                         // 80: combo boxes
    int32_t selectedId = 0;                       // 84: 0 for no selection
    int32_t itemIds[MAX_ITEMS] = {};              // 88: non-zero ids
    uint32_t coloursSet = 0;                      // 152: bit n set when colour n is given
    uint32_t colours[NUM_PREF_COLOURS] = {};      // 156: 0xAARRGGBB per TModulePrefColour
    uint32_t passwordCharacter = 0;               // 188: text editors; 0 shows the text
    ChangeCallback onChange = nullptr;            // 192
    void* context = nullptr;                      // 200
    char name[NAME_BYTES] = {};                   // 208: the name changes are relayed by
    char text[TEXT_BYTES] = {};                   // 272: button, label, group and editor text; a combo box's text
                                                  //      when nothing is selected
    char helpText[TEXT_BYTES] = {};               // 528: tooltip
    char itemTexts[MAX_ITEMS][ITEM_BYTES] = {};   // 784: combo box entries

    //==============================================================================
    /** Copies NUL-terminated UTF-8 `source` into `target` of `capacity` bytes, cut at a character boundary. */
    static void CopyText (char* target, size_t capacity, const char* source)
    {
        if (capacity == 0)
            return;
        size_t length = source != nullptr ? std::strlen (source) : 0;
        if (length >= capacity)
        {
            length = capacity - 1;
            while (length > 0 && (static_cast<unsigned char> (source[length]) & 0xC0) == 0x80)
                --length;
        }
        if (length > 0)
            std::memcpy (target, source, length);
        target[length] = 0;
    }

    void SetName (const char* newName) { CopyText (name, sizeof (name), newName); }
    void SetText (const char* newText) { CopyText (text, sizeof (text), newText); }
    void SetBounds (int32_t newX, int32_t newY, int32_t newWidth, int32_t newHeight)
    {
        x = newX;
        y = newY;
        width = newWidth;
        height = newHeight;
    }

    void SetColour (TModulePrefColour role, uint32_t argb)
    {
        if (role < 0 || role >= NUM_PREF_COLOURS)
            return;
        colours[role] = argb;
        coloursSet |= 1u << role;
    }

    /** Appends a combo box entry; an id of 0 or a full list adds nothing. */
    void AddItem (const char* itemText, int32_t itemId)
    {
        if (itemId == 0 || numItems < 0 || numItems >= MAX_ITEMS)
            return;
        itemIds[numItems] = itemId;
        CopyText (itemTexts[numItems], ITEM_BYTES, itemText);
        ++numItems;
    }

    bool HasItem (int32_t itemId) const
    {
        for (int32_t i = 0; i < numItems && i < MAX_ITEMS; ++i)
            if (itemIds[i] == itemId)
                return true;
        return false;
    }

    /** `candidate` limited to the range and snapped to the interval, as a slider keeps its value. */
    double ConstrainedValue (double candidate) const
    {
        if (! std::isfinite (candidate))
            return value;
        if (interval > 0.0)
            candidate = minimum + interval * std::floor ((candidate - minimum) / interval + 0.5);
        return candidate < minimum ? minimum : (candidate > maximum ? maximum : candidate);
    }

    void TellChanged()
    {
        if (onChange != nullptr)
            onChange (*this, context);
    }
};

KX_BEGIN_LAYOUT_CHECKS
static_assert (offsetof (ModulePrefWidget, radioGroupId) == 28, "ModulePrefWidget layout");
static_assert (offsetof (ModulePrefWidget, justification) == 44, "ModulePrefWidget layout");
static_assert (offsetof (ModulePrefWidget, minimum) == 48, "ModulePrefWidget layout");
static_assert (offsetof (ModulePrefWidget, value) == 72, "ModulePrefWidget layout");
static_assert (offsetof (ModulePrefWidget, numItems) == 80, "ModulePrefWidget layout");
static_assert (offsetof (ModulePrefWidget, itemIds) == 88, "ModulePrefWidget layout");
static_assert (offsetof (ModulePrefWidget, coloursSet) == 152, "ModulePrefWidget layout");
static_assert (offsetof (ModulePrefWidget, colours) == 156, "ModulePrefWidget layout");
static_assert (offsetof (ModulePrefWidget, passwordCharacter) == 188, "ModulePrefWidget layout");
static_assert (offsetof (ModulePrefWidget, onChange) == 192, "ModulePrefWidget layout");
static_assert (offsetof (ModulePrefWidget, context) == 200, "ModulePrefWidget layout");
static_assert (offsetof (ModulePrefWidget, name) == 208, "ModulePrefWidget layout");
static_assert (offsetof (ModulePrefWidget, text) == 272, "ModulePrefWidget layout");
static_assert (offsetof (ModulePrefWidget, helpText) == 528, "ModulePrefWidget layout");
static_assert (offsetof (ModulePrefWidget, itemTexts) == 784, "ModulePrefWidget layout");
static_assert (sizeof (ModulePrefWidget) == 1808, "ModulePrefWidget layout");
KX_END_LAYOUT_CHECKS

/** A preferences page of the module library, registered through `KXHost::KXPrefs_RegisterPrefsPage`. The module
    owns the page and its widgets; it must stay valid until the module unregisters it.

    The host never shows the page object: whenever the user selects the page, the host reads its widgets
    (`GetNumPrefWidgets`, `GetPrefWidget`) and builds widgets of its own in their place, and it hands every user
    change back by widget name through positions 51 to 54. Their base behaviour applies the change to the page's
    first widget of that name and tells that widget's `onChange`, as a widget the user changed would.

    Positions 0 to 45 stand where the host's own pages keep the framework's component operations; the host never
    calls them on a module page. Positions are the binary interface: never reorder, insert or remove. Every call
    comes on the message thread. */
class PrefPage
{
public:
    PrefPage() = default;
    virtual ~PrefPage() = default;                                                                  // 0, 1

    virtual void Reserved2() {}                                                                     // 2
    virtual void Reserved3() {}                                                                     // 3
    virtual void Reserved4() {}                                                                     // 4
    virtual void Reserved5() {}                                                                     // 5
    virtual void Reserved6() {}                                                                     // 6
    virtual void Reserved7() {}                                                                     // 7
    virtual void Reserved8() {}                                                                     // 8
    virtual void Reserved9() {}                                                                     // 9
    virtual void Reserved10() {}                                                                    // 10
    virtual void Reserved11() {}                                                                    // 11
    virtual void Reserved12() {}                                                                    // 12
    virtual void Reserved13() {}                                                                    // 13
    virtual void Reserved14() {}                                                                    // 14
    virtual void Reserved15() {}                                                                    // 15
    virtual void Reserved16() {}                                                                    // 16
    virtual void Reserved17() {}                                                                    // 17
    virtual void Reserved18() {}                                                                    // 18
    virtual void Reserved19() {}                                                                    // 19
    virtual void Reserved20() {}                                                                    // 20
    virtual void Reserved21() {}                                                                    // 21
    virtual void Reserved22() {}                                                                    // 22
    virtual void Reserved23() {}                                                                    // 23
    virtual void Reserved24() {}                                                                    // 24
    virtual void Reserved25() {}                                                                    // 25
    virtual void Reserved26() {}                                                                    // 26
    virtual void Reserved27() {}                                                                    // 27
    virtual void Reserved28() {}                                                                    // 28
    virtual void Reserved29() {}                                                                    // 29
    virtual void Reserved30() {}                                                                    // 30
    virtual void Reserved31() {}                                                                    // 31
    virtual void Reserved32() {}                                                                    // 32
    virtual void Reserved33() {}                                                                    // 33
    virtual void Reserved34() {}                                                                    // 34
    virtual void Reserved35() {}                                                                    // 35
    virtual void Reserved36() {}                                                                    // 36
    virtual void Reserved37() {}                                                                    // 37
    virtual void Reserved38() {}                                                                    // 38
    virtual void Reserved39() {}                                                                    // 39
    virtual void Reserved40() {}                                                                    // 40
    virtual void Reserved41() {}                                                                    // 41
    virtual void Reserved42() {}                                                                    // 42
    virtual void Reserved43() {}                                                                    // 43
    virtual void Reserved44() {}                                                                    // 44
    virtual void Reserved45() {}                                                                    // 45
    /** Copies the settings into the page; the host calls it on its own pages only. */
    virtual void UpdatePrefPage() {}                                                                // 46
    /** The window is closing; the host calls it on its own pages only. */
    virtual void OnClose() {}                                                                       // 47
    /** The page's button title and the name the host finds the page by: NUL-terminated UTF-8, or null. */
    virtual const char* PrefsPageText() { return nullptr; }                                         // 48
    /** Bytes of the page button's icon in `state` (any image format the host reads, or SVG), read in place; null
        for none. */
    virtual const void* GetIconData (TPrefsIconState /*state*/) { return nullptr; }                 // 49
    virtual int GetIconDataSize (TPrefsIconState /*state*/) { return 0; }                           // 50

    /** The user changed the text of the host's copy of text editor or label `name`. */
    virtual void SetModulePrefObjectText (const char* name, const char* text)                       // 51
    {
        auto* widget = FindPrefWidget (name);
        if (widget == nullptr || (widget->kind != PREF_TEXT_EDITOR && widget->kind != PREF_LABEL))
            return;
        if (std::strcmp (widget->text, text != nullptr ? text : "") == 0)
            return;
        widget->SetText (text);
        widget->TellChanged();
    }

    /** The user moved the host's copy of slider `name`. */
    virtual void SetModulePrefObjectValue (const char* name, double value)                          // 52
    {
        auto* widget = FindPrefWidget (name);
        if (widget == nullptr || widget->kind != PREF_SLIDER)
            return;
        const double constrained = widget->ConstrainedValue (value);
        if (constrained == widget->value)
            return;
        widget->value = constrained;
        widget->TellChanged();
    }

    /** The user clicked the host's copy of button `name`: a toggle toggles (a toggle of a radio group turns on and
        turns the others of its group off, each told), then the button is told, as a click on a framework button. */
    virtual void SetModulePrefButtonClicked (const char* name)                                      // 53
    {
        auto* widget = FindPrefWidget (name);
        if (widget == nullptr || (widget->kind != PREF_TOGGLE_BUTTON && widget->kind != PREF_TEXT_BUTTON))
            return;
        if (widget->kind == PREF_TOGGLE_BUTTON)
        {
            const bool turnsOn = widget->radioGroupId != 0 || widget->toggleState == 0;
            if (turnsOn != (widget->toggleState != 0))
            {
                if (turnsOn)
                    TurnOffOthersInGroup (*widget);
                widget->toggleState = turnsOn ? 1 : 0;
            }
        }
        widget->TellChanged();
    }

    /** The user chose entry `itemId` in the host's copy of combo box `name`; an id the box lacks changes nothing. */
    virtual void SetModulePrefComboItemSelected (const char* name, int itemId)                      // 54
    {
        auto* widget = FindPrefWidget (name);
        if (widget == nullptr || widget->kind != PREF_COMBO_BOX || itemId == widget->selectedId)
            return;
        if (itemId != 0 && ! widget->HasItem (itemId))
            return;
        widget->selectedId = itemId;
        widget->TellChanged();
    }

    /** The page's widgets, in the order the host places them. */
    virtual int GetNumPrefWidgets() { return 0; }                                                   // 55
    virtual ModulePrefWidget* GetPrefWidget (int /*index*/) { return nullptr; }                     // 56
    /** The page's size in pixels; the host's copy takes it. */
    virtual int GetPrefPageWidth() { return 0; }                                                    // 57
    virtual int GetPrefPageHeight() { return 0; }                                                   // 58
    /** A disabled page shows every widget disabled. */
    virtual bool IsPrefPageEnabled() { return true; }                                               // 59

    /** The first widget named `name`, whatever its kind, or null. */
    ModulePrefWidget* FindPrefWidget (const char* name)
    {
        if (name == nullptr)
            return nullptr;
        const int count = GetNumPrefWidgets();
        for (int i = 0; i < count; ++i)
            if (auto* widget = GetPrefWidget (i); widget != nullptr && std::strncmp (widget->name, name, sizeof (widget->name)) == 0)
                return widget;
        return nullptr;
    }

    PrefPage (const PrefPage&) = delete;
    PrefPage& operator= (const PrefPage&) = delete;

private:
    void TurnOffOthersInGroup (const ModulePrefWidget& turnedOn)
    {
        const int count = GetNumPrefWidgets();
        for (int i = 0; i < count; ++i)
        {
            auto* other = GetPrefWidget (i);
            if (other != nullptr && other != &turnedOn && other->kind == PREF_TOGGLE_BUTTON
                && other->radioGroupId == turnedOn.radioGroupId && other->toggleState != 0)
            {
                other->toggleState = 0;
                other->TellChanged();
            }
        }
    }
};
