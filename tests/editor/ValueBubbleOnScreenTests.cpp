// The value bubble of the module's gain knob in the real editor of an instance with the built module package, driven
// by real X input on the display named by DISPLAY (Xvfb): "Edit Value" from the knob's context menu, typing a value,
// a drag and a hover. Nothing of the product's path is replaced: the menu is the framework's pop-up, the value is
// typed key by key into the bubble's text field.

#include "EditorOnScreenFixture.h"

#include "controls/KXKnob.h"
#include "gui/KXContainer.h"
#include "gui/KXTooltip.h"
#include "prefs/KXPrefs.h"
#include "support/Snapshot.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

namespace
{
/** The bubble's text: bold, 12 pixels high. */
const juce::Font BUBBLE_FONT (KXToolTip::TEXT_HEIGHT, juce::Font::bold);
} // namespace

class ValueBubbleOnScreen : public EditorOnScreen
{
protected:
    void SetUp() override
    {
        EditorOnScreen::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        knob = dynamic_cast<KXKnob*> (Gui().GetContainer()->GetKXComponentByName ("gain").get());
        ASSERT_NE (knob, nullptr);
        ASSERT_TRUE (knob->isShowing());
    }

    KXToolTipManager& Tips() { return *Gui().GetToolTipManager(); }
    KXToolTip* Tip() { return Tips().FindTipFor (knob); }

    /** The screen centre of the first item of the pop-up menu on screen; none without one. */
    static std::optional<juce::Point<int>> FirstMenuItemCentre()
    {
        // The framework's pop-up menu is a modal window of its own on the desktop.
        auto* menu = juce::Component::getCurrentlyModalComponent();
        if (menu == nullptr || ! menu->isOnDesktop() || ! menu->isShowing())
            return std::nullopt;
        std::vector<juce::Component*> items;
        for (auto* child : menu->getChildren())
            if (child->isVisible() && child->getHeight() >= MIN_ITEM_HEIGHT)
                items.push_back (child);
        if (items.empty())
            return std::nullopt;
        return (*std::min_element (items.begin(), items.end(), [] (auto* a, auto* b) { return a->getY() < b->getY(); }))
            ->getScreenBounds()
            .getCentre();
    }

    /** Right-clicks the knob and chooses the first item of its menu, "Edit Value", with the mouse. */
    void ChooseEditValue()
    {
        const auto centre = knob->getScreenBounds().getCentre();
        input.RightClick (centre.x, centre.y);
        ASSERT_TRUE (PumpMessagesUntil ([] { return FirstMenuItemCentre().has_value(); }));
        // The framework's menu ignores a release in the first 250 ms after it opens (so the opening click cannot
        // choose an item), by its own clock and with no event to wait for: this fixed wait paces the click past it.
        PumpMessagesFor (400);
        const auto item = *FirstMenuItemCentre();
        auto* menu = juce::Component::getCurrentlyModalComponent();
        ASSERT_NE (menu, nullptr);
        DeliveredInput onMenu (input, *menu);
        EXPECT_TRUE (onMenu.MoveTo (item + juce::Point<int> (0, -1)));
        EXPECT_TRUE (onMenu.MoveTo (item));
        EXPECT_TRUE (onMenu.Press (item));
        input.Release();
    }

    /** The bubble's body on screen (the drawn balloon without its arrow), from the area its content takes. */
    static juce::Rectangle<int> BodyOnScreen (KXToolTip& tip)
    {
        return tip.GetContentArea() + tip.getScreenPosition();
    }

    /** The body holds each line of `lines` in the bubble's font, and is beside the knob, inside the editor. */
    void ExpectLegibleBesideTheKnob (KXToolTip& tip, const juce::StringArray& lines)
    {
        ASSERT_TRUE (tip.isShowing());
        const auto body = BodyOnScreen (tip);
        for (const auto& line : lines)
        {
            SCOPED_TRACE (line);
            EXPECT_GE (body.getWidth(), BUBBLE_FONT.getStringWidth (line)) << "the text is cut";
        }
        EXPECT_GE (body.getHeight(), juce::roundToInt (BUBBLE_FONT.getHeight() * (float) lines.size()))
            << "a line is cut";
        const auto knobArea = knob->getScreenBounds();
        EXPECT_FALSE (body.intersects (knobArea)) << "the bubble hides the knob";
        EXPECT_TRUE (body.intersects (knobArea.expanded (knobArea.getWidth()))) << "the bubble is not beside it";
        EXPECT_TRUE (Gui().getScreenBounds().contains (body)) << "the bubble leaves the editor";
    }

