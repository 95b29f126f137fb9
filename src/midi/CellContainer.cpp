#include "midi/CellContainer.h"

#include "gui/KXComponentMouse.h"
#include "midi/ControllerTab_Min_Max_Knobs.h"

namespace
{
/** Room kept either side of a stretched editor. */
constexpr int STRETCH_MARGIN = 4;
/** A knob is this much shorter than its cell, and sits this far below the cell's top. */
constexpr int KNOB_HEIGHT_MARGIN = 9;
constexpr int KNOB_TOP = 5;
constexpr int KNOB_GAP = 2;
constexpr int FLASH_MS = 250;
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
    if (stretch)
        child->setSize (juce::jmax (minWidth, getWidth() - STRETCH_MARGIN), child->getHeight());
    child->setCentrePosition (getLocalBounds().getCentre());
}

//==============================================================================
MPEKnobContainer::MPEKnobContainer() = default;

MPEKnobContainer::~MPEKnobContainer()
{
    knobs.clear();
}

void MPEKnobContainer::AddKnob (ControllerMinMaxKnob* knob)
{
    knobs.add (knob);
    addAndMakeVisible (knob);
    resized();
}

void MPEKnobContainer::resized()
{
    const int side = getHeight() - KNOB_HEIGHT_MARGIN;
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
    juce::Desktop::getInstance().getAnimator().animateComponent (&component, component.getBounds(), 1.0f, FLASH_MS,
                                                                 false, 1.0, 1.0);
}
