/*
 * Shows and edits a value as a small knob made of four embedded SVG layers, and centres that knob
 * in a table cell. The stored value is a fraction, while tooltips and typed input are percentages.
 * Drags and typed values end in MarkPresetModified, which does nothing without a view or while a
 * preset is loading. A context click that did not drag opens the value menu instead.
 */
#include "midi/ControllerTab_Min_Max_Knobs.h"

#include "core/KXCore.h"
#include "midi/CellContainer.h"
#include "presets/PresetManager.h"

namespace
{
// Ratio between the stored value and the percentage shown or typed: 0.256 reads "25.6%".
constexpr double PERCENT = 100.0;
constexpr int KNOB_HEIGHT_MARGIN = 9;
constexpr int KNOB_TOP = 5;

constexpr char BASE_SVG[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 23 23" width="23" height="23">)"
    R"(<title>menu-knob-small-base</title>)"
    R"(<circle cx="11.5" cy="11.5" r="11" fill="#3a3446" stroke="#18131f" stroke-width="1"/></svg>)";
constexpr char MARKER_SVG[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 23 23" width="23" height="23">)"
    R"(<title>menu-knob-small-dial-marker</title>)"
    R"(<rect x="10.25" y="2" width="2.5" height="8" rx="1.25" fill="#ffffff"/></svg>)";
constexpr char TRACK_SVG[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 33 33" width="33" height="33">)"
    R"(<title>menu-knob-small-volume-off</title>)"
    R"(<path fill="#a7a6a6" fill-rule="evenodd" d="M16.5 0a16.5 16.5 0 1 0 0.001 0zM16.5 3.5a13 13 0 1 1 -0.001 0z"/>)"
    R"(</svg>)";
constexpr char ARC_SVG[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 33 33" width="33" height="33"><g id="Cable">)"
    R"(<path fill="#c747b2" fill-rule="evenodd" d="M16.5 0a16.5 16.5 0 1 0 0.001 0zM16.5 3.5a13 13 0 1 1 -0.001 0z"/>)"
    R"(</g></svg>)";

template <size_t N>
void LoadArt (StateImage& image, const char (&svg)[N])
{
    // N counts the literal's closing zero, so N - 1 passes the SVG text alone.
    image.LoadArtToStateFromMemory (svg, N - 1, IMAGE_STATE_NORMAL);
}
} // namespace

ControllerMinMaxKnob::ControllerMinMaxKnob (KXCore* c, bool showName) : KXKnob (c), showNameInTooltip (showName)
{
    LoadArt (backImage, BASE_SVG);
    LoadArt (topImage, MARKER_SVG);
    LoadArt (ringOffImage, TRACK_SVG);
    LoadArt (ringOnImage, ARC_SVG);
    ringSize = RING_INSET;
    setSize (SIZE, SIZE);
    // Edits other controls: never a learn target nor an instrument parameter.
    isValueControl = false;
    SetRange (0.0, 0.0, false);
}

ControllerMinMaxKnob::~ControllerMinMaxKnob() = default;

void ControllerMinMaxKnob::startedDragging()
{
    dragStartValue = GetComponentValue();
}

void ControllerMinMaxKnob::stoppedDragging()
{
    MarkPresetModified();
}

void ControllerMinMaxKnob::MarkPresetModified()
{
    auto* view = core != nullptr ? core->GetView() : nullptr;
    if (view == nullptr)
        return;
    // Values a preset brings are no edit of it.
    if (auto* presets = core->GetPresetManager(); presets != nullptr && presets->bLoadingPreset)
        return;
    // Cleared for each user edit, even when the preset is already marked, so it must stay ahead of
    // the check below.
    core->mSkipNextUndoChange = false;
    if (! core->mPresetModified)
        view->SetPresetModified (true);
}

juce::String ControllerMinMaxKnob::GetTooltipText()
{
    const auto percent = juce::String::formatted ("%.01f%%", getValue() * PERCENT);
    return showNameInTooltip ? getName() + ": " + percent : percent;
}

void ControllerMinMaxKnob::UserEditComponentValue (double value, const juce::String&)
{
    SetComponentValue (value / PERCENT, true, true, true);
    MarkPresetModified();
}

void ControllerMinMaxKnob::mouseUp (const juce::MouseEvent& e)
{
    // The base class sees each release first, so a drag is finished before a menu can open.
    KXKnob::mouseUp (e);
    if (! TableCells::IsContextClick (e) || e.mouseWasDraggedSinceMouseDown())
        return;

    // The callback captures nothing and works on the control handed to it; the cast relies on that
    // being this knob.
    TableCells::ShowValueMenu (*this, e, getValue() != defaultValue, [] (KXComponent& control) {
        auto& knob = static_cast<ControllerMinMaxKnob&> (control);
        knob.SetComponentValue (knob.defaultValue, true, true, true);
    });
}

//==============================================================================
ControlKnobContainer::ControlKnobContainer (KXCore* core)
    : knob (std::make_unique<ControllerMinMaxKnob> (core, false))
{
    addAndMakeVisible (*knob);
}

ControlKnobContainer::~ControlKnobContainer()
{
    knob.reset();
}

void ControlKnobContainer::resized()
{
    // In a cell 60 wide and 36 high the side is 36 - 9 = 27 and the left edge 30 - 13 = 17, the
    // halves being whole numbers. With the top at 5, 4 pixels stay free below.
    const int side = getHeight() - KNOB_HEIGHT_MARGIN;
    knob->setBounds (getWidth() / 2 - side / 2, KNOB_TOP, side, side);
}
