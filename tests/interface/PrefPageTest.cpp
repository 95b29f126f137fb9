/*
 * Checks the page interface from two sides. One page overrides the operations and is called
 * through raw entries of its virtual table, so a call that lands in the wrong slot shows up in its
 * log or its return value. The other overrides only the widget count and lookup, so the inherited
 * setters do the work: they find a widget record by name, change it and report through its
 * onChange callback, which writes into the page's list. The last test takes a widget record alone
 * and checks how its name and item list are limited.
 */
#include "core/interface/PrefPage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
/** A module-style page that writes down which operation each table slot reached. */
class SlotPage : public PrefPage
{
public:
    void UpdatePrefPage() override { calls.push_back ("UpdatePrefPage"); }
    void OnClose() override { calls.push_back ("OnClose"); }
    const char* PrefsPageText() override { calls.push_back ("PrefsPageText"); return "Slots"; }
    // Returns the page's own address, which the test can compare to show that the pointer came
    // from this object.
    const void* GetIconData (TPrefsIconState state) override { calls.push_back ("GetIconData " + std::to_string (state)); return this; }
    int GetIconDataSize (TPrefsIconState state) override { calls.push_back ("GetIconDataSize " + std::to_string (state)); return 7; }
    void SetModulePrefObjectText (const char* name, const char* text) override { calls.push_back (std::string ("Text ") + name + "=" + text); }
    void SetModulePrefObjectValue (const char* name, double value) override { calls.push_back (std::string ("Value ") + name + "=" + std::to_string (value)); }
    void SetModulePrefButtonClicked (const char* name) override { calls.push_back (std::string ("Click ") + name); }
    void SetModulePrefComboItemSelected (const char* name, int id) override { calls.push_back (std::string ("Combo ") + name + "=" + std::to_string (id)); }
    int GetNumPrefWidgets() override { calls.push_back ("GetNumPrefWidgets"); return 1; }
    ModulePrefWidget* GetPrefWidget (int index) override { calls.push_back ("GetPrefWidget " + std::to_string (index)); return &widget; }
    // Width and height leave nothing in calls; their two different return values are what tells
    // these slots apart.
    int GetPrefPageWidth() override { return 321; }
    int GetPrefPageHeight() override { return 123; }
    bool IsPrefPageEnabled() override { calls.push_back ("IsPrefPageEnabled"); return false; }

    ModulePrefWidget widget;
    std::vector<std::string> calls;
};

using Table = void* const*;
// Reads the table pointer from the start of the object, where the common C++ ABIs keep it for a
// class with virtual functions. The language does not promise this layout, so the positions hold
// only for such an ABI.
Table TableOf (PrefPage& page)
{
    return *reinterpret_cast<Table*> (&page);
}

/** A page over a fixed list of widget records that writes down every change its widgets report. */
class RecordingPage : public PrefPage
{
public:
    // Keeps a reference to the list and puts its own address into every widget, so the list must
    // outlive the page and the page must not move while its widgets can still report.
    explicit RecordingPage (std::vector<ModulePrefWidget>& list) : widgets (list)
    {
        for (auto& w : widgets)
        {
            w.context = this;
            // The lambda captures nothing and finds its page through the context pointer set just
            // above.
            w.onChange = [] (ModulePrefWidget& changed, void* context) {
                auto& page = *static_cast<RecordingPage*> (context);
                // Only toggles carry their state in the entry, read at the moment of the report;
                // the other kinds leave just their name.
                page.told.push_back (std::string (changed.name) + (changed.kind == PREF_TOGGLE_BUTTON ? (changed.toggleState != 0 ? " on" : " off") : ""));
            };
        }
    }

    int GetNumPrefWidgets() override { return (int) widgets.size(); }
    // There is no range check: the index must lie between 0 and GetNumPrefWidgets() - 1. The
    // pointer leads into the vector, so it is good only while the vector is not resized.
    ModulePrefWidget* GetPrefWidget (int index) override { return &widgets[(size_t) index]; }

