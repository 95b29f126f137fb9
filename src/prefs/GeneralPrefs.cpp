/*
 * Puts a page of controls in front of the shared KXPrefs settings and leaves wider work, such as
 * preset folders, caches and message boxes, to the page host. The constructor creates the
 * controls, and UpdatePrefPage then copies the stored values into them without notifying, so
 * filling the page does not set off its own listeners. User actions come back through
 * buttonClicked and labelTextChanged. Typing, browsing and resetting the preset folder all end in
 * ApplyPresetFolder, where the host may refuse the path; the label then keeps or regains the
 * folder still in force.
 */
#include "prefs/GeneralPrefs.h"

#include "core/base/UtilityFunctions.h"
#include "prefs/KXPrefs.h"
#include "prefs/PrefsPageHost.h"
#include "prefs/PrefsPageWidgets.h"

#include <utility>

namespace
{
// ARGB order, as juce::Colour reads it: the leading ff makes the outline fully opaque.
constexpr juce::uint32 FOLDER_OUTLINE = 0xff948a8a;
/** Message-box icon kind: information. */
constexpr int INFO_ICON = 3;
} // namespace

GeneralPrefs::GeneralPrefs (PrefsPageHost& host) : mHost (host)
{
    // The frame runs from y 120 to 240 and so surrounds the folder label (144 to 168) and its two
    // buttons (192 to 216). Those are added to the page itself, not to the group, so moving the
    // frame does not move them.
    PrefsPageWidgets::Add (*this, presetGroup, new juce::GroupComponent ("Preset Group", juce::translate ("Preset Folder:")), {}, { 16, 120, 432, 120 });

    PrefsPageWidgets::Add (*this, undoToggle, new juce::ToggleButton (juce::translate ("Add Undo For Control Changes With the Mouse")), {}, { 16, 8, 400, 24 });
    undoToggle->setName ("Add Undo On Mouse Edits Of Controls");
    // A starting state that UpdatePrefPage replaces with the stored setting before the constructor
    // returns.
    undoToggle->setToggleState (true, juce::dontSendNotification);
    undoToggle->addListener (this);

    PrefsPageWidgets::Add (*this, clearCacheButton, new juce::TextButton ("Clear Cache"), {}, { 23, 263, 136, 24 });
    clearCacheButton->setButtonText (juce::translate ("Clear Cache Files"));
    clearCacheButton->addListener (this);

    PrefsPageWidgets::Add (*this, logToggle, new juce::ToggleButton (juce::translate ("Create A Log File For Usage")), {}, { 16, 41, 216, 24 });
    logToggle->setName ("Log File");
    logToggle->addListener (this);

    PrefsPageWidgets::Add (*this, showLogButton, new juce::TextButton ("Show Log Folder"), {}, { 239, 41, 120, 24 });
    showLogButton->addListener (this);

    auto& label = PrefsPageWidgets::Add (*this, folderLabel, new juce::Label ("Preset Folder Edit", juce::translate ("c:\\blah\\blah")), {}, { 32, 144, 400, 24 });
    label.setFont (juce::Font (PrefsPageWidgets::LABEL_FONT_HEIGHT, juce::Font::plain));
    label.setJustificationType (juce::Justification::centredLeft);
    // Opens on a single or a double click. The last argument keeps the edit when focus is lost, so
    // clicking elsewhere commits the text and leads to labelTextChanged.
    label.setEditable (true, true, false);
    label.setColour (juce::Label::outlineColourId, juce::Colour (FOLDER_OUTLINE));
    label.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    label.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    label.addListener (this);

    PrefsPageWidgets::Add (*this, chooseFolderButton, new juce::TextButton ("Choose Folder"), {}, { 40, 192, 136, 24 });
    chooseFolderButton->setButtonText (juce::translate ("Browse..."));
    chooseFolderButton->addListener (this);

    PrefsPageWidgets::Add (*this, defaultFolderButton, new juce::TextButton ("Set Default Preset Folder"), {}, { 184, 192, 136, 24 });
    defaultFolderButton->setButtonText (juce::translate ("Set Default"));
    defaultFolderButton->addListener (this);

    PrefsPageWidgets::Add (*this, loadLastPresetToggle, new juce::ToggleButton (juce::translate ("Load Last Preset On Startup (Standalone Only)")), {}, { 16, 74, 400, 24 });
    loadLastPresetToggle->setName ("Load Last Preset");
    loadLastPresetToggle->setToggleState (true, juce::dontSendNotification);
    loadLastPresetToggle->addListener (this);

    setSize (PAGE_WIDTH, PAGE_HEIGHT);
    // Has to follow the creation of the controls, which it dereferences without a check.
    UpdatePrefPage();
}

