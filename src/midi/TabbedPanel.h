#pragma once

#include "core/base/KXTabPages.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ControllerMapTab;
class KXCore;

/** The side tab window's tab bar: announces every tab switch with an asynchronous change message. */
class MyTabbedComponent : public juce::TabbedComponent,
                          public juce::ChangeBroadcaster
{
public:
    /** The tab bar sits this many pixels right of the window's edge. */
    static constexpr int TAB_BAR_INDENT = 6;

    MyTabbedComponent();

    void currentTabChanged (int newCurrentTabIndex, const juce::String& newCurrentTabName) override;
    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MyTabbedComponent)
};

/** The side tab window: the MIDI learn page alone while MPE mode is off, else tabs for MIDI learn and MPE.
    Made by the GUI manager when the window shows and deleted when it hides. Message thread. */
class TabbedPanel : public juce::Component,
                    public juce::AsyncUpdater,
                    public juce::ChangeListener
{
public:
    static constexpr int TAB_BAR_DEPTH = 25;
    static constexpr juce::uint32 BACKGROUND_COLOUR = 0xff24192f;
    /** The size the panel takes until the editor lays it out. */
    static constexpr int INITIAL_WIDTH = 600;
    static constexpr int INITIAL_HEIGHT = 400;

    explicit TabbedPanel (KXCore* core);
    /** Ends MIDI learn and MPE highlighting, which live only while the window shows. */
    ~TabbedPanel() override;

    /** Builds the pages: the lone mapping page, or with `tabbed` a tab for it and, while "bMPEMode" is on, one for
        the MPE page. Any earlier pages go. */
    void BuildPages (bool tabbed);

    /** Selects `page` now when the panel is on screen, else at its next asynchronous update; nothing without tabs,
        for `TAB_NONE` or the current tab. */
    void SelectPage (int page);

    /** Refreshes the MPE page from the MPE manager; nothing without one. */
    void UpdateMPE();

    bool IsMappingOnly() const { return mMappingOnly; }
    MyTabbedComponent* GetTabs() const { return mTabs.get(); }
    ControllerMapTab* GetMappingTab() const { return mMappingTab.get(); }
    bool IsTabSelectPending() const { return mPendingTabSelect; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    /** Serves a selection that waited for the panel to be on screen: the tab of "lastTabShowing". */
    void handleAsyncUpdate() override;
    /** A tab switch of the tab bar: the page left gets `OnHide`, the new one `OnShow`; "lastTabShowing" follows. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    void DeletePages();

    KXCore* mCore;
    bool mPendingTabSelect = false;
    bool mMappingOnly = false;
    std::unique_ptr<MyTabbedComponent> mTabs;
    std::unique_ptr<ControllerMapTab> mMappingTab;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TabbedPanel)
};