    std::vector<ModulePrefWidget>& widgets;
    std::vector<std::string> told;
};

// Group 0 stands for no radio group: "solo" below is made that way and switches on and off by
// itself.
ModulePrefWidget Widget (TModulePrefWidgetKind kind, const char* name, int32_t radioGroup = 0, int32_t state = 0)
{
    ModulePrefWidget w;
    w.kind = kind;
    w.SetName (name);
    w.radioGroupId = radioGroup;
    w.toggleState = state;
    return w;
}
} // namespace

// The page operations sit after 46 positions that stand for the host framework's component operations; the host
// calls them by position.
TEST (PrefPageSlots, OperationsSitAtTheirTablePositions)
{
    SlotPage page;
    PrefPage* base = &page;
    const auto table = TableOf (*base);

    // Each entry is called as a plain function that takes the object as its first argument.
    // Nothing checks the cast, so the signature written here has to match the operation at that
    // position.
    reinterpret_cast<void (*) (PrefPage*)> (table[46]) (base);
    reinterpret_cast<void (*) (PrefPage*)> (table[47]) (base);
    EXPECT_STREQ (reinterpret_cast<const char* (*) (PrefPage*)> (table[48]) (base), "Slots");
    EXPECT_EQ (reinterpret_cast<const void* (*) (PrefPage*, TPrefsIconState)> (table[49]) (base, PREFS_ICON_OVER), &page);
    EXPECT_EQ (reinterpret_cast<int (*) (PrefPage*, TPrefsIconState)> (table[50]) (base, PREFS_ICON_DOWN), 7);
    reinterpret_cast<void (*) (PrefPage*, const char*, const char*)> (table[51]) (base, "name", "text");
    reinterpret_cast<void (*) (PrefPage*, const char*, double)> (table[52]) (base, "level", 0.25);
    reinterpret_cast<void (*) (PrefPage*, const char*)> (table[53]) (base, "button");
    reinterpret_cast<void (*) (PrefPage*, const char*, int)> (table[54]) (base, "box", 3);
    EXPECT_EQ (reinterpret_cast<int (*) (PrefPage*)> (table[55]) (base), 1);
    EXPECT_EQ (reinterpret_cast<ModulePrefWidget* (*) (PrefPage*, int)> (table[56]) (base, 0), &page.widget);
    EXPECT_EQ (reinterpret_cast<int (*) (PrefPage*)> (table[57]) (base), 321);
    EXPECT_EQ (reinterpret_cast<int (*) (PrefPage*)> (table[58]) (base), 123);
    EXPECT_FALSE (reinterpret_cast<bool (*) (PrefPage*)> (table[59]) (base));

    // The two icon states print as 1 and 2, and std::to_string writes a double with six decimals,
    // so 0.25 becomes 0.250000.
    EXPECT_EQ (page.calls, (std::vector<std::string> { "UpdatePrefPage", "OnClose", "PrefsPageText", "GetIconData 1",
                                                        "GetIconDataSize 2", "Text name=text", "Value level=0.250000",
                                                        "Click button", "Combo box=3", "GetNumPrefWidgets",
                                                        "GetPrefWidget 0", "IsPrefPageEnabled" }));
}

