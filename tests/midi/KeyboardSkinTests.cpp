#include "controls/ControlsFixture.h"

#include "gui/StateImage.h"
#include "midi/KXKeyboard.h"

namespace
{
const juce::StringArray ALL_KEY_SECTIONS { "C", "C-sharp", "D", "D-sharp", "E", "F", "F-sharp", "G", "G-sharp", "A",
                                           "A-sharp", "B", "topC" };

/** A module keyboard of range 48..72, 360 by 60, without scroll buttons, given skins built by the test. */
class KeyboardSkin : public ControlsTest
{
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        handle = Made (host->ModuleKeyboard_CreateKeyboardGUIObject (&NewRecord<ModuleKeyboard> ("keys"), 0));
        control = Get<KXKeyboard> (handle);
        ASSERT_NE (control, nullptr);
        host->ModuleComponent_SetSize (handle, 360, 60);
        host->ModuleKeyboard_SetKeyRange (handle, 48, 72);
    }

    /** A skin with art for `sections` (red), art for "topC" in blue when listed, and the given items. */
    juce::ValueTree MakeSkin (juce::StringArray sections, std::initializer_list<juce::StringArray> items = {})
    {
        // Resource identifiers are hexadecimal text.
        const auto id = "6b5e" + juce::String::toHexString (++skinCount).paddedLeft ('0', 4);
        const bool withTopC = sections.contains ("topC");
        sections.removeString ("topC");
        auto skin = SkinWithSections (id, sections, 16, juce::Colours::red);
        auto sectionsNode = skin.getChildWithName ("Sections");
        if (withTopC)
        {
            auto topC = SkinWithSections (id + "ff", { "topC" }, 16, juce::Colours::blue);
            sectionsNode.appendChild (topC.getChildWithName ("Sections").getChild (0).createCopy(), nullptr);
        }
        for (auto& item : items) // section, item, property, value
        {
            auto section = sectionsNode.getOrCreateChildWithName (item[0], nullptr);
            juce::ValueTree node (item[1]);
            node.setProperty ("Type", "data", nullptr);
            node.setProperty (juce::Identifier (item[2]), item[3], nullptr);
            section.appendChild (node, nullptr);
        }
        return skin;
    }

    bool Give (const juce::ValueTree& skin)
    {
        return GiveSkin (*control, skin.getProperty ("ID").toString(), skin);
    }

    juce::Image Picture()
    {
        auto& keys = control->GetKeyboard();
        return keys.createComponentSnapshot (keys.getLocalBounds());
    }

    /** The drawn colour near the front edge of a key. */
    juce::Colour FrontOf (const juce::Image& picture, int note)
    {
        const auto key = control->GetKeyboard().getRectangleForKey (note);
        return picture.getPixelAt (juce::roundToInt (key.getCentreX()), juce::roundToInt (key.getBottom() - 4.0f));
    }

    KXHandle handle = 0;
    KXKeyboard* control = nullptr;
    int skinCount = 0;
};
} // namespace

TEST_F (KeyboardSkin, WhiteKeysAndTopCDecideBetweenArtworkAndColours)
{
    auto& keys = control->GetKeyboard();
    auto withoutFSharp = ALL_KEY_SECTIONS;
    withoutFSharp.removeString ("F-sharp");
    ASSERT_TRUE (Give (MakeSkin (withoutFSharp)));
    EXPECT_TRUE (keys.IsSkinned()) << "sharps do not count";
    ASSERT_NE (keys.GetKeyImage (6), nullptr);
    EXPECT_FALSE (keys.GetKeyImage (6)->HasArt());
    EXPECT_TRUE (keys.GetKeyImage (0)->HasArt());

    auto withoutTopC = ALL_KEY_SECTIONS;
    withoutTopC.removeString ("topC");
    ASSERT_TRUE (Give (MakeSkin (withoutTopC)));
    EXPECT_FALSE (keys.IsSkinned()) << "a later skin without top C returns to colours";
    EXPECT_EQ (keys.GetTopCImage()->HasArt(), false);
}

TEST_F (KeyboardSkin, TheHighestCTakesTheTopCArtwork)
{
    ASSERT_TRUE (Give (MakeSkin (ALL_KEY_SECTIONS)));
    ASSERT_TRUE (control->GetKeyboard().IsSkinned());
    const auto picture = Picture();
    auto inkOn = [&] (int note, juce::Colour colour) {
        const auto key = control->GetKeyboard().getRectangleForKey (note).toNearestInt();
        return Ink (picture.getClippedImage (key), colour);
    };
    EXPECT_GT (inkOn (72, juce::Colours::blue), 50) << "top C";
    EXPECT_EQ (inkOn (72, juce::Colours::red), 0);
    EXPECT_GT (inkOn (60, juce::Colours::red), 50) << "a C below it";
    EXPECT_EQ (inkOn (60, juce::Colours::blue), 0);
}

