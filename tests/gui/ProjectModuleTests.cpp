/*
 * Runs the plug-in with its module package in a temporary home and checks what reaches the panel:
 * the gain knob made through the interface, a changed preference, and the label colours in both
 * themes. The order matters: settings and package are put on disk first, then createPluginFilter
 * builds the processor, whose module is expected to be loaded by the time it returns. After a
 * change the tests tick the deferred queue or pump messages before they look at the panel.
 * TearDown destroys the processor before it ends the temporary home.
 */
#include "controls/KXKnob.h"
#include "core/base/MessageConstants.h"
#include "core/interface/KXModule.h"
#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "editor/GuiManager.h"
#include "gui/KXContainer.h"
#include "gui/ThreadSafeOperations.h"
#include "prefs/KXPrefs.h"
#include "support/CapturingLogger.h"
#include "support/TempHome.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <thread>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
/** The output gain the module keeps in its state block (a version, then the gain). */
float ModuleGain (KXModule& module)
{
    int size = 0;
    const auto* bytes = static_cast<const char*> (module.GetState (size));
    // Stays -1, a gain that no check here expects, if the state is null or shorter than 8 bytes: 4
    // bytes of version and the 4-byte float behind them.
    float gain = -1.0f;
    if (bytes != nullptr && size >= 8)
        std::memcpy (&gain, bytes + 4, sizeof (gain));
    return gain;
}
} // namespace

class ProjectModulePanel : public TempHome
{
protected:
    void TearDown() override
    {
        // The processor goes first, as the next check expects no preferences object to be left
        // once the instance is gone.
        processor.reset();
        ASSERT_EQ (KXPrefs::getWithoutCreating(), nullptr) << "an instance outlived its test";
        TempHome::TearDown();
    }

    /** A settings file in the temporary home holding these keys and values. */
    void WriteSettings (const juce::StringPairArray& settings)
    {
        // juce::PropertiesFile reads this layout: a PROPERTIES root with one VALUE element for
        // each key.
        juce::XmlElement root ("PROPERTIES");
        for (const auto& key : settings.getAllKeys())
        {
            auto* value = root.createNewChildElement ("VALUE");
            value->setAttribute ("name", key);
            value->setAttribute ("val", settings[key]);
        }
        const auto file = ProductFolder().getChildFile ("Settings").getChildFile ("Plinkett 72Q.settings");
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (root.writeTo (file));
    }

    CapturingLogger log;
    std::unique_ptr<KxpluginAudioProcessor> processor;
};

