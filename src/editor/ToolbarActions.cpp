/*
 * Carries out toolbar clicks. OnToolbarItemClicked switches on the item's id and either calls the
 * GUI, preset manager or cable manager directly or hands over to a helper below. The helpers rely
 * on its check that the core and GUI exist. Menus and the file chooser can answer later, so their
 * callbacks hold SafePointers and test the toolbar before touching it. A changed zoom or quality
 * ends in UpdateToolbar, which brings the items in line. Menus and web addresses first pass two
 * replaceable static functions; while those are empty, the real popup or system opener is used.
 */
#include "editor/Toolbar.h"

#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "core/base/KXTabPages.h"
#include "core/base/UtilityFunctions.h"
#include "core/interface/KXModule.h"
#include "editor/CableLookItems.h"
#include "editor/GuiManager.h"
#include "editor/ToolbarFactory.h"
#include "editor/ToolbarTempoControl.h"
#include "midi/TabbedPanel.h"
#include "online/KXInternet.h"
#include "patching/CableMgr.h"
#include "prefs/KXPreferencePanel.h"
#include "prefs/KXPrefs.h"
#include "presets/PresetManager.h"
#include "store/Catalog.h"

// What a click on a toolbar item does, by the item's id.

namespace
{
using Ids = KXToolbarItemFactory;

/** The zoom levels the Zoom menu offers, in percent. */
constexpr int ZOOM_LEVEL_PERCENTS[] = { 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150 };

// A static inside a function is built on first use and shared by every toolbar in the process. The
// returned reference lets the setter write to it.
KXToolbar::MenuPresenter& MenuPresenterForTesting()
{
    static KXToolbar::MenuPresenter presenter;
    return presenter;
}

KXToolbar::AddressOpener& AddressOpenerForTesting()
{
    static KXToolbar::AddressOpener opener;
    return opener;
}

bool IsWebAddress (const juce::String& address)
{
    return address.startsWithIgnoreCase ("http://") || address.startsWithIgnoreCase ("https://");
}
} // namespace

void KXToolbar::SetMenuPresenterForTesting (MenuPresenter presenter)
{
    MenuPresenterForTesting() = std::move (presenter);
}

void KXToolbar::SetAddressOpenerForTesting (AddressOpener opener)
{
    AddressOpenerForTesting() = std::move (opener);
}

void KXToolbar::ShowMenu (const juce::PopupMenu& menu, juce::ToolbarItemComponent* item,
                          std::function<void (int)> onChosen)
{
    // onChosen can run after the caller has returned, so it must not capture locals by reference.
    // The popup is shown from a copy because showMenuAsync cannot be called on a const menu.
    if (auto& presenter = MenuPresenterForTesting())
        presenter (menu, item, std::move (onChosen));
    else
        juce::PopupMenu (menu).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (item),
                                              std::move (onChosen));
}

