/*
 * Hosts either the lone mapping page or a tab bar, as BuildPages decides, and tells pages when
 * they are shown or left. A tab switch travels from currentTabChanged through an asynchronous
 * change message to changeListenerCallback, which calls OnHide and OnShow. The saved
 * "lastTabShowing" is shared state: it names the page being left during a switch and the page to
 * open after a delayed selection.
 */
#include "midi/TabbedPanel.h"

#include "core/KXCore.h"
#include "gui/KXContainer.h"
#include "midi/ControllerMapTab.h"
#include "midi/ControlMappingManager.h"
#include "midi/MPEManager.h"
#include "midi/MPETab.h"
#include "midi/TabPanelEvents.h"
#include "prefs/KXPrefs.h"

MyTabbedComponent::MyTabbedComponent() : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop) {}

void MyTabbedComponent::currentTabChanged (int, const juce::String&)
{
    sendChangeMessage();
}

void MyTabbedComponent::resized()
{
    // The base class places the bar anew, so the indent comes after it; done before, it would be
    // overwritten, and each layout adds it just once.
    juce::TabbedComponent::resized();
    auto& bar = getTabbedButtonBar();
    bar.setTopLeftPosition (bar.getX() + TAB_BAR_INDENT, bar.getY());
}

//==============================================================================
TabbedPanel::TabbedPanel (KXCore* core) : mCore (core)
{
    BuildPages (KXPrefs::get()->mSettings.bMPEMode);
    setSize (INITIAL_WIDTH, INITIAL_HEIGHT);
}

TabbedPanel::~TabbedPanel()
{
    cancelPendingUpdate();
    if (mTabs != nullptr)
        mTabs->removeChangeListener (this);

    if (mCore != nullptr)
    {
        if (auto* mappings = mCore->GetControlMappingManager())
        {
            mappings->SetLearnMode (false);
            mappings->stopTimer();
        }
        // Repaints just when highlighting was on, so that controls drawn highlighted return to
        // normal.
        if (auto* mpe = mCore->GetMPEManager(); mpe != nullptr && mpe->highlightControls)
        {
            mpe->highlightControls = false;
            if (auto* container = mCore->GetContainer())
                container->RepaintAll();
        }
    }
    DeletePages();
}

void TabbedPanel::DeletePages()
{
    if (mTabs != nullptr)
        mTabs->removeChangeListener (this);
    mTabs.reset();
    mMappingTab.reset();
}

void TabbedPanel::BuildPages (bool tabbed)
{
    // Old pages go first, so the lone page and the tabs never exist together.
    DeletePages();

    mMappingOnly = ! tabbed;
    if (mMappingOnly)
    {
        mMappingTab = std::make_unique<ControllerMapTab> (mCore);
        addAndMakeVisible (*mMappingTab);
        // The lone page is never shown as a tab, so it never starts the level bars itself.
        if (auto* mappings = mCore != nullptr ? mCore->GetControlMappingManager() : nullptr)
            mappings->startTimer (ControllerMapTab::LEVEL_TIMER_MS);
    }
    else
    {
        mTabs = std::make_unique<MyTabbedComponent>();
        mTabs->setTabBarDepth (TAB_BAR_DEPTH);
        // The order of the tabs matters: TAB_MPE serves as a tab index in UpdateMPE, and
        // SelectPage passes its page number straight to the tab bar.
        mTabs->addTab (juce::translate ("MIDI"), juce::Colours::lightgrey, new ControllerMapTab (mCore), true);
        if (KXPrefs::get()->mSettings.bMPEMode)
            mTabs->addTab (juce::translate ("MPE"), juce::Colours::lightgrey, new MPETab (mCore), true);
        mTabs->setColour (juce::TabbedComponent::backgroundColourId, juce::Colour (BACKGROUND_COLOUR));
        mTabs->addChangeListener (this);
        addAndMakeVisible (*mTabs);
    }
    // A rebuild does not change the panel's own size, so the new pages get their bounds here.
    resized();
}

void TabbedPanel::SelectPage (int page)
{
    if (mTabs == nullptr || (page != TAB_MIDI && page != TAB_MPE) || page >= mTabs->getNumTabs()
        || page == mTabs->getCurrentTabIndex())
        return;

    if (isShowing())
    {
        mTabs->setCurrentTabIndex (page);
        return;
    }
    // Just the fact that a selection waits is kept; handleAsyncUpdate opens whatever
    // "lastTabShowing" names by then.
    mPendingTabSelect = true;
    triggerAsyncUpdate();
}

void TabbedPanel::UpdateMPE()
{
    if (mTabs == nullptr || mTabs->getNumTabs() < 2)
        return;
    if (auto* page = dynamic_cast<MPETab*> (mTabs->getTabContentComponent (TAB_MPE)))
        page->Refresh();
}

void TabbedPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (BACKGROUND_COLOUR));
}

void TabbedPanel::resized()
{
    if (mTabs != nullptr)
        mTabs->setBounds (getLocalBounds());
    else if (mMappingTab != nullptr)
        mMappingTab->setBounds (getLocalBounds());
}

void TabbedPanel::handleAsyncUpdate()
{
    if (! mPendingTabSelect)
        return;
    mPendingTabSelect = false;
    const int page = KXPrefs::get()->mSettings.lastTabShowing;
    // The saved index may come from a time with more tabs: 1 is ignored when MIDI is the lone tab.
    if (mTabs != nullptr && juce::isPositiveAndBelow (page, mTabs->getNumTabs()))
        mTabs->setCurrentTabIndex (page);
}

void TabbedPanel::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (mTabs == nullptr || source != mTabs.get())
        return;

    auto& lastTab = KXPrefs::get()->mSettings.lastTabShowing;
    // Until it is overwritten below, lastTab still names the page being left; with the order
    // reversed both calls would reach the new page.
    if (auto* left = dynamic_cast<TabPanelEvents*> (mTabs->getTabContentComponent (lastTab)))
        left->OnHide();
    lastTab = mTabs->getCurrentTabIndex();
    if (auto* shown = dynamic_cast<TabPanelEvents*> (mTabs->getTabContentComponent (lastTab)))
        shown->OnShow();
}
