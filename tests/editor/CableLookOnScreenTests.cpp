#include "EditorOnScreenFixture.h"

#include "core/base/KXTabPages.h"
#include "editor/CableLookItems.h"
#include "editor/Toolbar.h"
#include "editor/ToolbarFactory.h"
#include "gui/KXContainer.h"
#include "gui/SafeDialogManager.h"
#include "patching/CableMgr.h"
#include "patching/KXJack.h"
#include "support/Snapshot.h"

#include <cmath>

namespace
{
using Ids = KXToolbarItemFactory;
} // namespace

/** The real editor of the product with cables (switched on for the test: the product ships without them), on the
    project's module, its toolbar's cable look items clicked and dragged with real X input. */
class CableLookOnScreen : public EditorOnScreen
{
protected:
    void PrepareHome() override { KxpluginAudioProcessor::Configuration().hasCables = true; }

    void SetUp() override
    {
        EditorOnScreen::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        cables = CableMgr::Of (core);
        ASSERT_NE (cables, nullptr);
        // With the side tab window the editor is wide enough for every default item.
        Gui().ShowTabWindow (true, TAB_MIDI, true);
        ASSERT_TRUE (PumpMessagesUntil ([&] {
            auto* colour = Bar().FindItem (Ids::CABLE_COLOR_ID);
            return colour != nullptr && colour->isShowing();
        }));
        ASSERT_TRUE (PumpPendingMessages());
        PaintNow (*editor);

        auto& container = *core->GetContainer();
        out = dynamic_cast<KXJack*> (container.GetKXComponentByName ("patch_out_1").get());
        in = dynamic_cast<KXJack*> (container.GetKXComponentByName ("patch_in_1").get());
        ASSERT_NE (out, nullptr);
        ASSERT_NE (in, nullptr);
        transparency = Bar().FindItemAs<CustomTransparencyButton> (Ids::TRANSPARENCY_ID);
        colour = Bar().FindItemAs<CustomToolbarColorPicker> (Ids::CABLE_COLOR_ID);
        ASSERT_NE (transparency, nullptr);
        ASSERT_NE (colour, nullptr);
    }

    void TearDown() override
    {
        EditorOnScreen::TearDown();
        KxpluginAudioProcessor::Configuration() = {};
    }

    /** Clicks at `p` and waits until the editor has had the click and delivered what it posted. */
    void ClickScreen (juce::Point<int> p)
    {
        EXPECT_TRUE (mouse->Click (p));
        EXPECT_TRUE (PumpPendingMessages());
    }

    /** The opacity the cable layer shows at the middle of `cable`, 0..255. */
    int CableAlphaAtMiddle (Cable& cable)
    {
        auto& layer = cables->GetCableLayer();
        const auto middle = cable.PointAlongMain (cable.length * 0.5f).roundToInt();
        const auto image = layer.createComponentSnapshot (layer.getLocalBounds());
        return image.getPixelAt (middle.x, middle.y).getAlpha();
    }

    CableMgr* cables = nullptr;
    KXJack* out = nullptr;
    KXJack* in = nullptr;
    CustomTransparencyButton* transparency = nullptr;
    CustomToolbarColorPicker* colour = nullptr;
};

TEST_F (CableLookOnScreen, TransparencyItemSlidesTheCablesOpacity)
{
    SaveSnapshot (Bar(), "toolbar-with-cables.png");
    auto* cable = cables->AddAndConnectCable (out->id, in->id, false);
    ASSERT_NE (cable, nullptr);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return cable->shownControl == cable->targetControl; }));
    core->mPresetModified = false;
    const float levelBefore = cables->transparencyLevel;
    const int alphaBefore = CableAlphaAtMiddle (*cable);
    EXPECT_GT (alphaBefore, 150) << "drawn at the manager's level of " << levelBefore;
    EXPECT_EQ (transparency->getTooltip(), "Transparency (" + juce::String ((int) (levelBefore * 100.0f + 0.5f)) + "%)");

    // A click opens the fader below the item's left edge, at the manager's level.
    auto& popup = transparency->mPopupSlider;
    ClickScreen (transparency->getScreenBounds().getCentre());
    ASSERT_TRUE (PumpMessagesUntil ([&] { return popup.getParentComponent() == &Gui(); }));
    EXPECT_EQ (popup.getPosition(), Gui().getLocalPoint (transparency, juce::Point<int> (0, transparency->getHeight())));
    EXPECT_EQ (popup.getBounds().getWidth(), PopupSlider::BAR_WIDTH);
    EXPECT_NEAR (popup.mSlider.getValue(), levelBefore, 0.051);
    ASSERT_TRUE (PumpPendingMessages());
    SaveSnapshot (Gui(), "transparency-popup.png");

    // Dragging the fader down to 0.3 dims every cable; the popup stays open for presses inside it.
    auto& fader = popup.mSlider;
    const auto faderAt = [&] (double value) {
        return fader.localPointToGlobal (juce::Point<int> ((int) fader.getPositionOfValue (value), fader.getHeight() / 2));
    };
    ASSERT_TRUE (mouse->Drag (faderAt (levelBefore), faderAt (0.3)));
    ASSERT_TRUE (PumpMessagesUntil ([&] { return std::abs (cables->transparencyLevel - 0.3f) < 1.0e-6f; }))
        << cables->transparencyLevel;
    EXPECT_EQ (popup.getParentComponent(), &Gui());
    EXPECT_EQ (transparency->getTooltip(), "Transparency (30%)");
    // The layer shows the new level once it has repainted.
    EXPECT_TRUE (PumpMessagesUntil ([&] { return CableAlphaAtMiddle (*cable) < alphaBefore - 80; }))
        << CableAlphaAtMiddle (*cable) << ": the cable shows through";
    EXPECT_FALSE (core->mPresetModified) << "the cable look is no edit of the preset";

    // A second click on the item closes the popup and does not open it again (the fixed wait is the time allowed for
    // a wrong reopening).
    ClickScreen (transparency->getScreenBounds().getCentre());
    EXPECT_TRUE (PumpMessagesUntil ([&] { return popup.getParentComponent() == nullptr; }));
    PumpMessagesFor (200);
    EXPECT_EQ (popup.getParentComponent(), nullptr);

    // Opened again, a press elsewhere closes it; the refresh brings the manager's level back into the fader.
    ClickScreen (transparency->getScreenBounds().getCentre());
    ASSERT_TRUE (PumpMessagesUntil ([&] { return popup.getParentComponent() == &Gui(); }));
    ClickScreen (Bar().FindItem (Ids::HELP_ID)->getScreenBounds().getBottomLeft() + juce::Point<int> (0, 200));
    EXPECT_TRUE (PumpMessagesUntil ([&] { return popup.getParentComponent() == nullptr; }));
    cables->transparencyLevel = 0.7f;
    Bar().UpdateToolbar();
    EXPECT_EQ (transparency->getTooltip(), "Transparency (70%)");
}