    juce::String GainText() { return Tip() != nullptr ? Tip()->ValueText() : juce::String(); }

    /** Pixels of the screen, as the display shows them. */
    struct ScreenArea
    {
        juce::Rectangle<int> area;
        std::vector<unsigned long> pixels;

        bool Contains (juce::Point<int> p) const { return ! pixels.empty() && area.contains (p); }
        juce::Colour At (juce::Point<int> p) const
        {
            return juce::Colour ((juce::uint32) (0xff000000UL
                                                 | pixels[(size_t) ((p.y - area.getY()) * area.getWidth()
                                                                    + p.x - area.getX())]));
        }
    };

    ScreenArea ReadScreen (juce::Rectangle<int> area)
    {
        return { area, input.ScreenPixels (area.getX(), area.getY(), area.getWidth(), area.getHeight()) };
    }

    /** Reads the editor as the display shows it with no bubble, once it has been drawn and stays alike. */
    bool ReadPanel()
    {
        const auto area = editor->getScreenBounds();
        std::vector<unsigned long> last;
        const bool settled = PumpMessagesUntil ([&] {
            auto now = input.ScreenPixels (area.getX(), area.getY(), area.getWidth(), area.getHeight());
            const bool drawnAndAlike = ! now.empty() && now == last
                                       && std::any_of (now.begin(), now.end(), [&] (auto p) { return p != now[0]; });
            last = std::move (now);
            return drawnAndAlike;
        });
        panel = { area, last };
        return settled;
    }

    /** Whether the display shows `tip` as it draws itself, fully opaque, over the panel beneath it, in `area` (screen
        pixels inside the bubble): nearly every pixel within a small tolerance of that. A bubble left transparent
        shows the panel instead, which the bubble's own pixels must differ from for the answer to mean anything. */
    ::testing::AssertionResult ScreenShows (KXToolTip& tip, juce::Rectangle<int> area)
    {
        constexpr int TOLERANCE = 24;
        const auto bounds = tip.getScreenBounds();
        const float scale = (float) bounds.getWidth() / (float) juce::jmax (1, tip.getWidth());
        const auto drawn = tip.createComponentSnapshot (tip.getLocalBounds(), true, scale);
        const auto shown = ReadScreen (area);
        if (shown.pixels.empty())
            return ::testing::AssertionFailure() << "the screen cannot be read";

        const auto apart = [] (juce::Colour a, juce::Colour b) {
            return std::abs (a.getRed() - b.getRed()) > TOLERANCE || std::abs (a.getGreen() - b.getGreen()) > TOLERANCE
                   || std::abs (a.getBlue() - b.getBlue()) > TOLERANCE;
        };
        int total = 0, matching = 0, telling = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const juce::Point<int> p (x, y);
                if (! panel.Contains (p))
                    continue;
                const auto local = p - bounds.getPosition();
                const auto beneath = panel.At (p);
                const auto expected = beneath.overlaidWith (drawn.getPixelAt (local.x, local.y));
                ++total;
                matching += apart (expected, shown.At (p)) ? 0 : 1;
                telling += apart (expected, beneath) ? 1 : 0;
            }
        if (total == 0 || telling * 4 < total)
            return ::testing::AssertionFailure() << "the bubble cannot be told from the panel (" << telling << " of "
                                                 << total << " pixels differ)";
        if (matching * 10 < total * 9)
            return ::testing::AssertionFailure() << matching << " of " << total << " pixels show the bubble (alpha "
                                                 << tip.getAlpha() << ", visible " << tip.isVisible() << ")";
        return ::testing::AssertionSuccess();
    }

    /** Saves the editor's area of the screen as the display shows it now. */
    void SaveScreen (const juce::String& name)
    {
        const auto shown = ReadScreen (editor->getScreenBounds());
        if (shown.pixels.empty())
            return;
        juce::Image image (juce::Image::RGB, shown.area.getWidth(), shown.area.getHeight(), false);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                image.setPixelAt (x, y, shown.At (shown.area.getPosition() + juce::Point<int> (x, y)));
        SaveSnapshot (image, name);
    }

    /** The bubble's body without its rounded rim. */
    static juce::Rectangle<int> InnerBodyOnScreen (KXToolTip& tip) { return BodyOnScreen (tip).reduced (RIM); }

    /** Waits until the display shows `tip` whole; the last answer otherwise. */
    ::testing::AssertionResult WaitUntilScreenShows (KXToolTip& tip, std::function<juce::Rectangle<int>()> area)
    {
        auto answer = ::testing::AssertionFailure() << "never asked";
        PumpMessagesUntil ([&] {
            answer = ScreenShows (tip, area());
            return (bool) answer;
        });
        return answer;
    }

    /** Counts the times a bubble is taken off the panel (closed after its fade, or when the mouse moved). */
    struct Closings : juce::ComponentListener
    {
        explicit Closings (juce::Component& c) : watched (&c) { c.addComponentListener (this); }
        ~Closings() override
        {
            if (auto* c = watched.getComponent())
                c->removeComponentListener (this);
        }
        void componentParentHierarchyChanged (juce::Component& c) override
        {
            if (c.getParentComponent() == nullptr)
                ++count;
        }
        juce::Component::SafePointer<juce::Component> watched;
        int count = 0;
    };

    /** Bubbles open on hover, drag and double-click, and stay in the manager after they close: its housekeeping,
        which deletes closed ones every 5 s, is held, so the bubble that comes back is always the one that faded. */
    void ShowBubblesAgainSoon()
    {
        auto& settings = KXPrefs::get()->mSettings;
        settings.bShowTooltipsOnMouseDown = true;
        settings.bShowTooltipsWhenAdjustingAControl = true;
        settings.DoubleClickToEdit = true;
        Tips().stopTimer (KXToolTipManager::HOUSEKEEPING_TIMER);
    }

    /** Rests the pointer on the knob at `offset` from its centre until its hover bubble opens. */
    KXToolTip* RestOnTheKnob (juce::Point<int> offset)
    {
        if (! mouse->MoveTo (knob->getScreenBounds().getCentre() + offset))
            return nullptr;
        PumpMessagesUntil ([&] { return Tip() != nullptr && Tip()->IsMonitoring() && Tip()->StaysUntilMoved()
                                        && Tip()->GetValueText().isNotEmpty(); },
                           EVENT_DEADLINE_MS + Tips().hoverDelayMs);
        return Tip() != nullptr && Tip()->IsMonitoring() ? Tip() : nullptr;
    }

    KXKnob* knob = nullptr;
    ScreenArea panel;
    static constexpr int MIN_ITEM_HEIGHT = 12;
    static constexpr int RIM = 4;
};

