/*
 * Runs the settings window: it puts up one button per page, builds a page's component when it is
 * selected, and passes the settings on when the dialog closes. Open adds the buttons once, shows
 * the dialog through the host and selects the remembered page, for which the JUCE base class calls
 * createComponentForPage. Titles tie this together, since the title given to a button is the name
 * the factory later matches. Live windows are chained through firstPanel, without a lock, for
 * ForCore to search.
 */
#include "prefs/KXPreferencePanel.h"

#include "core/base/CheckedImage.h"
#include "core/base/MessageConstants.h"
#include "core/interface/PrefPage.h"
#include "prefs/AccountPrefs.h"
#include "prefs/CablePrefPage.h"
#include "prefs/GeneralPrefs.h"
#include "prefs/InterfacePrefs.h"
#include "prefs/KXPrefs.h"
#include "prefs/PluginPrefsPage.h"
#include "prefs/PrefsIcons.h"
#include "prefs/PrefsPageHost.h"

namespace
{
/** The "General" page is built at this size, whatever the window gives it later. */
constexpr int GENERAL_PAGE_WIDTH = 600, GENERAL_PAGE_HEIGHT = 400;
/** Icon states asked of a module page, in order: normal, over, down. */
constexpr int NUM_ICON_STATES = 3;

/** The live windows of the process, newest first; message thread only. A plain pointer, so nothing is left to
    destroy when the library unloads. */
KXPreferencePanel* firstPanel = nullptr;
} // namespace

KXPreferencePanel::KXPreferencePanel (KXCore* core) : mCore (core), mHost (MakePrefsPageHost (core, *this))
{
    setButtonSize (BUTTON_SIZE);
    mNextPanel = firstPanel;
    firstPanel = this;
}

KXPreferencePanel::~KXPreferencePanel()
{
    // Walks the links, not the windows, so the head and the middle are unlinked by the same
    // assignment. With C, B, A in the chain and B going, link ends at C's mNextPanel, which then
    // points at A.
    for (auto** link = &firstPanel; *link != nullptr; link = &(*link)->mNextPanel)
        if (*link == this)
        {
            *link = mNextPanel;
            break;
        }
    // The dialog goes while the panel it shows is still whole. The page list is emptied before the
    // empty page name is selected below, so a module page with an empty title cannot be matched
    // and built again.
    mHost->DeletePrefsDialog();
    mModulePages.clear();
    // A page may reach the host as it goes: the current one goes now, while the host is still there.
    setCurrentPage ({});
}

KXPreferencePanel* KXPreferencePanel::ForCore (const KXCore* core)
{
    for (auto* panel = firstPanel; panel != nullptr; panel = panel->mNextPanel)
        if (panel->mCore == core)
            return panel;
    return nullptr;
}

juce::Component* KXPreferencePanel::GetCurrentPage() const
{
    // The panel keeps its current page as its first child, behind the page buttons.
    auto* first = getNumChildComponents() > 0 ? getChildComponent (0) : nullptr;
    // With no page selected the first child is a page button, which counts as no page.
    return dynamic_cast<juce::DrawableButton*> (first) == nullptr ? first : nullptr;
}

juce::String KXPreferencePanel::ModulePageTitle (PrefPage& page)
{
    // Buttons and the page factory both take the title from here, so a title cut at the limit
    // still matches.
    return PluginPrefsPage::TextFromModule (page.PrefsPageText(), PluginPrefsPage::MAX_TITLE_BYTES);
}

//==============================================================================
void KXPreferencePanel::AddPages()
{
    // Once this is set, Open adds no more buttons, so a module page registered later gets none
    // from it.
    mPagesAdded = true;
    if (mModulePagesFirst)
        AddCustomPages();

    juce::StringArray builtIn { "General", "Interface", "Account" };
    if (KXPrefs::get()->mHasCables)
        builtIn.add ("Cables");
    for (const auto& title : builtIn)
    {
        auto* normal = mPageIcons.add (PrefsIcons::Make (title, false));
        auto* over = mPageIcons.add (PrefsIcons::Make (title, true));
        auto* down = mPageIcons.add (PrefsIcons::Make (title, true));
        addSettingsPage (juce::translate (title), normal, over, down);
    }

    if (! mModulePagesFirst)
        AddCustomPages();
}