TEST_F (ProjectModulePanel, TheModulesGainKnobIsBuiltThroughTheInterfaceAndFollowsAutomation)
{
    // The package must be in place before the processor is created, because the module is expected
    // to be there right after.
    const auto installed = ProductFolder().getChildFile ("Plugin").getChildFile ("plugindatafile");
    ASSERT_TRUE (installed.getParentDirectory().createDirectory());
    ASSERT_TRUE (juce::File (PLINKETT_PACKAGE_PATH).copyFileTo (installed));

    processor.reset (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
    auto* core = processor->GetCore();
    ASSERT_NE (core->mModule, nullptr);
    auto& container = *core->GetGuiManager()->GetContainer();

    auto* knob = dynamic_cast<KXKnob*> (container.GetKXComponentByName ("gain").get());
    ASSERT_NE (knob, nullptr);
    EXPECT_EQ (knob->displayName, "Gain");
    EXPECT_EQ (knob->controllerID, 0);
    EXPECT_EQ (knob->getParentComponent(), &container);
    EXPECT_TRUE (knob->isVisible());
    EXPECT_DOUBLE_EQ (knob->getValue(), 1.0);

    auto* parameter = processor->getParameters()[0];
    ASSERT_NE (parameter, nullptr);
    // The value is set on another thread, and join makes sure the call has ended. The module's
    // state must show it at once, while the knob is checked after the queue's tick. A normalised
    // 0.5 is a gain of 2.0 here.
    std::thread ([parameter] { parameter->setValue (0.5f); }).join();
    EXPECT_FLOAT_EQ (ModuleGain (*core->mModule.load()), 2.0f);

    core->GetGuiManager()->GetDeferredQueue()->timerCallback();
    EXPECT_DOUBLE_EQ (knob->getValue(), 2.0);
}

TEST_F (ProjectModulePanel, ChangedSettingsReachTheOpenPanelAndTheThemeFollowsALoad)
{
    juce::StringPairArray settings;
    settings.set ("activeTheme", "Light");
    WriteSettings (settings);
    ASSERT_TRUE (InstallBuiltPackage());

    processor.reset (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
    auto* gui = processor->GetCore()->GetGuiManager();
    auto& container = *gui->GetContainer();
    ASSERT_NE (processor->GetCore()->mModule, nullptr);
    ASSERT_GE (container.GetNumThemes(), 2);
    EXPECT_EQ (container.mResourceTree.activeThemeName, "Light") << "the preferred theme applies after the load";

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    editor->setVisible (true);
    const auto light = container.createComponentSnapshot (container.getLocalBounds());

    std::vector<KXKnob*> knobs;
    for (int i = 0; i < container.GetNumKXComponents(); ++i)
        if (auto* knob = dynamic_cast<KXKnob*> (container.GetKXComponentAt (i).get()))
            knobs.push_back (knob);
    ASSERT_FALSE (knobs.empty());

    auto& prefs = *KXPrefs::get();
    // Picks a style the first knob does not have, so for that knob the check after the change
    // cannot pass on the old one.
    const auto style = knobs.front()->getSliderStyle() == juce::Slider::RotaryHorizontalDrag
                           ? juce::Slider::RotaryVerticalDrag
                           : juce::Slider::RotaryHorizontalDrag;
    prefs.mSettings.KnobStyle = style;
    prefs.mSettings.activeTheme = "Dark";
    prefs.sendActionMessage (PREFS_CHANGED_MESSAGE);

    // The theme name is the sign that the message was handled; the knob styles are read after it.
    ASSERT_TRUE (PumpMessagesUntil ([&] { return container.mResourceTree.activeThemeName == "Dark"; }));
    for (auto* knob : knobs)
        EXPECT_EQ (knob->getSliderStyle(), style) << knob->name;

    const auto dark = container.createComponentSnapshot (container.getLocalBounds());
    // Samples every seventh pixel in both directions: a panel of 700 by 350 would give 100 by 50,
    // or 5000, comparisons.
    int differing = 0;
    for (int y = 0; y < light.getHeight(); y += 7)
        for (int x = 0; x < light.getWidth(); x += 7)
            differing += light.getPixelAt (x, y) != dark.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (differing, 100) << "the panel is drawn in the other theme";
    // Destroyed here, while the processor that made it still exists.
    editor.reset();
}

namespace
{
/** The relative luminance of a colour as the web's contrast rules define it. */
double Luminance (juce::Colour colour)
{
    const auto linear = [] (juce::uint8 component) {
        const double c = component / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so white gives 1 and black gives 0.
    return 0.2126 * linear (colour.getRed()) + 0.7152 * linear (colour.getGreen()) + 0.0722 * linear (colour.getBlue());
}

// The order of the two colours does not matter. The added 0.05 keeps black from causing a division
// by zero: white on black gives 1.05 / 0.05 = 21, and two equal colours give 1.
double Contrast (juce::Colour a, juce::Colour b)
{
    const auto la = Luminance (a), lb = Luminance (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

/** How a label's text stands out from what is drawn around it: the contrast between the colour drawn most in its
    area (the face it stands on) and the colour that differs most from that one (the core of its strokes). */
double DrawnContrast (const juce::Image& panel, juce::Rectangle<int> area)
{
    std::map<juce::uint32, int> counts;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ++counts[panel.getPixelAt (x, y).getARGB()];
    if (counts.empty())
        return 0.0;
    // The map is ordered by colour value and max_element keeps the first maximum, so a tie goes to
    // the lowest ARGB value.
    const auto face = juce::Colour (std::max_element (counts.begin(), counts.end(), [] (const auto& a, const auto& b) {
                                        return a.second < b.second;
                                    })->first);
    // 1 is the contrast of a colour with itself, so an area in a single colour returns 1 and fails
    // the check against 4.5.
    double strongest = 1.0;
    for (const auto& [argb, count] : counts)
        strongest = std::max (strongest, Contrast (face, juce::Colour (argb)));
    return strongest;
}
} // namespace

// The patch title and the transpose caption stand on the panel's face, whose light theme is nearly white: their
// text is drawn in colours that read on the face of either theme (the web's contrast ratio for text, 4.5 to 1).
TEST_F (ProjectModulePanel, TheLabelsOnThePanelsFaceReadInEitherTheme)
{
    juce::StringPairArray settings;
    settings.set ("activeTheme", "Light");
    WriteSettings (settings);
    ASSERT_TRUE (InstallBuiltPackage());
    processor.reset (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
    ASSERT_NE (processor->GetCore()->mModule, nullptr);
    auto& container = *processor->GetCore()->GetGuiManager()->GetContainer();
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    editor->setVisible (true);

    // A missing label or widget yields an empty rectangle, which the assertion in the loop reports
    // by name.
    const auto areaOf = [&container] (const char* name) {
        auto label = container.GetKXComponentByName (name);
        return label != nullptr && label->widget != nullptr
                   ? container.getLocalArea (label->widget, label->widget->getLocalBounds())
                   : juce::Rectangle<int>();
    };
    // Light is the preferred theme from the start, so its pass normally needs no switch; Dark is
    // reached through a preference change.
    for (const auto* theme : { "Light", "Dark" })
    {
        SCOPED_TRACE (theme);
        if (container.mResourceTree.activeThemeName != theme)
        {
            KXPrefs::get()->mSettings.activeTheme = theme;
            KXPrefs::get()->sendActionMessage (PREFS_CHANGED_MESSAGE);
            ASSERT_TRUE (PumpMessagesUntil ([&] { return container.mResourceTree.activeThemeName == theme; }));
        }
        const auto panel = container.createComponentSnapshot (container.getLocalBounds());
        for (const auto* label : { "title", "transposeCaption" })
        {
            const auto area = areaOf (label);
            ASSERT_FALSE (area.isEmpty()) << label;
            EXPECT_GE (DrawnContrast (panel, area), 4.5) << label;
        }
    }
    editor.reset();
}
