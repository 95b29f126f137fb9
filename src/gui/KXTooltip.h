#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class KXComponent;

/** The text field of a value bubble while a value is typed. */
class KXTooltipLabel : public juce::Label
{
public:
    KXTooltipLabel();

    /** With a mouse button held over the editor, Return only moves the caret there; otherwise it commits. */
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXTooltipLabel)
};

/** The value bubble of one control: its display name and value text beside the control, following the value
    while it changes and fading when the interaction settles; it can turn into a text field for typing a value.
    Owned by the editor's `KXToolTipManager`, added to the GUI manager while it shows. Message thread. */
class KXToolTip : public juce::BubbleComponent,
                  public juce::MultiTimer,
                  public juce::Label::Listener
{
public:
    static constexpr int MONITOR_TIMER = 1;
    static constexpr int HIDE_TIMER = 2;
    static constexpr int FADE_TIMER = 4;
    static constexpr int MONITOR_INTERVAL_MS = 100;
    static constexpr int FADE_MS = 250;
    static constexpr int MOVE_THRESHOLD_PX = 2;
    static constexpr int MAX_TEXT_WIDTH = 512;
    static constexpr float TEXT_HEIGHT = 12.0f;
    static constexpr juce::uint32 EDIT_BACKGROUND = 0xFF263238;
    /** Space between the balloon's edge and its text. */
    static constexpr int TEXT_MARGIN = 8;
    /** The balloon's distance from the control, and the length of its arrow. */
    static constexpr int DISTANCE_FROM_TARGET = 15;
    static constexpr int ARROW_LENGTH = 10;

    /** A bubble for `control`, added to `parent` while it shows; starts monitoring at once. */
    KXToolTip (KXComponent* control, juce::Component* parent, bool pressed, bool stayUntilMoved);
    ~KXToolTip() override;

    /** Starts (visible, ticking every 100 ms, listening to the control's widget) or stops the bubble. */
    void SetMonitoring (bool on, bool pressed, bool stayUntilMoved);

    /** Stops a bubble whose control or widget is gone; answers whether it is monitoring. */
    bool ActivelyShowing();

    /** Restarts a showing bubble with new flags, unless they are unchanged or a value is being typed. */
    void OnTipForExisting (bool pressed, bool stayUntilMoved);

    /** Lays out the display name and value text and shows them beside the control. */
    void ShowTip();

    /** Turns the bubble into a text field holding the value text. */
    void EditTip();

    /** The control's value as the module words it, else the control's tooltip text. */
    juce::String ValueText() const;

    KXComponent* GetTarget() const { return target.get(); }
    bool IsMonitoring() const { return monitoring; }
    bool IsEditing() const { return editing; }
    bool IsPressed() const { return pressed; }
    bool StaysUntilMoved() const { return stayUntilMoved; }
    const juce::String& GetValueText() const { return valueText; }
    const juce::AttributedString& GetBubbleText() const { return bubbleText; }
    KXTooltipLabel* GetEditLabel() const { return editLabel.get(); }
    /** The balloon's body, which holds the text, in the bubble's coordinates. */
    juce::Rectangle<int> GetContentArea() const { return contentArea; }

    //==============================================================================
    void timerCallback (int timerId) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void labelTextChanged (juce::Label* label) override;
    void editorHidden (juce::Label* label, juce::TextEditor& editor) override;

protected:
    void getContentSize (int& width, int& height) override;
    void paintContent (juce::Graphics& g, int width, int height) override;

private:
    void Monitor();
    void FadeAndHide();
    void Restart();
    /** Makes the bubble visible, fully opaque, in its parent (when there is one). */
    void ShowInParent();
    void SetManagerEditing (bool isEditing) const;

    juce::WeakReference<KXComponent> target;
    juce::Component::SafePointer<juce::Component> targetWidget;
    double lastValue = -1.0;
    juce::String valueText;
    juce::AttributedString bubbleText;
    juce::TextLayout layout;
    juce::Rectangle<int> contentArea;
    bool monitoring = false;
    bool pressed = false;
    std::unique_ptr<KXTooltipLabel> editLabel;
    bool editing = false;
    bool stayUntilMoved = false;
    bool positionRecorded = false;
    juce::Point<int> recordedPosition;
    juce::Component::SafePointer<juce::Component> parent;
    bool listeningToWidget = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (KXToolTip)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXToolTip)
};

/** The value bubbles of one editor, and the hover timer that opens them: timer 1 clears away closed bubbles every
    5 s, timer 2 waits for the mouse to rest over a control. A member of the GUI manager. Message thread. */
class KXToolTipManager : public juce::MultiTimer
{
public:
    static constexpr int HOUSEKEEPING_TIMER = 1;
    static constexpr int HOVER_TIMER = 2;
    static constexpr int HOUSEKEEPING_INTERVAL_MS = 5000;
    static constexpr int DEFAULT_HOVER_DELAY_MS = 700;

    /** Bubbles go to `parent` (the GUI manager). */
    explicit KXToolTipManager (juce::Component* parent = nullptr);
    ~KXToolTipManager() override;

    /** Opens or refreshes the control's bubble; nothing while suspended, editing, for a control that shows no
        bubbles, or once the parent is gone. */
    void DoTipFor (KXComponent* control, bool pressed, bool stayUntilMoved);

    /** Starts typing in the control's bubble, making one when it has none. */
    void EditTipFor (KXComponent* control);

    /** Deletes every bubble. */
    void RemoveAll();

    /** While suspended no bubbles open; clearing it restarts the housekeeping timer. */
    void SetSuspended (bool shouldBeSuspended);
    bool IsSuspended() const { return suspended; }
    void SetRefuseTips (bool refuse) { SetSuspended (refuse); }

    /** The hover rule of the tooltip window for a module control under the mouse at `mouse` (screen pixels). */
    void OnHover (KXComponent* control, juce::Point<int> mouse);

    int NumTips() const { return openTips.size(); }
    KXToolTip* GetTip (int index) const { return openTips[index]; }
    KXToolTip* FindTipFor (const KXComponent* control) const;

    void timerCallback (int timerId) override;

    bool editing = false;
    int hoverDelayMs = DEFAULT_HOVER_DELAY_MS;
    juce::WeakReference<KXComponent> armedControl;
    juce::Point<int> armedPosition;

private:
    /** Where a control's bubble goes: the parent, else the top-level ancestor of its widget. */
    juce::Component* ParentFor (KXComponent* control) const;

    bool suspended = false;
    juce::OwnedArray<KXToolTip> openTips;
    juce::Component::SafePointer<juce::Component> parent;
    bool hadParent = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXToolTipManager)
};

/** The process's tooltip window (made by the first instance's core). Over a module control that shows value
    bubbles it shows no plain tooltip and arms that control's hover bubble instead. */
class ModifiedTooltipWindow : public juce::TooltipWindow
{
public:
    static constexpr int DELAY_MS = 700;

    ModifiedTooltipWindow();

    juce::String getTipFor (juce::Component& component) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModifiedTooltipWindow)
};