GeneralPrefs::~GeneralPrefs()
{
    // A chooser still open goes with the page without answering: the editor must not wait for it.
    if (std::exchange (chooserOpen, false))
        mHost.SetFileChooserOpen (false);
    // The chooser goes before the label its callback writes to. A SafePointer to the page is still
    // valid while this body runs, because Component clears it in its own destructor, later.
    mChooser.reset();
    presetGroup.reset();
    undoToggle.reset();
    clearCacheButton.reset();
    logToggle.reset();
    showLogButton.reset();
    folderLabel.reset();
    chooseFolderButton.reset();
    defaultFolderButton.reset();
    loadLastPresetToggle.reset();
}

juce::String GeneralPrefs::CurrentPresetFolder()
{
    // The host is asked afresh each time and no copy is kept here. After a refused change this
    // therefore still gives the folder in force, which labelTextChanged uses to restore the label.
    const auto folder = mHost.GetUserPresetFolder();
    return folder.isNotEmpty() ? folder : mHost.GetDefaultPresetFolder();
}

void GeneralPrefs::UpdatePrefPage()
{
    const auto& settings = KXPrefs::get()->mSettings;
    // With a notification this would count as a click, and buttonClicked would call EnableLogging
    // merely because the page was refreshed.
    logToggle->setToggleState (settings.LoggingOn, juce::dontSendNotification);
    showLogButton->setEnabled (settings.LoggingOn);
    folderLabel->setText (CurrentPresetFolder(), juce::dontSendNotification);
    loadLastPresetToggle->setToggleState (settings.LoadLastPresetStandalone, juce::dontSendNotification);
    undoToggle->setToggleState (settings.AddUndoForControls, juce::dontSendNotification);
    // A standalone-only choice this product never offers.
    loadLastPresetToggle->setVisible (false);
}

void GeneralPrefs::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (BACKGROUND));
}

void GeneralPrefs::editorShown (juce::Label*, juce::TextEditor& editor)
{
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::white);
}

void GeneralPrefs::buttonClicked (juce::Button* button)
{
    // JUCE has already flipped a toggle when this is called, so getToggleState gives the new
    // value.
    auto* prefs = KXPrefs::get();
    if (button == undoToggle.get())
        prefs->mSettings.AddUndoForControls = button->getToggleState();
    else if (button == loadLastPresetToggle.get())
        prefs->mSettings.LoadLastPresetStandalone = button->getToggleState();
    else if (button == logToggle.get())
    {
        prefs->EnableLogging (button->getToggleState(), true);
        // Reads the setting back after EnableLogging, so the button follows what was stored and
        // not what was clicked.
        showLogButton->setEnabled (prefs->mSettings.LoggingOn);
    }
    else if (button == showLogButton.get())
    {
        // The current logger may be null or of another type. The cast then gives null and the
        // click does nothing.
        if (auto* logger = dynamic_cast<juce::FileLogger*> (juce::Logger::getCurrentLogger()))
            OpenFolderOrAddress (logger->getLogFile().getParentDirectory().getFullPathName());
    }
    else if (button == clearCacheButton.get())
        ClearCache();
    else if (button == chooseFolderButton.get())
        ChooseFolder();
    else if (button == defaultFolderButton.get())
    {
        // On a refusal ApplyPresetFolder has already shown the error, and the label stays as it
        // was.
        if (ApplyPresetFolder (mHost.GetDefaultPresetFolder()))
            folderLabel->setText (mHost.GetUserPresetFolder(), juce::dontSendNotification);
    }
}