TEST_F (ValueBubbleOnScreen, EditValueShowsTheNameAndValueAndATypedValueMovesTheKnobAsOneUndoStep)
{
    const double before = knob->GetComponentValue();
    ASSERT_NE (before, 0.5);
    auto& undo = Gui().GetUndoManager();
    undo.clearUndoHistory();

    ChooseEditValue();
    ASSERT_TRUE (PumpMessagesUntil ([&] { return Tip() != nullptr && Tip()->IsEditing(); }));
    auto& tip = *Tip();
    auto* label = tip.GetEditLabel();
    ASSERT_NE (label, nullptr);
    ASSERT_TRUE (PumpMessagesUntil ([&] {
        auto* editor = label->getCurrentTextEditor();
        return editor != nullptr && editor->hasKeyboardFocus (true);
    })) << "the field opens with the keyboard focus";
    ASSERT_TRUE (PumpPendingMessages());
    PaintNow (Gui());
    SaveSnapshot (*editor, "value-bubble-edit.png");

    // The name above, the value below in the text field, which lies in the bubble's lower half and shows it whole.
    const auto valueText = tip.GetValueText();
    EXPECT_TRUE (valueText.isNotEmpty()) << "the module words the knob's value";
    EXPECT_EQ (tip.GetBubbleText().getText(), "Gain \n" + valueText);
    ExpectLegibleBesideTheKnob (tip, { "Gain ", valueText });
    const auto body = BodyOnScreen (tip);
    const auto field = label->getScreenBounds();
    EXPECT_TRUE (body.contains (field)) << "the field leaves the bubble";
    EXPECT_GE (field.getY(), body.getCentreY() - 1);
    EXPECT_EQ (label->getCurrentTextEditor()->getText(), valueText);
    EXPECT_GE (field.getWidth(), label->getCurrentTextEditor()->getFont().getStringWidth (valueText));

    // The field is clicked, as a user does to type into it, its text selected with Ctrl+A, the value typed.
    const auto fieldCentre = label->getCurrentTextEditor()->getScreenBounds().getCentre();
    ASSERT_TRUE (mouse->Click (fieldCentre));
    ASSERT_TRUE (PumpMessagesUntil ([&] { return label->getCurrentTextEditor() != nullptr
                                                  && label->getCurrentTextEditor()->hasKeyboardFocus (true); }));
    input.KeyDown ("Control_L");
    input.PressKey ("a");
    input.KeyUp ("Control_L");
    input.TypeText ("0.5");
    ASSERT_TRUE (PumpMessagesUntil ([&] { return label->getCurrentTextEditor() != nullptr
                                                  && label->getCurrentTextEditor()->getText() == "0.5"; }))
        << "the typed text replaces the value";
    input.PressKey ("Return");

    EXPECT_TRUE (PumpMessagesUntil ([&] { return std::abs (knob->GetComponentValue() - 0.5) < 1.0e-6; }))
        << "the knob shows " << knob->GetComponentValue();
    EXPECT_TRUE (PumpMessagesUntil ([&] { return ! tip.IsEditing() && tip.IsMonitoring(); }))
        << "the bubble shows the result until the mouse moves";
    EXPECT_TRUE (PumpMessagesUntil ([&] { return tip.GetValueText() != valueText; }));
    EXPECT_EQ (tip.GetBubbleText().getText(), "Gain \n" + tip.GetValueText());
    ASSERT_TRUE (PumpPendingMessages());
    PaintNow (Gui());
    SaveSnapshot (*editor, "value-bubble-typed.png");

    // One step, named after the knob, that takes the knob back.
    EXPECT_EQ (undo.getUndoDescription(), "Edit Gain");
    ASSERT_TRUE (undo.undo());
    EXPECT_TRUE (PumpMessagesUntil ([&] { return std::abs (knob->GetComponentValue() - before) < 1.0e-6; }));
    EXPECT_FALSE (undo.canUndo());
}

