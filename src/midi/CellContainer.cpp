/*
 * Lays out the editors and knobs inside table cells and gives the tables their shared look, flash
 * and context menu. Both containers place their children in resized(), so a new cell size is all
 * it takes to move them. The value menu answers asynchronously: its callback finds the control
 * again through a safe pointer before acting on it.
 */
#include "midi/CellContainer.h"

#include "core/KXCore.h"
#include "gui/KXComponent.h"
#include "gui/KXComponentMouse.h"
#include "midi/ControllerTab_Min_Max_Knobs.h"

namespace
{
/** Room kept either side of a stretched editor. */
constexpr int STRETCH_MARGIN = 4;
/** A knob is this much shorter than its cell, and sits this far below the cell's top. */
constexpr int KNOB_HEIGHT_MARGIN = 9;
// Of the 9 pixels a knob leaves free, 5 lie above it and 4 below.
constexpr int KNOB_TOP = 5;
constexpr int KNOB_GAP = 2;
constexpr int FLASH_MS = 250;
constexpr int H_SCROLL_STEP = 20;
// The ids start at 1 because JUCE returns 0 for a menu dismissed without a choice.
constexpr int MENU_EDIT_VALUE = 1;
constexpr int MENU_RETURN_TO_DEFAULT = 2;
} // namespace

CellContainer::CellContainer (juce::Component* newChild, bool shouldStretch, int minimumWidth)
    : child (newChild), stretch (shouldStretch), minWidth (minimumWidth)
{
    if (child != nullptr)
        addAndMakeVisible (*child);
}

CellContainer::~CellContainer() = default;

void CellContainer::resized()
{
    if (child == nullptr)
        return;
    // A cell 100 wide gives an editor of 96; with minWidth 60 a cell 40 wide still gives 60, which
    // overhangs it.
    if (stretch)
        child->setSize (juce::jmax (minWidth, getWidth() - STRETCH_MARGIN), child->getHeight());
    // Centred after the sizing, since the position is worked out from the child's current size.
    child->setCentrePosition (getLocalBounds().getCentre());
}

//==============================================================================
MPEKnobContainer::MPEKnobContainer() = default;

MPEKnobContainer::~MPEKnobContainer()
{
    // Each knob leaves its parent as it is deleted, so they go while this component is still
    // whole.
    knobs.clear();
}

void MPEKnobContainer::AddKnob (ControllerMinMaxKnob* knob)
{
    knobs.add (knob);
    addAndMakeVisible (knob);
    // Adding a child does not resize this component, so the row is laid out again here.
    resized();
}

void MPEKnobContainer::resized()
{
    const int side = getHeight() - KNOB_HEIGHT_MARGIN;
    // In a cell 200 by 49 two knobs of side 40 start at 60 and 102.
    int x = getWidth() / 2 - (knobs.size() * side) / 2;
    for (auto* knob : knobs)
    {
        knob->setBounds (x, KNOB_TOP, side, side);
        x += knob->getWidth() + KNOB_GAP;
    }
}

//==============================================================================
bool TableCells::IsContextClick (const juce::MouseEvent& e)
{
    const bool isTouch = e.source.getType() == juce::MouseInputSource::InputSourceType::touch;
    return MouseGesture::IsRightClickRelease (e.mods.getRawFlags(), isTouch, e.getDistanceFromDragStart(),
                                              (e.eventTime - e.mouseDownTime).inMilliseconds());
}

void TableCells::Flash (juce::Component& component)
{
    component.setAlpha (0.0f);
    // The target bounds are the present ones, so only the alpha changes.
    juce::Desktop::getInstance().getAnimator().animateComponent (&component, component.getBounds(), 1.0f, FLASH_MS,
                                                                 false, 1.0, 1.0);
}

void TableCells::SetUpTable (juce::TableListBox& table, int rowHeight, juce::Colour background)
{
    table.setColour (juce::ListBox::backgroundColourId, background);
    table.setRowHeight (rowHeight);
    table.getViewport()->setSingleStepSizes (H_SCROLL_STEP, rowHeight);
    table.getViewport()->setScrollBarsShown (true, true, true, true);
    table.setAutoSizeMenuOptionShown (false);
    // Sizes the columns already in the header through the table's model, so both must be set
    // before this call.
    table.autoSizeAllColumns();
}

void TableCells::ShowValueMenu (KXComponent& control, const juce::MouseEvent& e, bool canReturnToDefault,
                                std::function<void (KXComponent&)> returnToDefault)
{
    juce::PopupMenu menu;
    menu.addItem (MENU_EDIT_VALUE, juce::translate ("Edit Value"));
    menu.addItem (MENU_RETURN_TO_DEFAULT, juce::translate ("Return To Default Value"), canReturnToDefault);
    // Without a core there is no parent, and the menu opens in a desktop window of its own.
    auto* gui = control.core != nullptr ? control.core->GetEditorComponent() : nullptr;
    const auto at = e.getMouseDownScreenPosition();

    // The cell holding the control may go before the answer comes.
    juce::Component::SafePointer<juce::Component> widget (control.GetWidget());
    menu.showMenuAsync (juce::PopupMenu::Options().withParentComponent (gui).withTargetScreenArea ({ at.x, at.y, 1, 1 }),
                        [widget, returnToDefault = std::move (returnToDefault)] (int chosen) {
                            auto* target = dynamic_cast<KXComponent*> (widget.getComponent());
                            // Null when the widget has been deleted, or when it is not itself a
                            // KXComponent.
                            if (target == nullptr)
                                return;
                            if (chosen == MENU_EDIT_VALUE)
                            {
                                if (auto* root = target->core != nullptr ? target->core->GetView() : nullptr)
                                    root->EditPopupTip (target);
                            }
                            else if (chosen == MENU_RETURN_TO_DEFAULT)
                            {
                                // Must hold a callable whenever canReturnToDefault is true, as
                                // calling an empty std::function throws.
                                returnToDefault (*target);
                            }
                        });
}