//==============================================================================
void KXToolbar::OnToolbarItemClicked (juce::ToolbarItemComponent* item)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* gui = mCore != nullptr ? mCore->GetGuiManager() : nullptr;
    // Helpers such as ShowZoomMenu use the GUI without a check of their own and depend on this
    // return. The preset manager can still be null, so the cases that use it test it.
    if (item == nullptr || gui == nullptr)
        return;
    auto* presets = mCore->GetPresetManager();

    switch (item->getItemId())
    {
        case Ids::NEW_PRESET_ID:
            gui->OnNewPresetClicked (juce::ModifierKeys::currentModifiers.isCommandDown());
            break;
        case Ids::LOAD_PRESET_ID:
            ChoosePresetFile();
            break;
        case Ids::SAVE_PRESET_ID:
            // With the command key (Ctrl outside macOS) a preset that has a location is saved
            // straight away; otherwise the save window opens. The save gets a copy of the record,
            // apart from the manager's current one.
            if (presets != nullptr && juce::ModifierKeys::currentModifiers.isCommandDown()
                && presets->mCurrentPresetRecord.location.isNotEmpty())
            {
                auto record = presets->mCurrentPresetRecord;
                presets->SavePreset (record, true);
            }
            else
            {
                gui->OpenSaveWindow();
            }
            break;
        case Ids::PRESET_DISPLAY_ID:
            if (presets != nullptr)
                gui->ShowPresetBrowser();
            break;
        case Ids::PREVIOUS_PRESET_ID:
            if (presets != nullptr)
                presets->GoToNextPreset (-1);
            break;
        case Ids::NEXT_PRESET_ID:
            if (presets != nullptr)
                presets->GoToNextPreset (1);
            break;
        case Ids::UNDO_ID:
            gui->GetUndoManager().undo();
            break;
        case Ids::REDO_ID:
            gui->GetUndoManager().redo();
            break;
        case Ids::SETTINGS_ID:
            if (auto* panel = KXPreferencePanel::ForCore (mCore))
                panel->Open();
            break;
        case Ids::ZOOM_ID:
            ShowZoomMenu (item);
            break;
        case Ids::QUALITY_ID:
            ShowQualityMenu (item);
            break;
        case Ids::MIDI_ITEM_ID:
        {
            // A window without pages shows only the mapping page: the click closes it.
            const auto* tabs = gui->mTabWindow.get();
            // No window, or another tab in front, gives true and brings up the MIDI page; a second
            // click on that page gives false.
            const bool show = tabs == nullptr || (! tabs->IsMappingOnly() && gui->GetCurrentTab() != TAB_MIDI);
            gui->ShowTabWindow (show, TAB_MIDI, true);
            break;
        }
        case Ids::MPE_ITEM_ID:
        {
            const auto* tabs = gui->mTabWindow.get();
            // Unlike for the MIDI item, a mapping-only window counts as not showing MPE, so the
            // click gives true and asks for the MPE page.
            const bool show = ! (tabs != nullptr && ! tabs->IsMappingOnly() && gui->GetCurrentTab() == TAB_MPE);
            gui->ShowTabWindow (show, TAB_MPE, true);
            break;
        }
        case Ids::TEMPO_ID:
            OnTempoItemClicked (item);
            break;
        case Ids::TRANSPARENCY_ID:
            if (auto* cables = CableMgr::Of (mCore))
                if (auto* transparency = dynamic_cast<CustomTransparencyButton*> (item))
                    cables->SetTransparencyLevel (transparency->GetLevel());
            break;
        case Ids::CABLE_COLOR_ID:
            if (auto* cables = CableMgr::Of (mCore))
                if (auto* colour = dynamic_cast<CustomToolbarColorPicker*> (item))
                {
                    cables->randomColour = colour->mSwatch.mRandom;
                    cables->cableColour = colour->mSwatch.mColour;
                }
            break;
        case Ids::SHOW_CABLES_ID:
            if (auto* cables = CableMgr::Of (mCore))
                if (auto* toggle = dynamic_cast<CustomToolbarToggle*> (item))
                {
                    // The cable manager holds the state: the toggle is set from it and not from
                    // its own mIsOn, so the two agree even if the toggle was stale.
                    const bool shown = cables->showCables;
                    cables->ShowCables (! shown);
                    toggle->mIsOn = ! shown;
                    toggle->repaint();
                }
            break;
        case Ids::QWERTY_ID:
            gui->ToggleMTK();
            break;
        case Ids::PANIC_ID:
            // Loaded once into a local, so the null check and the call use the same pointer even
            // if mModule changes between them.
            if (auto* module = mCore->mModule.load())
                module->Notify (nullptr, NOTIFY_RESET, 0, 0, 0, 0.0, nullptr);
            break;
        case Ids::HELP_ID:
            OpenHelp();
            break;
        case Ids::UPDATE_ID:
            gui->OnUpdateItemClicked();
            break;
        default:
            break; // the cart and the module's items do nothing here
    }
}

//==============================================================================
void KXToolbar::OnTempoItemClicked (juce::ToolbarItemComponent* item)
{
    auto* tempo = dynamic_cast<ToolbarTempoControl*> (item);
    auto* gui = mCore->GetGuiManager();
    // An unchanged tempo stops here, so that confirming the same value does not mark the preset as
    // modified.
    if (tempo == nullptr || (double) tempo->mTempo == mCore->mStandaloneTempo)
        return;
    mCore->mStandaloneTempo = tempo->mTempo;
    mCore->mSkipNextUndoChange = false;
    if (! gui->IsPresetModified())
        gui->SetPresetModified (true);
}