TEST_F (ValueBubbleOnScreen, DragAndHoverShowTheNameAndTheValue)
{
    auto& settings = KXPrefs::get()->mSettings;
    settings.bShowTooltipsOnMouseDown = true;
    settings.bShowTooltipsWhenAdjustingAControl = true;

    // A drag upwards: while the button is held the bubble follows the value.
    const auto centre = knob->getScreenBounds().getCentre();
    const double before = knob->GetComponentValue();
    ASSERT_TRUE (mouse->Press (centre));
    for (int dy = 4; dy <= 40; dy += 4)
        ASSERT_TRUE (mouse->MoveTo (centre - juce::Point<int> (0, dy)));
    ASSERT_TRUE (PumpMessagesUntil ([&] { return Tip() != nullptr && Tip()->IsMonitoring() && Tip()->IsPressed()
                                                  && Tip()->GetValueText() == Tip()->ValueText()
                                                  && Tip()->GetValueText().isNotEmpty(); }));
    EXPECT_GT (knob->GetComponentValue(), before);
    ASSERT_TRUE (PumpPendingMessages());
    PaintNow (Gui());
    SaveSnapshot (*editor, "value-bubble-drag.png");
    EXPECT_EQ (Tip()->GetBubbleText().getText(), "Gain \n" + GainText());
    ExpectLegibleBesideTheKnob (*Tip(), { "Gain ", GainText() });
    ASSERT_TRUE (mouse->Release());

    // Released, the bubble fades and goes.
    ASSERT_TRUE (PumpMessagesUntil ([&] { return Tip() == nullptr || ! Tip()->IsMonitoring(); }))
        << "pressed " << Tip()->IsPressed() << ", stays until moved " << Tip()->StaysUntilMoved();

    // Resting over the knob opens a bubble after the hover delay that stays until the mouse moves.
    ASSERT_TRUE (mouse->MoveTo (centre + juce::Point<int> (3, 3)));
    ASSERT_TRUE (PumpMessagesUntil ([&] { return Tip() != nullptr && Tip()->IsMonitoring() && Tip()->StaysUntilMoved()
                                                  && Tip()->GetValueText().isNotEmpty(); },
                                    5000 + settings.tooltipDelayMils));
    ASSERT_TRUE (PumpPendingMessages());
    PaintNow (Gui());
    SaveSnapshot (*editor, "value-bubble-hover.png");
    ExpectLegibleBesideTheKnob (*Tip(), { "Gain ", GainText() });

    ASSERT_TRUE (mouse->MoveTo (centre + juce::Point<int> (12, 12)));
    EXPECT_TRUE (PumpMessagesUntil ([&] { return Tip() == nullptr || ! Tip()->IsMonitoring(); }))
        << "moving away closes it";
}

