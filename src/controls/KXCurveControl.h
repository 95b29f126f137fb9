#pragma once

#include "core/interface/KXInterfaceTypes.h"
#include "gui/KXComponent.h"
#include "gui/MessageThreadHandOver.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>

/** What a press or the hovering mouse lies on. */
enum TCurveHitType : int32_t
{
    CURVE_HIT_CURVE = 0,
    CURVE_HIT_HANDLE1 = 1,
    CURVE_HIT_HANDLE2 = 2,
    CURVE_HIT_START = 3,
    CURVE_HIT_END = 4,
    CURVE_HIT_NONE = 5
};

/** An editable response curve from a start value on the left to an end value on the right (top to bottom when
    turned): a quadratic curve bent by one control point or a cubic one with two, drawn over a dashed diagonal. The
    user drags the control points; a double-click centres them or opens value entry. The module shapes it through
    the `ModuleCurve_` operations and reads it back through their getters; the curve calls no value callback and
    keeps no undo history. The MPE and mapping tables use it as their curve cell, setting the fields directly.

    Control points and values are in value units (`rangeMinimum` .. `rangeMaximum`); drawing clamps them into the
    range. The fields the module sets and reads (geometry, range, type, colours, thickness) are atomics that the
    curve paints from: the module may set and read them from any thread, its audio thread among them, without
    allocating, and the repaint follows on the message thread (`RepaintAnyThread`). Mouse handling, painting and
    the other fields belong to the message thread; `LoadFromPresetTree` defers its changes off it. */