void KXToolbar::ShowZoomMenu (juce::ToolbarItemComponent* item)
{
    auto* gui = mCore->GetGuiManager();
    const int percent = gui->GetCurrentZoomPercent();

    juce::PopupMenu menu;
    menu.addSectionHeader ("Current Zoom: " + juce::String (percent) + "%");
    menu.addSeparator();
    menu.addItem (ZOOM_TO_NORMAL_ID, "Zoom To Normal" + KeyText (GuiManager::CMD_ZOOM_100, false));
    menu.addItem (ZOOM_IN_ID, "Zoom In" + KeyText (GuiManager::CMD_ZOOM_IN, true));
    menu.addItem (ZOOM_OUT_ID, "Zoom Out" + KeyText (GuiManager::CMD_ZOOM_OUT, true));
    menu.addSeparator();
    // A level's id is its percent plus 1, from 51 for 50% to 151 for 150%, which keeps clear of 0
    // (dismissed) and of the ids from 1001. A zoom between levels, such as 95%, ticks none.
    for (const int level : ZOOM_LEVEL_PERCENTS)
        menu.addItem (level + 1, juce::String (level) + "%", true, level == percent);

    juce::Component::SafePointer<KXToolbar> safe (this);
    juce::Component::SafePointer<juce::ToolbarItemComponent> safeItem (item);
    ShowMenu (menu, item, [safe, safeItem, percent] (int chosen) {
        if (safe == nullptr)
            return;
        if (chosen > 0)
        {
            // Choosing id 111 gives 111 - 1 = 110, and SetZoom gets 1.1. The steps in and out
            // start from the zoom captured when the menu opened.
            const int target = chosen == ZOOM_TO_NORMAL_ID ? 100
                               : chosen == ZOOM_IN_ID      ? GuiManager::ZoomInPercent (percent)
                               : chosen == ZOOM_OUT_ID     ? GuiManager::ZoomOutPercent (percent)
                                                           : chosen - 1;
            if (auto* gui = safe->mCore->GetGuiManager())
                gui->SetZoom (target / 100.0, true);
            safe->UpdateToolbar();
        }
        // Runs for a dismissed menu too. The item may have been deleted meanwhile, in which case
        // the cast gives null.
        if (auto* button = dynamic_cast<CustomToolbarButton*> (safeItem.getComponent()))
            button->ResetAfterMenu();
    });
}

void KXToolbar::ShowQualityMenu (juce::ToolbarItemComponent* item)
{
    const int current = mCore->mQuality;
    juce::PopupMenu menu;
    menu.addSectionHeader ("Oversampling Quality");
    menu.addSeparator();
    // The menu id is the factor itself and names[factor - 1] its label, so MAX_OVERSAMPLING must
    // not exceed the four names.
    const char* const names[] = { "1x (Normal Quality)", "2x", "3x", "4x (Highest Quality)" };
    for (int factor = 1; factor <= KxpluginAudioProcessor::MAX_OVERSAMPLING; ++factor)
        menu.addItem (factor, names[factor - 1], true, factor == current);

    juce::Component::SafePointer<KXToolbar> safe (this);
    ShowMenu (menu, item, [safe] (int chosen) {
        if (safe == nullptr)
            return;
        auto* core = safe->mCore;
        // A dismissed menu (0) and the factor already in use change nothing. mQuality is set
        // before UpdateToolbar, which reads it for the tooltip and the art.
        if (chosen >= 1 && chosen <= KxpluginAudioProcessor::MAX_OVERSAMPLING && chosen != core->mQuality)
        {
            core->mQuality = chosen;
            if (auto* processor = core->GetProcessor())
                processor->SetUserOversampling (chosen);
            safe->UpdateToolbar();
        }
        if (auto* button = safe->FindItemAs<CustomToolbarButton> (Ids::QUALITY_ID))
            button->ResetAfterMenu();
    });
}

void KXToolbar::ChoosePresetFile()
{
    // The product's own extension is offered beside the older one.
    auto extension = KXPrefs::get()->mPresetExtension.trimCharactersAtStart (".");
    const juce::String patterns = "*.corvanepreset" + (extension.isNotEmpty() ? ";*." + extension : juce::String());
    // Kept in a member because the chooser must outlive this call: JUCE needs the object alive
    // until the dialog has answered.
    mFileChooser = std::make_unique<juce::FileChooser> ("Choose a file to open...",
                                                        juce::File::getCurrentWorkingDirectory(), patterns, false);
    juce::Component::SafePointer<KXToolbar> safe (this);
    mFileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                               [safe] (const juce::FileChooser& chooser) {
                                   const auto file = chooser.getResult();
                                   // The toolbar may be gone by now, and a cancelled dialog yields
                                   // an empty File.
                                   if (safe == nullptr || file == juce::File())
                                       return;
                                   if (auto* presets = safe->mCore->GetPresetManager())
                                       presets->LoadPreset (file.getFullPathName(), true);
                               });
}

void KXToolbar::OpenHelp()
{
    juce::String address;
    // Takes the online object only if it already exists, so asking for help does not create it.
    // Without it, or with a blank address, the maker's address is used.
    if (auto* internet = KXInternet::getWithoutCreating())
        address = internet->mCatalog.GetBundleInfo().help_url.trim();
    if (address.isEmpty())
        address = MAKER_HELP_ADDRESS;

    // The address comes from the store: only a web address is opened, never a file or another scheme.
    if (! IsWebAddress (address))
    {
        juce::Logger::writeToLog ("KXToolbar: refused to open the help address " + address.quoted());
        return;
    }
    // The scheme test above applies to a replaced opener as well.
    if (auto& opener = AddressOpenerForTesting())
        opener (address);
    else
        OpenFolderOrAddress (address);
}