// The usual way in: the item is chosen and the value typed at once, with the pointer left where the menu was.
TEST_F (ValueBubbleOnScreen, AValueTypedStraightAfterEditValueMovesTheKnobAsOneUndoStep)
{
    const double before = knob->GetComponentValue();
    ASSERT_NE (before, 0.5);
    auto& undo = Gui().GetUndoManager();
    undo.clearUndoHistory();

    ChooseEditValue();
    ASSERT_TRUE (PumpMessagesUntil ([&] {
        auto* label = Tip() != nullptr && Tip()->IsEditing() ? Tip()->GetEditLabel() : nullptr;
        return label != nullptr && label->getCurrentTextEditor() != nullptr
               && label->getCurrentTextEditor()->hasKeyboardFocus (true);
    }));
    auto& tip = *Tip();
    auto* label = tip.GetEditLabel();

    // The field opens with its text selected: the typed value replaces it.
    input.TypeText ("0.5");
    EXPECT_TRUE (PumpMessagesUntil ([&] { return label->getCurrentTextEditor() != nullptr
                                                 && label->getCurrentTextEditor()->getText() == "0.5"; }))
        << "the keys reach the field";
    input.PressKey ("Return");

    EXPECT_TRUE (PumpMessagesUntil ([&] { return std::abs (knob->GetComponentValue() - 0.5) < 1.0e-6; }))
        << "the knob shows " << knob->GetComponentValue();
    EXPECT_TRUE (PumpMessagesUntil ([&] { return ! tip.IsEditing(); }));
    EXPECT_EQ (undo.getUndoDescription(), "Edit Gain");
    ASSERT_TRUE (undo.undo());
    EXPECT_TRUE (PumpMessagesUntil ([&] { return std::abs (knob->GetComponentValue() - before) < 1.0e-6; }));
    EXPECT_FALSE (undo.canUndo());
}

// Escape after typing closes the field and changes nothing.
TEST_F (ValueBubbleOnScreen, EscapeClosesEditValueWithoutAChange)
{
    const double before = knob->GetComponentValue();
    auto& undo = Gui().GetUndoManager();
    undo.clearUndoHistory();

    ChooseEditValue();
    ASSERT_TRUE (PumpMessagesUntil ([&] {
        auto* label = Tip() != nullptr && Tip()->IsEditing() ? Tip()->GetEditLabel() : nullptr;
        return label != nullptr && label->getCurrentTextEditor() != nullptr
               && label->getCurrentTextEditor()->hasKeyboardFocus (true);
    }));
    auto& tip = *Tip();
    input.TypeText ("0.5");
    ASSERT_TRUE (PumpMessagesUntil ([&] { return tip.GetEditLabel()->getCurrentTextEditor() != nullptr
                                                 && tip.GetEditLabel()->getCurrentTextEditor()->getText() == "0.5"; }));
    input.PressKey ("Escape");

    EXPECT_TRUE (PumpMessagesUntil ([&] { return ! tip.IsEditing(); })) << "the field closes";
    ASSERT_TRUE (PumpPendingMessages());
    EXPECT_EQ (knob->GetComponentValue(), before);
    EXPECT_FALSE (undo.canUndo());
}

// A bubble that faded is shown again whole: hover, move (it fades), rest again.
TEST_F (ValueBubbleOnScreen, AHoverBubbleThatFadedShowsAgainOnScreen)
{
    ShowBubblesAgainSoon();
    ASSERT_TRUE (ReadPanel()) << "the editor never settled on screen";

    auto* tip = RestOnTheKnob ({ 3, 3 });
    ASSERT_NE (tip, nullptr);
    EXPECT_TRUE (WaitUntilScreenShows (*tip, [&] { return InnerBodyOnScreen (*tip); }));
    Closings closings (*tip);

    // Moved by 3 pixels it fades and closes; resting there, it opens again after the hover delay.
    ASSERT_TRUE (mouse->MoveTo (knob->getScreenBounds().getCentre() + juce::Point<int> (6, 3)));
    ASSERT_TRUE (PumpMessagesUntil ([&] { return closings.count > 0; })) << "moving did not close the bubble";
    ASSERT_TRUE (PumpMessagesUntil ([&] { return Tip() == tip && tip->IsMonitoring() && tip->StaysUntilMoved(); },
                                    EVENT_DEADLINE_MS + Tips().hoverDelayMs));
    EXPECT_TRUE (WaitUntilScreenShows (*tip, [&] { return InnerBodyOnScreen (*tip); }));
    SaveScreen ("value-bubble-hover-again.png");
}