// The base behaviour changes the first widget of the name, and only when its kind fits, as a framework widget
// would: only real changes are told, slider values stay in range and on their steps.
TEST (PrefPageBase, RelayedChangesReachTheFirstFittingWidgetOfTheName)
{
    std::vector<ModulePrefWidget> widgets { Widget (PREF_SLIDER, "level"), Widget (PREF_SLIDER, "level"),
                                            Widget (PREF_COMBO_BOX, "box"), Widget (PREF_TEXT_EDITOR, "field"),
                                            Widget (PREF_GROUP, "group"), Widget (PREF_TEXT_BUTTON, "go") };
    widgets[0].interval = widgets[1].interval = 0.25;
    widgets[2].AddItem ("A", 1);
    widgets[2].AddItem ("B", 2);
    RecordingPage page (widgets);

    // With steps of 0.25, 0.6 is 2.4 steps and rounds to 2, which gives 0.5.
    page.SetModulePrefObjectValue ("level", 0.6);
    EXPECT_EQ (widgets[0].value, 0.5) << "snapped to the step";
    EXPECT_EQ (widgets[1].value, 0.0) << "only the first widget of the name";
    // 0.55 is 2.2 steps and snaps to the 0.5 already held, so it is not reported. 7.0 is cut to
    // 1.0 and gives the second "level" entry.
    page.SetModulePrefObjectValue ("level", 0.55);
    page.SetModulePrefObjectValue ("level", 7.0);
    EXPECT_EQ (widgets[0].value, 1.0) << "limited to the range";

    page.SetModulePrefComboItemSelected ("box", 2);
    // The same id again changes nothing and no item has id 9, so "box" is reported once for the
    // three calls.
    page.SetModulePrefComboItemSelected ("box", 2);
    page.SetModulePrefComboItemSelected ("box", 9);
    EXPECT_EQ (widgets[2].selectedId, 2);

    page.SetModulePrefObjectText ("field", "h\xc3\xa9llo");
    page.SetModulePrefObjectText ("field", "h\xc3\xa9llo");
    EXPECT_STREQ (widgets[3].text, "h\xc3\xa9llo");

    // A group takes no value and a combo box no text, and neither a name without a widget nor a
    // null name may do harm. Of these five calls only the click on "go" reports.
    page.SetModulePrefObjectValue ("group", 1.0);
    page.SetModulePrefObjectText ("box", "x");
    page.SetModulePrefButtonClicked ("missing");
    page.SetModulePrefButtonClicked (nullptr);
    page.SetModulePrefButtonClicked ("go");

    EXPECT_EQ (page.told, (std::vector<std::string> { "level", "level", "box", "field", "go" }))
        << "unchanged values, unknown ids, names and kinds tell nothing";
}

// A click relayed for each toggle of a radio group, in the order the host's group reports them (the toggle turned
// off, then the one turned on), ends the module's toggles in the host's state.
TEST (PrefPageBase, RadioClicksEndInTheHostsState)
{
    std::vector<ModulePrefWidget> widgets { Widget (PREF_TOGGLE_BUTTON, "a", 1, 1), Widget (PREF_TOGGLE_BUTTON, "b", 1, 0),
                                            Widget (PREF_TOGGLE_BUTTON, "solo", 0, 0) };
    RecordingPage page (widgets);

    // "a" is already on, so its click keeps it on and reports "a on". The click on "b" then
    // switches "a" off and reports that before "b on".
    page.SetModulePrefButtonClicked ("a");
    page.SetModulePrefButtonClicked ("b");
    EXPECT_EQ (widgets[0].toggleState, 0);
    EXPECT_EQ (widgets[1].toggleState, 1);

    page.SetModulePrefButtonClicked ("solo");
    page.SetModulePrefButtonClicked ("solo");
    EXPECT_EQ (page.told, (std::vector<std::string> { "a on", "a off", "b on", "solo on", "solo off" }));
}

TEST (PrefPageWidget, TextsAreCutAtACharacterBoundary)
{
    ModulePrefWidget w;
    // These bytes and the two added next make exactly NAME_BYTES, which leaves no room for the
    // closing zero. Keeping one byte of the last character would leave broken UTF-8, so the whole
    // character has to go.
    std::string longName (ModulePrefWidget::NAME_BYTES - 2, 'x');
    longName += "\xc3\xa9"; // the two bytes of one character straddle the end
    w.SetName (longName.c_str());
    EXPECT_EQ (std::string (w.name), std::string (ModulePrefWidget::NAME_BYTES - 2, 'x'));

    for (int i = 0; i < ModulePrefWidget::MAX_ITEMS + 3; ++i)
        w.AddItem ("item", i + 1);
    w.AddItem ("zero", 0);
    EXPECT_EQ (w.numItems, ModulePrefWidget::MAX_ITEMS);
}
