/*
 * Checks how themes from a resource tree reach controls and module, and how default-value texts
 * are fetched from the module. ThemedRezTree names the themes Dark and Light and gives control A a
 * usable skin for Dark alone; the theme tests load it into the container first. Notification 47 in
 * the recording module's list marks a theme change that really took place.
 */
#include "ContainerFixture.h"

#include "core/KXCore.h"
#include "prefs/KXPrefs.h"

namespace
{
/** A resource tree with two themes and per-control skin names for the control "A". */
juce::ValueTree ThemedRezTree()
{
    juce::ValueTree tree ("rez");
    tree.setProperty ("apiVersion", 8, nullptr);

    juce::ValueTree themeNames ("themeNames");
    themeNames.setProperty ("name0", "Dark", nullptr);
    themeNames.setProperty ("name1", "Light", nullptr);

    // The node carries the control's name; inside it, theme names are the keys and skin names the
    // values.
    juce::ValueTree controlA ("A");
    controlA.setProperty ("Dark", "knob dark", nullptr);
    // An empty skin name must not produce an entry, which is why A ends up with one theme instead
    // of two.
    controlA.setProperty ("Light", "", nullptr);
    juce::ValueTree controlThemes ("controlThemes");
    controlThemes.appendChild (controlA, nullptr);

    juce::ValueTree info ("info");
    info.appendChild (themeNames, nullptr);
    info.appendChild (controlThemes, nullptr);
    tree.appendChild (info, nullptr);
    return tree;
}
} // namespace

TEST_F (ContainerTest, ControlThemesGoToTheNamedControlsOnly)
{
    ASSERT_TRUE (Container().Load (ThemedRezTree()));
    auto& a = AddControl ("A");
    auto& b = AddControl ("B");

    Container().LoadControlThemeSkins();

    EXPECT_EQ (a.themeMap.size(), 1);
    EXPECT_EQ (a.themeMap["Dark"], "knob dark");
    EXPECT_FALSE (a.themeMap.contains ("Light"));
    EXPECT_EQ (b.themeMap.size(), 0);
}

TEST_F (ContainerTest, ThemeChangesReachTheModuleOnlyForANamedThemeThatDiffers)
{
    ASSERT_TRUE (Container().Load (ThemedRezTree()));
    auto& recording = UseRecordingModule();

    // An empty theme name is ignored and the module hears nothing.
    Container().SetActiveTheme ("");
    EXPECT_TRUE (recording.calls.isEmpty());

    Container().SetActiveTheme ("Dark");
    EXPECT_EQ (recording.calls, juce::StringArray ("notify 47"));
    EXPECT_EQ (Container().mResourceTree.activeThemeName, "Dark");

    // The preference applies only when it differs from the active theme, ignoring case.
    auto& preferred = KXPrefs::get()->mSettings.activeTheme;
    // This is a reference into the shared preferences, so each assignment changes what
    // OnPrefsChanged reads. "dark" equals the active "Dark" without regard to case, so the count
    // stays at 1.
    preferred = "dark";
    Container().OnPrefsChanged();
    EXPECT_EQ (recording.calls.size(), 1);
    preferred = "Light";
    Container().OnPrefsChanged();
    EXPECT_EQ (recording.calls, juce::StringArray ("notify 47", "notify 47"));
    EXPECT_EQ (Container().mResourceTree.activeThemeName, "Light");

    // Without a module the preference waits.
    Core().mModule = nullptr;
    preferred = "Dark";
    Container().OnPrefsChanged();
    EXPECT_EQ (Container().mResourceTree.activeThemeName, "Light");
}

TEST_F (ContainerTest, DefaultValueTextsComeFromTheModuleForControlsWithDefaults)
{
    auto& withDefault = AddControl ("Level");
    auto& withoutDefault = AddControl ("Name");
    withDefault.hasDefault = true;
    // This text would be lost if the scan touched controls without a default.
    withoutDefault.defaultValueText = "kept";

    // No module is there to ask yet, so the text stays empty.
    Container().ScanDefaultValues();
    EXPECT_EQ (withDefault.defaultValueText, "");

    auto& recording = UseRecordingModule();
    // The byte 0xb5 alone is not valid UTF-8. The expected U+00B5 shows that the module's text is
    // read as one character per byte.
    recording.valueText = "-6.0 dB \xb5";
    Container().ScanDefaultValues();
    EXPECT_EQ (withDefault.defaultValueText, juce::String ("-6.0 dB ") + juce::String::charToString (0xb5));
    EXPECT_EQ (withoutDefault.defaultValueText, "kept");

    // A null answer clears the text of the previous scan instead of keeping it.
    recording.valueText = nullptr;
    Container().ScanDefaultValues();
    EXPECT_EQ (withDefault.defaultValueText, "");
}
