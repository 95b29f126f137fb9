/*
 * Tests the page that mirrors a module's widget records as JUCE components and passes changes
 * back. A fake module supplies the records: Add() fills them, Wire() points their callbacks at the
 * fake, and the page then builds one component per known kind. A change in a component is written
 * to its record and announced through the record's callback, which notes the widget's name. The
 * second test hands over absurd records to pin down how the page limits them.
 */
#include "core/interface/PrefPage.h"
#include "prefs/PluginPrefsPage.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
/** A module page over a list of widget records; records what the host relays and what its widgets report. */
class FakeModulePage : public PrefPage
{
public:
    const char* PrefsPageText() override { return "Fake"; }
    // A non-negative answer overrides the true count, so a test can claim more widgets than there
    // are records.
    int GetNumPrefWidgets() override { return numWidgetsAnswer >= 0 ? numWidgetsAnswer : (int) widgets.size(); }
    ModulePrefWidget* GetPrefWidget (int index) override
    {
        return index >= 0 && index < (int) widgets.size() ? &widgets[(size_t) index] : nullptr;
    }
    int GetPrefPageWidth() override { return 300; }
    int GetPrefPageHeight() override { return 180; }
    bool IsPrefPageEnabled() override { return enabled; }

    // The reference holds only until the next Add(), because growing the vector can move the
    // records; the tests finish each widget before adding another.
    ModulePrefWidget& Add (TModulePrefWidgetKind kind, const char* name, const char* text = "")
    {
        auto& w = widgets.emplace_back();
        w.kind = kind;
        w.SetName (name);
        w.SetText (text);
        // The size already counts the new record, so the tops run 40, 70, 100 and on, and widgets
        // 24 high do not overlap.
        w.SetBounds (10, 10 + 30 * (int32_t) widgets.size(), 120, 24);
        return w;
    }

    /** Called once every widget is added: their change callbacks point here. */
    void Wire()
    {
        for (auto& w : widgets)
        {
            w.context = this;
            w.onChange = [] (ModulePrefWidget& changed, void* context) {
                static_cast<FakeModulePage*> (context)->told.add (changed.name);
            };
        }
    }

    std::vector<ModulePrefWidget> widgets;
    juce::StringArray told;
    int numWidgetsAnswer = -1;
    bool enabled = true;
};

// Takes the first child of that name; nullptr means no such child or one of another component
// type.
template <typename Kind>
Kind* MirrorOf (PluginPrefsPage& page, const juce::String& name)
{
    for (auto* child : page.getChildren())
        if (child->getName() == name)
            return dynamic_cast<Kind*> (child);
    return nullptr;
}
} // namespace

TEST (PluginPrefsPage, MirrorsEachKindAndRelaysChangesByName)
{
    FakeModulePage module;
    auto& toggle = module.Add (PREF_TOGGLE_BUTTON, "toggle", "A Toggle");
    toggle.toggleState = 1;
    toggle.radioGroupId = 4;
    module.Add (PREF_TEXT_BUTTON, "button", "Press");
    auto& slider = module.Add (PREF_SLIDER, "slider");
    slider.minimum = 0.0;
    slider.maximum = 10.0;
    slider.interval = 0.5;
    slider.value = 2.5;
    slider.SetColour (PREF_COLOUR_THUMB, 0xff112233);
    auto& box = module.Add (PREF_COMBO_BOX, "box", "pick one");
    box.AddItem ("One", 1);
    box.AddItem ("Two", 2);
    box.selectedId = 2;
    module.Add (PREF_TEXT_EDITOR, "field", "typed");
    module.Add (PREF_GROUP, "group", "A Group");
    module.Add (PREF_LABEL, "label", "A Label").justification = TEXT_CENTRED_RIGHT;
    module.Add ((TModulePrefWidgetKind) 99, "unknown");
    module.Wire();

    // Declared after the module, so it is destroyed first and its pointer to the module stays
    // valid for its whole life.
    PluginPrefsPage page (&module);
    EXPECT_EQ (page.getName(), "Fake");
    EXPECT_EQ (page.getWidth(), 300);
    EXPECT_EQ (page.getHeight(), 180);
    EXPECT_EQ (page.GetMirrorWidgets().size(), 7) << "a widget of an unknown kind gets no copy";

    auto* mirrorToggle = MirrorOf<juce::ToggleButton> (page, "toggle");
    ASSERT_NE (mirrorToggle, nullptr);
    EXPECT_EQ (mirrorToggle->getButtonText(), "A Toggle");
    EXPECT_TRUE (mirrorToggle->getToggleState());
    EXPECT_EQ (mirrorToggle->getRadioGroupId(), 4);
    auto* mirrorSlider = MirrorOf<juce::Slider> (page, "slider");
    ASSERT_NE (mirrorSlider, nullptr);
    EXPECT_EQ (mirrorSlider->getValue(), 2.5);
    EXPECT_EQ (mirrorSlider->getInterval(), 0.5);
    EXPECT_EQ (mirrorSlider->findColour (juce::Slider::thumbColourId), juce::Colour (0xff112233));
    auto* mirrorBox = MirrorOf<juce::ComboBox> (page, "box");
    ASSERT_NE (mirrorBox, nullptr);
    EXPECT_EQ (mirrorBox->getNumItems(), 2);
    EXPECT_EQ (mirrorBox->getSelectedId(), 2);
    EXPECT_EQ (mirrorBox->getTextWhenNothingSelected(), "pick one");
    ASSERT_NE (MirrorOf<juce::TextEditor> (page, "field"), nullptr);
    EXPECT_EQ (MirrorOf<juce::TextEditor> (page, "field")->getText(), "typed");
    EXPECT_NE (MirrorOf<juce::GroupComponent> (page, "group"), nullptr);
    auto* label = MirrorOf<juce::Label> (page, "label");
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getJustificationType(), juce::Justification::centredRight);

    mirrorSlider->setValue (7.0, juce::sendNotificationSync);
    // The click and the text change reach their listeners through posted messages, so the results
    // are checked only after pumping; the slider and the box notify within the call.
    MirrorOf<juce::TextButton> (page, "button")->triggerClick();
    MirrorOf<juce::TextEditor> (page, "field")->setText ("new text", true);
    mirrorBox->setSelectedId (1, juce::sendNotificationSync);
    ASSERT_TRUE (PumpPendingMessages());

    // Indices follow the order of the Add() calls: 2 is the slider, 3 the box, 4 the field.
    EXPECT_EQ (module.widgets[2].value, 7.0);
    EXPECT_STREQ (module.widgets[4].text, "new text");
    EXPECT_EQ (module.widgets[3].selectedId, 1);
    EXPECT_TRUE (module.told.contains ("button"));
    EXPECT_FALSE (module.told.contains ("group"));

    page.Detach();
    module.told.clear();
    // Synchronous, so anything relayed would already be in the list at the check.
    mirrorSlider->setValue (3.0, juce::sendNotificationSync);
    EXPECT_TRUE (module.told.isEmpty()) << "a detached copy relays nothing";
}