//==============================================================================
void GeneralPrefs::ClearCache()
{
    auto* prefs = KXPrefs::get();
    // Read before logging is switched off: EnableLogging is what updates LoggingOn, so a later
    // read could no longer tell what the user had chosen.
    const bool wasLogging = prefs->mSettings.LoggingOn;
    // Logging stops before its folder is deleted and resumes afterwards. The `false` given to
    // deleteRecursively keeps it from following symbolic links.
    prefs->EnableLogging (false, true);
    // The usage log's own folder, where `KXPrefs::EnableLogging` opens its files.
    juce::File (GetUserFolder (false, true)).getChildFile (prefs->mProductFolderName).getChildFile ("Logs")
        .deleteRecursively (false);
    prefs->EnableLogging (wasLogging, true);

    mHost.ClearStoreAndSoundCaches();
    mHost.ShowMessageBox ("delCacheFiles", "Cleared Cache!", "Your cached files have been cleared.", INFO_ICON);
}

//==============================================================================
void GeneralPrefs::ChooseFolder()
{
    mHost.SetFileChooserOpen (true);
    // Raised together with the host's flag. Either the callback or the destructor lowers both
    // again.
    chooserOpen = true;
    // Held in a member because launchAsync returns at once, while the chooser must live until it
    // answers.
    mChooser = std::make_unique<juce::FileChooser> ("Choose Preset Folder...", juce::File (CurrentPresetFolder()),
                                                    juce::String(), true, false, this);
    const juce::Component::SafePointer<GeneralPrefs> alive (this);
    // Copied out as a plain pointer so that the callback can reach the host without going through
    // the page.
    auto* host = &mHost;
    // The chooser belongs to the page, and the host (the editor) outlives the page.
    mChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                           [alive, host] (const juce::FileChooser& chooser) {
                               // Comes before every early return, so a cancelled or unusable
                               // choice also releases the host.
                               host->SetFileChooserOpen (false);
                               if (alive == nullptr)
                                   return;
                               alive->chooserOpen = false;
                               const auto result = chooser.getResult();
                               const auto path = result.getFullPathName();
                               // A cancelled chooser gives an empty File, whose path is empty, so
                               // the folder and the label stay unchanged.
                               if (path.isEmpty() || ! result.isDirectory())
                                   return;
                               if (alive->ApplyPresetFolder (path))
                                   alive->folderLabel->setText (path, juce::dontSendNotification);
                           });
}

bool GeneralPrefs::IsUsableTypedFolder (const juce::String& path, const juce::String& factoryFolder)
{
    // Tested before a File is built, since juce::File expects an absolute path.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return false;
    const juce::File folder (path);
    const juce::File factory (factoryFolder);
    // Refuses the factory folder itself and whatever lies below it. An empty `factoryFolder`
    // switches this test off.
    if (factoryFolder.isNotEmpty() && (folder == factory || folder.isAChildOf (factory)))
        return false;
    // Climbs to the nearest part that exists. For /a/b/c with only /a present it passes c and b
    // and stops at /a, a folder, so the path is usable; if /a/b were a plain file it would stop
    // there and refuse. The root is its own parent, which ends the loop.
    auto existing = folder;
    while (! existing.exists() && existing.getParentDirectory() != existing)
        existing = existing.getParentDirectory();
    return existing.isDirectory();
}

void GeneralPrefs::labelTextChanged (juce::Label* label)
{
    if (label != folderLabel.get())
        return;

    // Checked before anything is made, so a refused path leaves no folder behind.
    const auto path = label->getText().trim();
    // createDirectory also reports success for a folder that already exists, so such a path goes
    // straight on to ApplyPresetFolder.
    if (! IsUsableTypedFolder (path, mHost.GetFactoryPresetFolder()) || ! juce::File (path).createDirectory().wasOk())
    {
        label->setText (CurrentPresetFolder(), juce::dontSendNotification);
        // Called directly because ApplyPresetFolder was not reached. In the branch below that
        // method shows the box itself, so one refusal gives one box.
        ShowFolderError();
    }
    else if (! ApplyPresetFolder (path))
        label->setText (CurrentPresetFolder(), juce::dontSendNotification);
}

bool GeneralPrefs::ApplyPresetFolder (const juce::String& path)
{
    // The label is left to the callers, whose needs differ: typed text must be put back after a
    // refusal, while a browsed or default folder is written after a success.
    if (mHost.SetUserPresetFolder (path))
        return true;
    ShowFolderError();
    return false;
}

void GeneralPrefs::ShowFolderError()
{
    mHost.ShowMessageBox ("invalid_folder", "Unable To Set Folder!",
                          "Selected folder was not allowed. Reverting to previous folder.", INFO_ICON);
}
