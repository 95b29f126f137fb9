#include "../dialogs/XTestInput.h"
#include "EditorEventsFixture.h"

#include "core/KXContainer.h"
#include "core/base/KXTabPages.h"
#include "editor/CableLookItems.h"
#include "editor/Toolbar.h"
#include "editor/ToolbarFactory.h"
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
class CableLookOnScreen : public EditorEvents
{
protected:
    void PrepareHome() override { KxpluginAudioProcessor::Configuration().hasCables = true; }

    void SetUp() override
    {
        if (! input.IsAvailable())
            GTEST_SKIP() << "needs an X display with the test extension (run under Xvfb)";
        EditorEvents::SetUp();
        if (HasFatalFailure())
            return;
        cables = CableMgr::Of (core);
        ASSERT_NE (cables, nullptr);
        editor.reset (processor->createEditorIfNeeded());
        editor->setTopLeftPosition (20, 20);
        editor->addToDesktop (0);
        editor->setVisible (true);
        editor->toFront (true);
        // With the side tab window the editor is wide enough for every default item.
        Gui().ShowTabWindow (true, TAB_MIDI, true);
        ASSERT_TRUE (PumpMessagesUntil ([&] {
            auto* colour = Bar().FindItem (Ids::CABLE_COLOR_ID);
            return editor->isShowing() && colour != nullptr && colour->isShowing();
        }));
        PumpMessagesFor (200); // first paint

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
        if (auto* manager = SafeDialogManager::getWithoutCreating())
            manager->CloseAllModalDialogs();
        editor.reset();
        EditorEvents::TearDown();
        KxpluginAudioProcessor::Configuration() = {};
    }

    KXToolbar& Bar() { return *Gui().GetToolbar(); }

    void ClickScreen (juce::Point<int> p)
    {
        input.Click (p.x, p.y);
        PumpMessagesFor (100);
    }

    /** Presses on `from`, moves in steps to `to` and releases, as a hand would. */
    void DragScreen (juce::Point<int> from, juce::Point<int> to)
    {
        input.MoveTo (from.x, from.y);
        PumpMessagesFor (50);
        input.Press();
        PumpMessagesFor (50);
        for (int step = 1; step <= 8; ++step)
        {
            const auto p = from + (to - from) * step / 8;
            input.MoveTo (p.x, p.y);
            PumpMessagesFor (30);
        }
        input.Release();
        PumpMessagesFor (100);
    }

    /** The opacity the cable layer shows at the middle of `cable`, 0..255. */
    int CableAlphaAtMiddle (Cable& cable)
    {
        auto& layer = cables->GetCableLayer();
        const auto middle = cable.PointAlongMain (cable.length * 0.5f).roundToInt();
        const auto image = layer.createComponentSnapshot (layer.getLocalBounds());
        return image.getPixelAt (middle.x, middle.y).getAlpha();
    }

    XTestInput input;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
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
    PumpMessagesFor (100);
    SaveSnapshot (Gui(), "transparency-popup.png");

    // Dragging the fader down to 0.3 dims every cable; the popup stays open for presses inside it.
    auto& fader = popup.mSlider;
    const auto faderAt = [&] (double value) {
        return fader.localPointToGlobal (juce::Point<int> ((int) fader.getPositionOfValue (value), fader.getHeight() / 2));
    };
    DragScreen (faderAt (levelBefore), faderAt (0.3));
    ASSERT_TRUE (PumpMessagesUntil ([&] { return std::abs (cables->transparencyLevel - 0.3f) < 1.0e-6f; }))
        << cables->transparencyLevel;
    EXPECT_EQ (popup.getParentComponent(), &Gui());
    EXPECT_EQ (transparency->getTooltip(), "Transparency (30%)");
    PumpMessagesFor (100);
    const int alphaAfter = CableAlphaAtMiddle (*cable);
    EXPECT_LT (alphaAfter, alphaBefore - 80) << "the cable shows through";
    EXPECT_FALSE (core->mPresetModified) << "the cable look is no edit of the preset";

    // A second click on the item closes the popup and does not open it again.
    ClickScreen (transparency->getScreenBounds().getCentre());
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
    PumpMessagesFor (100);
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
    DragScreen (out->getScreenBounds().getCentre(), in->getScreenBounds().getCentre());
    ASSERT_TRUE (PumpMessagesUntil ([&] { return in->GetCable() != nullptr; }));
    EXPECT_EQ (in->GetCable()->colour, chosen);

    // A click on the item while its picker is open closes it without opening it again.
    ClickScreen (colour->getScreenBounds().getCentre());
    ASSERT_TRUE (PumpMessagesUntil ([&] { return picker.getParentComponent() == &Gui(); }));
    ClickScreen (colour->getScreenBounds().getCentre());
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
    PumpMessagesFor (100);
    const auto randomImage = colour->mSwatch.createComponentSnapshot (colour->mSwatch.getLocalBounds());
    EXPECT_NE (randomImage.getPixelAt (8, 8), chosen);
}

TEST_F (CableLookOnScreen, ShowHideCablesKeyRefreshesItsItem)
{
    auto* toggle = Bar().FindItemAs<CustomToolbarToggle> (Ids::SHOW_CABLES_ID);
    ASSERT_NE (toggle, nullptr);
    ASSERT_TRUE (toggle->mIsOn);
    Gui().grabKeyboardFocus();
    PumpMessagesFor (100);
    input.KeyDown ("Control_L");
    input.PressKey ("d");
    input.KeyUp ("Control_L");
    ASSERT_TRUE (PumpMessagesUntil ([&] { return ! cables->showCables; }));
    EXPECT_FALSE (toggle->mIsOn) << "the toolbar follows the key";
}