class KXCurveControl : public juce::Component,
                       public KXComponent,
                       public juce::ChangeBroadcaster
{
public:
    static constexpr int NUM_STATES = 4;
    /** Pixels of mouse movement that move a coordinate by 1.0 in value units. */
    static constexpr float PIXELS_PER_UNIT = 200.0f;
    static constexpr float DASH_LENGTH = 5.0f;

    /** One colour per mouse state. */
    using StateColours = std::array<std::atomic<juce::Colour>, NUM_STATES>;

    explicit KXCurveControl (KXCore* core);
    ~KXCurveControl() override;

    //==============================================================================
    /** A colour setter's state argument: 0..3 one state, 5 all four; anything else is ignored. Any thread. */
    static void SetStateColour (StateColours& colours, juce::Colour colour, int state);

    /** Sets the range (sorted) and clamps start, end and both control points into it. Any thread. */
    void SetRange (float a, float b);

    /** Sets whether the user may edit the curve; the mouse follows on the message thread. Any thread. */
    void SetEditable (bool shouldBeEditable);

    /** Repaints at once on the message thread, at the next hand-over elsewhere. Any thread; allocates nothing. */
    void RepaintAnyThread() { handOver.RepaintAnyThread(); }

    /** Normalised coordinate of a value: clamped into the range, then scaled to 0..1 (the clamped value itself
        when the range is empty). */
    float Normalize (float value) const;

    /** Control point 1 as the curve uses it: on the anti-diagonal for edit types 1 and 2. */
    juce::Point<float> EffectiveControlPoint1() const;

    /** Pixel position of a normalised pair: `a` along the input axis, `b` along the value axis. */
    juce::Point<float> Map (float a, float b) const;

    juce::Point<float> StartPoint() const;
    juce::Point<float> EndPoint() const;
    juce::Point<float> CurvePoint1() const;
    juce::Point<float> CurvePoint2() const;

    /** The handle square of control point 1 or 2, in pixels. */
    juce::Rectangle<int> HandleBounds (int which) const;

    /** Whether the curve draws (and evaluates, quadratic type) as a straight line: control point 1 sits at the
        centre within `straightTolerance`. */
    bool IsStraight() const;

    /** The point on the curve at parameter `position` (clamped into 0..1): the input coordinate runs 0..1, the value
        coordinate is in value units. */
    juce::Point<float> GetCurvePositionNormalized (float position) const;

    /** What lies at a point (truncated to whole pixels): a handle, or nothing. Handle 1 wins an overlap. */
    TCurveHitType GetHitType (juce::Point<float> point) const;

    /** Called after a drag changed a point, at the release; nothing here. */
    virtual void OnValueChangedViaDrag (TCurveHitType hitType);

    static juce::String GetControlPoint1XPropertyName (const juce::String& componentName);
    static juce::String GetControlPoint1YPropertyName (const juce::String& componentName);
    static juce::String GetControlPoint2XPropertyName (const juce::String& componentName);
    static juce::String GetControlPoint2YPropertyName (const juce::String& componentName);

    //==============================================================================
    void Destroy() override;
    bool ShouldSaveToPresetTree() override { return true; }
    /** True when the preset holds any of the four control-point properties. */
    bool HasPresetState (const juce::ValueTree& tree) override;
    void LoadFromPresetTree (const juce::ValueTree& tree) override;
    void SaveToPresetTree (juce::ValueTree& tree) override;
    /** The control points, kept in atomics: the same as `SaveToPresetTree`. */
    void WriteSavedStateOfAnyThread (juce::ValueTree& tree) const override;
    void GetResourcesUsed (juce::Array<CorvResource*>&) override {}
    void OnLoadSkin (SkinObj&) override {}
    juce::String WantsSkinType() override { return "curveControl"; }
    bool WantsToShowToolTips() override { return true; }
    /** Writes the value coordinate of control point 1 (x for edit type 2, else y), unclamped. */
    void SetComponentValue (double value, bool updateWidget, bool notifyModule, bool thirdFlag) override;
    void SetComponentNormalized (double value, bool updateWidget, bool notifyModule, bool thirdFlag) override;
    /** One of the four control-point coordinates by its property name; other names do nothing. */
    void SetDoublePropertyValue (double value, const juce::String& propertyName, bool updateWidget,
                                 bool notifyModule) override;
    /** Off the message thread only queues the change: the curve has no module value to report at once. */
    void thread_safe_SetDoublePropertyValue (double value, const juce::String& propertyName, bool updateWidget,
                                             bool notifyModule, bool ignoredFlag) override;
    double GetComponentNormalizedValue() override { return GetComponentValue(); }
    double GetComponentValue() override;
    bool CanRandomizeValue() override { return true; }
    bool CanEditValueDirectly() override { return true; }
    bool NeedsMouseEvents() override { return editable; }

    //==============================================================================
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    /** Keeps the size that the pixel getters read on other threads. */
    void resized() override;

    //==============================================================================
    TCurveMouseState mouseState = CURVE_NORMAL;
    StateColours backgroundColours {};
    StateColours borderColours {};
    StateColours curveColours {};
    StateColours dottedLineColours {};
    std::atomic<float> curveThickness { 1.0f };
    std::atomic<float> borderSize { 0.0f };
    std::atomic<bool> roundedCorners { true };
    std::atomic<float> startValue { 0.5f };
    std::atomic<float> endValue { 0.5f };
    std::atomic<juce::Point<float>> controlPoint1 { juce::Point<float> (0.5f, 0.5f) };
    std::atomic<juce::Point<float>> controlPoint2 { juce::Point<float> (0.5f, 0.5f) };
    juce::Point<float> dragStartPoint { 0.5f, 0.5f };
    float resetValue = 0.5f;
    std::atomic<float> rangeMinimum { 0.0f };
    std::atomic<float> rangeMaximum { 1.0f };
    float cornerSize = 4.0f;
    std::atomic<bool> editable { true };
    std::atomic<bool> horizontal { true };
    std::atomic<TCurveEditType> controlPoint1EditType { CURVE_EDIT_FREE };
    std::atomic<TCurveType> curveType { CURVE_QUADRATIC };
    juce::Colour handleColour1 { 0xffff3737 };
    juce::Colour handleColour2 { 0xffff3737 };
    TCurveHitType dragHitType = CURVE_HIT_CURVE;
    TCurveHitType hoverHitType = CURVE_HIT_CURVE;
    int handleSize = 8;
    double straightTolerance = 0.01;

private:
    /** Whether the handles take part: the cubic type, or a freely dragged control point 1. */
    bool HandlesActive() const;
    void SetCursorByEditType();
    /** Into the range; a range that another thread is changing may be seen reversed for a moment. */
    float Clamp (float value) const
    {
        const float low = rangeMinimum.load(), high = rangeMaximum.load();
        return low <= high ? juce::jlimit (low, high, value) : juce::jlimit (high, low, value);
    }
    /** Takes the mouse as `editable` says. Message thread. */
    void ApplyHandOver();

    /** The widget's size, for the pixel positions that the module asks for on any thread. */
    std::atomic<int> modelWidth { 0 }, modelHeight { 0 };

    /** Declared last: gone before the fields its apply step reads. */
    MessageThreadHandOver handOver { *this, [this] { ApplyHandOver(); } };

    JUCE_DECLARE_WEAK_REFERENCEABLE (KXCurveControl)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXCurveControl)
};