// A drag's bubble, faded after the release, is shown again whole by the next drag.
TEST_F (ValueBubbleOnScreen, ADragBubbleThatFadedShowsAgainOnTheNextDrag)
{
    ShowBubblesAgainSoon();
    // Only the drags open the bubble here: a rest after the release would open the hover bubble, another path.
    Tips().hoverDelayMs = 3600 * 1000;
    ASSERT_TRUE (ReadPanel()) << "the editor never settled on screen";

    const auto centre = knob->getScreenBounds().getCentre();
    const auto drag = [&] (int direction) {
        EXPECT_TRUE (mouse->Press (centre));
        for (int dy = 4; dy <= 16; dy += 4)
            EXPECT_TRUE (mouse->MoveTo (centre - juce::Point<int> (0, direction * dy)));
        return PumpMessagesUntil ([&] { return Tip() != nullptr && Tip()->IsMonitoring() && Tip()->IsPressed()
                                                && Tip()->GetValueText() == Tip()->ValueText()
                                                && Tip()->GetValueText().isNotEmpty(); });
    };

    ASSERT_TRUE (drag (1));
    auto* tip = Tip();
    EXPECT_TRUE (WaitUntilScreenShows (*tip, [&] { return InnerBodyOnScreen (*tip); }));
    Closings closings (*tip);
    ASSERT_TRUE (mouse->Release());
    ASSERT_TRUE (PumpMessagesUntil ([&] { return closings.count > 0; })) << "the bubble did not fade after the release";

    ASSERT_TRUE (drag (-1));
    ASSERT_EQ (Tip(), tip);
    EXPECT_TRUE (WaitUntilScreenShows (*tip, [&] { return InnerBodyOnScreen (*tip); }));
    SaveScreen ("value-bubble-drag-again.png");
    ASSERT_TRUE (mouse->Release());
}

// A double-click soon after a hover bubble faded turns that bubble into an "Edit Value" field the screen shows.
TEST_F (ValueBubbleOnScreen, EditValueOnABubbleThatFadedShowsTheField)
{
    ShowBubblesAgainSoon();
    ASSERT_TRUE (ReadPanel()) << "the editor never settled on screen";

    auto* tip = RestOnTheKnob ({ 3, 3 });
    ASSERT_NE (tip, nullptr);
    EXPECT_TRUE (WaitUntilScreenShows (*tip, [&] { return InnerBodyOnScreen (*tip); }));
    Closings closings (*tip);
    const auto at = knob->getScreenBounds().getCentre() + juce::Point<int> (6, 3);
    ASSERT_TRUE (mouse->MoveTo (at));
    ASSERT_TRUE (PumpMessagesUntil ([&] { return closings.count > 0; })) << "moving did not close the bubble";

    // Both clicks are sent at once, so they come as a double-click however busy the machine is.
    input.Click (at.x, at.y);
    input.Click (at.x, at.y);
    ASSERT_TRUE (PumpMessagesUntil ([&] {
        auto* label = Tip() == tip && tip->IsEditing() ? tip->GetEditLabel() : nullptr;
        return label != nullptr && label->getCurrentTextEditor() != nullptr;
    })) << "the double-click opened no field in the bubble";
    auto* field = tip->GetEditLabel()->getCurrentTextEditor();
    EXPECT_TRUE (WaitUntilScreenShows (*tip, [&] { return InnerBodyOnScreen (*tip); }));
    EXPECT_TRUE (WaitUntilScreenShows (*tip, [&] { return field->getScreenBounds().reduced (1); }))
        << "the field";
    SaveScreen ("value-bubble-edit-after-fade.png");
    input.PressKey ("Escape");
    EXPECT_TRUE (PumpMessagesUntil ([&] { return ! tip->IsEditing(); }));
}