// Records are outside input: counts, sizes, ranges and texts are bounded before use.
TEST (PluginPrefsPage, BoundsWhatTheModuleDescribes)
{
    FakeModulePage module;
    auto& box = module.Add (PREF_COMBO_BOX, "box");
    box.numItems = 1000000;
    box.itemIds[0] = 5;
    auto& slider = module.Add (PREF_SLIDER, "slider");
    // The range is upside down and the value is not a number; the page must still be built with
    // all four copies.
    slider.minimum = 3.0;
    slider.maximum = -3.0;
    slider.value = std::numeric_limits<double>::quiet_NaN();
    auto& huge = module.Add (PREF_LABEL, "huge");
    // The x of -2000000000 must be brought within MAX_EXTENT, and the width of -5 up to 0.
    huge.SetBounds (-2000000000, 2000000000, -5, 2000000000);
    auto& unterminated = module.Add (PREF_LABEL, "x");
    // Filling the whole field leaves no terminating zero, so the field's size is the only limit to
    // reading. Byte 0xff occurs nowhere in UTF-8, which makes the text invalid from its start.
    std::memset (unterminated.name, 'n', sizeof (unterminated.name));
    std::memset (unterminated.text, 0xff, sizeof (unterminated.text));
    // Records 0 to 3 exist, so GetPrefWidget() answers nullptr for 4 to 39.
    module.numWidgetsAnswer = 40; // more than the page answers for
    module.enabled = false;

    PluginPrefsPage page (&module);
    ASSERT_EQ (page.GetMirrorWidgets().size(), 4);
    EXPECT_LE (MirrorOf<juce::ComboBox> (page, "box")->getNumItems(), ModulePrefWidget::MAX_ITEMS);
    auto* hugeLabel = MirrorOf<juce::Label> (page, "huge");
    ASSERT_NE (hugeLabel, nullptr);
    EXPECT_LE (std::abs (hugeLabel->getX()), PluginPrefsPage::MAX_EXTENT);
    EXPECT_EQ (hugeLabel->getWidth(), 0);
    const auto* cut = MirrorOf<juce::Label> (page, juce::String::repeatedString ("n", ModulePrefWidget::NAME_BYTES));
    ASSERT_NE (cut, nullptr) << "a name without its end is read to the field's end only";
    EXPECT_EQ (cut->getText().length(), ModulePrefWidget::TEXT_BYTES) << "bytes that are not UTF-8 read one by one";
    for (auto* mirror : page.GetMirrorWidgets())
        EXPECT_FALSE (mirror->isEnabled()) << "a disabled page shows every widget disabled";

    // No module at all is accepted and gives a page without children.
    PluginPrefsPage empty (nullptr);
    EXPECT_EQ (empty.getNumChildComponents(), 0);
}