void KXPreferencePanel::AddCustomPages()
{
    for (auto* page : mModulePages)
    {
        // RegisterModulePage accepts null, so the list may hold it.
        if (page == nullptr)
            continue;

        juce::Drawable* icons[NUM_ICON_STATES] = {};
        // A state's enum value is also its index in icons, so the array order must match the
        // normal, over and down arguments of addSettingsPage.
        for (int state = PREFS_ICON_NORMAL; state < NUM_ICON_STATES; ++state)
        {
            const auto* data = page->GetIconData ((TPrefsIconState) state);
            const int size = page->GetIconDataSize ((TPrefsIconState) state);
            if (data == nullptr || size <= 0)
                continue;
            // The module's bytes are read in place; undecodable ones leave the button without that image.
            if (auto drawable = CheckedDrawable (data, (size_t) size, "preferences page icon"))
                icons[state] = mPageIcons.add (std::move (drawable));
        }
        addSettingsPage (ModulePageTitle (*page), icons[0], icons[1], icons[2]);
    }
}

void KXPreferencePanel::Open()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! mPagesAdded)
        AddPages();

    setSize (WINDOW_WIDTH, WINDOW_HEIGHT);
    mHost->ShowPrefsDialog (*this, juce::translate ("Settings"));

    // A page may be selected already, from an earlier opening or because JUCE selects the first
    // page added. Selecting the same name again below does nothing, so that page is refreshed
    // here.
    for (auto* child : getChildren())
        if (auto* page = dynamic_cast<PrefsPage*> (child))
            page->UpdatePrefPage();

    auto* prefs = KXPrefs::get();
    auto pageName = prefs->mSettings.lastPrefPage;
    if (pageName.isEmpty() || pageName == "Audio/MIDI" || (pageName == "Cables" && ! prefs->mHasCables))
        pageName = "General";
    setCurrentPage (pageName);
}

juce::Component* KXPreferencePanel::createComponentForPage (const juce::String& pageName)
{
    std::unique_ptr<PrefsPage> page;
    if (pageName == juce::translate ("General"))
    {
        page = std::make_unique<GeneralPrefs> (*mHost);
        page->setSize (GENERAL_PAGE_WIDTH, GENERAL_PAGE_HEIGHT);
        page->UpdatePrefPage();
    }
    else if (pageName == juce::translate ("Cables"))
        page = std::make_unique<CablePrefPage> (*mHost);
    else if (pageName == juce::translate ("Interface"))
        page = std::make_unique<InterfacePrefs> (*mHost);
    else if (pageName == juce::translate ("Account"))
        page = std::make_unique<AccountPrefs> (*mHost);

    if (page != nullptr)
    {
        // OnDialogClose reads this name back from the first child to fill lastPrefPage.
        page->setName (pageName);
        page->setComponentID (pageName);
        return page.release();
    }

    // Built-in titles were tried first and registration order decides here, so the first of two
    // equal titles wins. The test for null text keeps an untitled page from matching an empty
    // name.
    for (auto* modulePage : mModulePages)
        if (modulePage != nullptr && modulePage->PrefsPageText() != nullptr && ModulePageTitle (*modulePage) == pageName)
            return new PluginPrefsPage (modulePage);
    return nullptr;
}

bool KXPreferencePanel::OnDialogClose()
{
    auto* prefs = KXPrefs::get();
    // The page is told and remembered only if the dialog shows this panel, the message goes out if
    // any dialog of this host exists, and the save below happens in either case.
    if (mHost->PrefsDialogExists())
    {
        if (mHost->PrefsDialogShows (*this))
        {
            for (auto* child : getChildren())
                if (auto* page = dynamic_cast<PrefsPage*> (child))
                    page->OnClose();
            if (getNumChildComponents() > 0)
                mLastPageName = getChildComponent (0)->getName();
            prefs->mSettings.lastPrefPage = mLastPageName;
        }
        prefs->sendActionMessage (PREFS_CHANGED_MESSAGE);
    }
    prefs->SaveAppProps();
    return true;
}

void KXPreferencePanel::UnregisterModulePage (PrefPage* page)
{
    // A page registered twice is still listed after one removal, and its copy on show keeps
    // working. Only when the last entry is gone must the copy drop its pointer.
    mModulePages.removeFirstMatchingValue (page);
    if (! mModulePages.contains (page))
        if (auto* mirror = dynamic_cast<PluginPrefsPage*> (GetCurrentPage()))
            if (mirror->GetModulePage() == page)
                mirror->Detach();
}