TEST_F (KeyboardSkin, ItemsShapeAndColourTheKeys)
{
    auto& keys = control->GetKeyboard();
    ASSERT_TRUE (Give (MakeSkin (ALL_KEY_SECTIONS,
                                 { { "Shapes", "showArrowButtons", "showab", "Yes" },
                                   { "Shapes", "whiteKeyWidth", "wkwidth", "20" },
                                   { "Shapes", "blackKeyWidthRatio", "bkwr", "0" },
                                   { "Shapes", "scrollbuttonWidth", "sbw", "9.7" },
                                   { "ColorsUsedWithSkinOrColorMode", "playOverlayColor", "playcolor", "FF00FF00" },
                                   { "ColorsOnlyUsedInColorOnlyMode", "whiteNotecolor", "wncolor", "FF102030" },
                                   { "ColorsUsedWithSkinOrColorMode", "transparentBackground", "transb", "yes" } })));
    EXPECT_FALSE (keys.areScrollButtonsVisible()) << "only \"yes\" shows them";
    EXPECT_EQ (keys.getWhiteKeyWidth(), 20.0f);
    EXPECT_EQ (keys.getBlackKeyWidthRatio(), 0.7f) << "0 leaves the value";
    EXPECT_EQ (keys.getScrollButtonWidth(), 9);
    EXPECT_EQ (keys.GetPlayOverlayColour().getARGB(), 0xFF00FF00u);
    EXPECT_EQ (keys.findColour (MyMidiKeyboardComponent::whiteKeyColourId).getARGB(), 0xFF102030u);
    EXPECT_TRUE (keys.findColour (MyMidiKeyboardComponent::keySeparatorColourId).isTransparent()) << "missing";
    EXPECT_TRUE (keys.HasTransparentBackground());
    EXPECT_FALSE (keys.isOpaque());

    ASSERT_TRUE (Give (MakeSkin ({}, { { "Shapes", "showArrowButtons", "showab", "yes" } })));
    EXPECT_TRUE (keys.areScrollButtonsVisible());
    EXPECT_FALSE (keys.IsSkinned());
    EXPECT_FALSE (keys.isOpaque()) << "a missing white-key colour is transparent";
}

TEST_F (KeyboardSkin, SoundingKeysAndLabelsAreDrawnInColourMode)
{
    auto& keys = control->GetKeyboard();
    host->ModuleKeyboard_SetKeyboardColors (handle, juce::Colours::white, juce::Colours::black,
                                            juce::Colours::transparentBlack, juce::Colours::transparentBlack,
                                            juce::Colour (0xFF0000FF), juce::Colours::black, juce::Colours::white,
                                            juce::Colours::grey, juce::Colours::black, juce::Colours::transparentBlack);
    const auto idle = Picture();
    EXPECT_EQ (FrontOf (idle, 62).getARGB(), 0xFFFFFFFFu);

    control->GetKeyState().noteOn (1, 62, 1.0f);
    const auto sounding = Picture();
    EXPECT_GT (FrontOf (sounding, 62).getBlue(), 100) << "down and sounding";
    EXPECT_LT (FrontOf (sounding, 62).getRed(), 240);
    control->GetKeyState().noteOff (1, 62, 0.0f);

    host->ModuleKeyboard_SetKeyPressBaseOctave (handle, 6);
    host->ModuleKeyboard_SetKeyPressForNote (handle, 'a', 0);
    host->ModuleKeyboard_SetKeyPressForNote (handle, 'b', -1);
    host->ModuleKeyboard_SetShowKeyPressMappingsOnKeys (handle, true);
    keys.setColour (MyMidiKeyboardComponent::keySeparatorColourId, juce::Colours::black);
    const auto unlabelled = [&] {
        host->ModuleKeyboard_SetShowKeyPressMappingsOnKeys (handle, false);
        auto p = Picture();
        host->ModuleKeyboard_SetShowKeyPressMappingsOnKeys (handle, true);
        return p;
    }();
    const auto labelled = Picture();

    auto differs = [&] (int note) {
        const auto area = keys.getRectangleForKey (note).toNearestInt().reduced (2);
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (labelled.getPixelAt (x, y) != unlabelled.getPixelAt (x, y))
                    return true;
        return false;
    };
    EXPECT_TRUE (differs (72)) << "the label of offset 0 sits on 12 x 6";
    EXPECT_FALSE (differs (71)) << "notes below the base octave carry none";
    EXPECT_FALSE (differs (69));
}