TEST_F (CableLookOnScreen, ColourItemPicksTheColourOfNewCables)
{
    ASSERT_TRUE (cables->randomColour) << "the product starts with random colours";
    EXPECT_TRUE (colour->mSwatch.mRandom);
    EXPECT_EQ (colour->mSwatch.getBounds(), juce::Rectangle<int> (11, 10, 16, 16));
    EXPECT_EQ (colour->getTooltip(), "Cable Color");

    auto& picker = colour->mSwatch.mPicker;
    ClickScreen (colour->getScreenBounds().getCentre());
    ASSERT_TRUE (PumpMessagesUntil ([&] { return picker.getParentComponent() == &Gui(); }));
    EXPECT_EQ (picker.getPosition(), Gui().getLocalPoint (colour, juce::Point<int> (0, colour->getHeight())));
    ASSERT_TRUE (PumpPendingMessages());
    SaveSnapshot (Gui(), "cable-colour-picker.png");

    // A swatch of the palette: column 8, row 2.
    const auto chosen = ColorPicker::SwatchColour (8, 2);
    const auto swatchAt = picker.localPointToGlobal (juce::Point<int> (ColorPicker::FIRST_X + ColorPicker::SWATCH_PITCH * 8 + 8,
                                                                       ColorPicker::FIRST_Y + ColorPicker::SWATCH_PITCH * 2 + 8));
    ClickScreen (swatchAt);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return ! cables->randomColour; }));
    EXPECT_EQ (cables->cableColour, chosen);
    EXPECT_EQ (picker.getParentComponent(), nullptr);
    EXPECT_EQ (colour->mSwatch.mColour, chosen);
    EXPECT_FALSE (colour->mSwatch.mRandom);
    const auto swatchImage = colour->mSwatch.createComponentSnapshot (colour->mSwatch.getLocalBounds());
    EXPECT_EQ (swatchImage.getPixelAt (8, 8), chosen) << "the swatch shows the colour";

    // A new cable, patched by hand, takes it.
    ASSERT_TRUE (mouse->Drag (out->getScreenBounds().getCentre(), in->getScreenBounds().getCentre()));
    ASSERT_TRUE (PumpMessagesUntil ([&] { return in->GetCable() != nullptr; }));
    EXPECT_EQ (in->GetCable()->colour, chosen);

    // A click on the item while its picker is open closes it without opening it again (the fixed wait is the time
    // allowed for a wrong reopening).
    ClickScreen (colour->getScreenBounds().getCentre());
    ASSERT_TRUE (PumpMessagesUntil ([&] { return picker.getParentComponent() == &Gui(); }));
    ClickScreen (colour->getScreenBounds().getCentre());
    EXPECT_TRUE (PumpMessagesUntil ([&] { return picker.getParentComponent() == nullptr; }));
    PumpMessagesFor (200);
    EXPECT_EQ (picker.getParentComponent(), nullptr);
    EXPECT_EQ (cables->cableColour, chosen) << "closing changes nothing";
    EXPECT_FALSE (cables->randomColour);

    // "Random" brings random colours back, and the swatch shows the random-colour icon.
    ClickScreen (colour->getScreenBounds().getCentre());
    ASSERT_TRUE (PumpMessagesUntil ([&] { return picker.getParentComponent() == &Gui(); }));
    ClickScreen (picker.mRandomButton.getScreenBounds().getCentre());
    ASSERT_TRUE (PumpMessagesUntil ([&] { return cables->randomColour; }));
    EXPECT_TRUE (colour->mSwatch.mRandom);
    const auto swatchPixel = [&] {
        return colour->mSwatch.createComponentSnapshot (colour->mSwatch.getLocalBounds()).getPixelAt (8, 8);
    };
    EXPECT_TRUE (PumpMessagesUntil ([&] { return swatchPixel() != chosen; })) << "the swatch shows the random-colour icon";
}

TEST_F (CableLookOnScreen, ShowHideCablesKeyRefreshesItsItem)
{
    auto* toggle = Bar().FindItemAs<CustomToolbarToggle> (Ids::SHOW_CABLES_ID);
    ASSERT_NE (toggle, nullptr);
    ASSERT_TRUE (toggle->mIsOn);
    ASSERT_TRUE (FocusGui());
    input.KeyDown ("Control_L");
    input.PressKey ("d");
    input.KeyUp ("Control_L");
    ASSERT_TRUE (PumpMessagesUntil ([&] { return ! cables->showCables; }));
    EXPECT_FALSE (toggle->mIsOn) << "the toolbar follows the key";
}
