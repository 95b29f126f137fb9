#pragma once

#include "core/base/CountedSingleton.h"

#include <juce_gui_basics/juce_gui_basics.h>

class SafeDialog;

/** The backdrop behind modal dialogs: dims the editor and, as an ordinary component on top of it, takes every
    press that misses the dialogs on it. */
class SafeBackground : public juce::Component
{
public:
    static constexpr float DEFAULT_OPACITY = 0.6f;
    static constexpr juce::uint32 DIM_COLOUR = 0xFF555555;

    SafeBackground();

    void paint (juce::Graphics& g) override;

    /** Follows the stage's size, keeping its position, so the whole editor stays dimmed and blocked. */
    void parentSizeChanged() override;

    float opacity = DEFAULT_OPACITY;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SafeBackground)
};

/** The process-wide registry of shown in-editor dialogs. Keeps modal and non-modal dialogs in two stacks, front
    first; while a modal dialog is open it puts the backdrop over the editor, moves the modal dialogs onto it, lets
    only the front one take input and hides the non-modal ones. Announces every show and close of a modal dialog
    with `SDM_SHOWING_MODAL` and `SDM_CLOSING_MODAL`.

    Made on first use; every GUI manager counts itself in and the one that lowers the count to 0 deletes it. The
    lists do not own the dialogs; a dialog leaves them before it is deleted. Message thread only. */
class SafeDialogManager : public juce::ActionBroadcaster,
                          public CountedSingleton<SafeDialogManager>
{
public:
    ~SafeDialogManager() override;

    /** The manager, made on first use. */
    static SafeDialogManager* get() { return CountedSingleton<SafeDialogManager>::get(); }

    /** Where dialogs of `component` live: its nearest `GuiManager` ancestor, else `component` itself when it is
        one, else its top-level ancestor. Null for null. */
    static juce::Component* FindStage (juce::Component* component);

    //==============================================================================
    /** A dialog was shown or pressed: it moves to the front of its stack. */
    void OnShowDialog (SafeDialog* dialog);

    /** A dialog closed: it leaves its stack. */
    void OnCloseDialog (SafeDialog* dialog);

    /** Restacks every listed dialog for the stage of `component`. */
    void UpdateZOrder (juce::Component* component);

    /** Closes every modal dialog, the last listed first. */
    void CloseAllModalDialogs();

    /** Sets the backdrop's opacity (0 leaves the editor undimmed but still blocked). */
    void SetBackgroundOpacity (float opacity);

    /** Restacking on show and close; switched off while instances are torn down. */
    void SetZOrderUpdates (bool on) { manageZOrder = on; }
    bool ZOrderUpdatesOn() const { return manageZOrder; }

    //==============================================================================
    int GetNumModalDialogs() const { return modalDialogs.size(); }
    int GetNumModelessDialogs() const { return modelessDialogs.size(); }
    SafeDialog* GetModalDialog (int index) const { return modalDialogs[index]; }
    SafeDialog* GetModelessDialog (int index) const { return modelessDialogs[index]; }
    bool IsListed (const SafeDialog* dialog) const;

    /** The backdrop, or null before the first modal show. */
    SafeBackground* GetBackground() const { return background.get(); }

private:
    friend class CountedSingleton<SafeDialogManager>;
    SafeDialogManager() = default;

    juce::Array<SafeDialog*> modelessDialogs;
    juce::Array<SafeDialog*> modalDialogs;
    std::unique_ptr<SafeBackground> background;
    bool manageZOrder = true;
    float backgroundOpacity = SafeBackground::DEFAULT_OPACITY;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SafeDialogManager)
};
