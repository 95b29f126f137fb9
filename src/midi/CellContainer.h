#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class ControllerMinMaxKnob;
class KXComponent;

/** Holds one editor in a table cell, centred; with `stretch` the editor takes the cell's width less 4 pixels, but no
    less than `minWidth`. Owns the editor. Message thread. */
class CellContainer : public juce::Component
{
public:
    CellContainer (juce::Component* child, bool stretch, int minWidth);
    ~CellContainer() override;

    juce::Component* GetChild() const { return child.get(); }

    void resized() override;

private:
    std::unique_ptr<juce::Component> child;
    bool stretch;
    int minWidth;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CellContainer)
};

/** The knobs of an MPE table "Amt/Range" cell, side by side and centred, each as tall as the cell less 9 pixels.
    The MPE table fills `knobs`. Message thread. */
class MPEKnobContainer : public juce::Component,
                         public juce::ReferenceCountedObject
{
public:
    MPEKnobContainer();
    ~MPEKnobContainer() override;

    /** Adds a knob at the end, owned and shown. */
    void AddKnob (ControllerMinMaxKnob* knob);

    void resized() override;

    juce::OwnedArray<ControllerMinMaxKnob> knobs;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MPEKnobContainer)
};

namespace TableCells
{
/** A release that counts as a context click in the tables: the right button or control held, or a touch that
    stayed put for a second. */
bool IsContextClick (const juce::MouseEvent& e);

/** Makes `component` fully transparent and fades it back in over 250 ms, so the user sees which control a row is
    about. */
void Flash (juce::Component& component);

/** The editor a table made for a cell: the child of a `CellContainer` when it is of type `Editor`, else null. */
template <typename Editor>
Editor* EditorIn (juce::Component* cell)
{
    auto* container = dynamic_cast<CellContainer*> (cell);
    return container != nullptr ? dynamic_cast<Editor*> (container->GetChild()) : nullptr;
}

/** The look both tables share: rows of `rowHeight`, the page's background, scroll bars when needed, no auto-size
    entries in the header's menu. */
void SetUpTable (juce::TableListBox& table, int rowHeight, juce::Colour background);

/** The menu of a table knob or curve at a context click: "Edit Value" opens the control's value bubble, "Return To
    Default Value" (enabled with `canReturnToDefault`) calls `returnToDefault`. The choice arrives later and is
    carried out only while the control exists. */
void ShowValueMenu (KXComponent& control, const juce::MouseEvent& e, bool canReturnToDefault,
                    std::function<void (KXComponent&)> returnToDefault);
} // namespace TableCells
