/*
 * Collects the collection, category, name, keywords and type of a preset and has the manager save
 * it. DoSaveWindow fills the fields from the current preset, Save() turns them into recordToSave
 * and settles its id and path, and SavePresetInternal() does the saving, either at once or after a
 * yes to the overwrite question. recordToSave carries the data across that question, so it must
 * not be altered in between. A preset load that the manager holds back is carried out after the
 * save, or dropped on cancel.
 */
#include "presets/SavePresetWindow.h"

#include "core/base/MessageConstants.h"
#include "presets/PresetBrowserCalls.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"

namespace
{
constexpr juce::uint32 BACKGROUND = 0xFF282828;
constexpr int ROW_HEIGHT = 24;
constexpr float LABEL_FONT_HEIGHT = 15.0f;
constexpr int LEFT = 48;
constexpr int LABEL_WIDTH = 88;
constexpr int FIELD_WIDTH = 336;
/** Tops of the black bands behind the collection, category, name and keywords rows. */
constexpr int BAND_TOPS[] = { 33, 88, 136, 192 };
// DoSaveWindow tests for the effect value alone, so a listed preset with any other type, 0
// included, selects the instrument button.
constexpr int PRESET_TYPE_EFFECT = 1;
constexpr int PRESET_TYPE_INSTRUMENT = 2;
} // namespace

SavePresetWindow::SavePresetWindow (PresetManager& presetManager) : manager (presetManager)
{
    struct Placement
    {
        juce::Component* component;
        int x, y, width;
    };
    const Placement placements[] = {
        { &mCollectionLabel, LEFT, 8, LABEL_WIDTH }, { &mCollection, LEFT, 32, FIELD_WIDTH },
        { &mCategoryLabel, LEFT, 64, LABEL_WIDTH },  { &mCategory, LEFT, 88, FIELD_WIDTH },
        { &mNameLabel, LEFT, 112, LABEL_WIDTH },     { &mName, LEFT, 136, FIELD_WIDTH },
        { &mKeywordsLabel, LEFT, 168, LABEL_WIDTH }, { &mKeywords, LEFT, 192, FIELD_WIDTH },
        { &mTypeLabel, LEFT, 224, 64 },              { &mEffectType, 96, 223, 88 },
        { &mInstrumentType, 184, 224, 120 },         { &mSave, 208, 264, 86 },
        { &mCancel, 304, 264, 80 },
    };
    for (const auto& p : placements)
    {
        p.component->setBounds (p.x, p.y, p.width, ROW_HEIGHT);
        addAndMakeVisible (p.component);
    }

    for (auto* label : { &mCollectionLabel, &mCategoryLabel, &mNameLabel, &mKeywordsLabel, &mTypeLabel })
    {
        // The label's own text serves as the translation key.
        label->setText (juce::translate (label->getText()), juce::dontSendNotification);
        label->setFont (juce::Font (LABEL_FONT_HEIGHT));
    }
    for (auto* combo : std::initializer_list<juce::ComboBox*> { &mCollection, &mCategory })
    {
        combo->setEditableText (true);
        combo->setTextWhenNoChoicesAvailable (juce::translate ("(no choices)"));
        combo->addListener (this);
    }
    for (auto* field : { &mName, &mKeywords })
        field->setMultiLine (false);
    // Return and Escape go on to the window, so Return presses Save.
    mName.setEscapeAndReturnKeysConsumed (false);
    mName.setSelectAllWhenFocused (true);

    for (auto* button : std::initializer_list<juce::Button*> { &mEffectType, &mInstrumentType, &mSave, &mCancel })
    {
        button->setButtonText (juce::translate (button->getButtonText()));
        button->addListener (this);
    }
    mEffectType.setRadioGroupId (PRESET_TYPE_RADIO_GROUP);
    mInstrumentType.setRadioGroupId (PRESET_TYPE_RADIO_GROUP);
    mEffectType.setClickingTogglesState (true);
    mInstrumentType.setClickingTogglesState (true);

    // Holds until a listed preset or a save sets another type; DoSaveWindow selects the type
    // button from this field.
    recordToSave.presetType = PRESET_TYPE_INSTRUMENT;
    setSize (WIDTH, HEIGHT);
}

SavePresetWindow::~SavePresetWindow()
{
    // Drops a focus change still queued by DoSaveWindow, so that it is not attempted on a window
    // being torn down.
    cancelPendingUpdate();
    for (auto* button : std::initializer_list<juce::Button*> { &mEffectType, &mInstrumentType, &mSave, &mCancel })
        button->removeListener (this);
    mCategory.removeListener (this);
    mCollection.removeListener (this);
}

// The hidden buttons still count: Save() reads the type from mEffectType, which DoSaveWindow has
// set.
void SavePresetWindow::HidePresetTypeControls()
{
    mTypeLabel.setVisible (false);
    mInstrumentType.setVisible (false);
    mEffectType.setVisible (false);
}

//==============================================================================
void SavePresetWindow::DoSaveWindow (juce::Component*)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto keywords = manager.lastKeywords;
    auto name = manager.mCurrentPresetRecord.displayName;
    // Emptied first, so that without a listed current preset nothing from an earlier opening is
    // left for OnNewCollectionChosen to pick up.
    currentListed = TPresetStruct();
    if (manager.mCurrentPreset >= 0)
    {
        // A listed preset replaces the fallback name and keywords above. With a negative index
        // those stay, and so does the type in recordToSave from the last use.
        manager.GetPresetInfo (manager.mCurrentPreset, currentListed);
        name = currentListed.displayName;
        keywords = currentListed.keywords;
        recordToSave.presetType = currentListed.presetType;
    }

    mKeywords.setText (keywords, false);
    (recordToSave.presetType == PRESET_TYPE_EFFECT ? mEffectType : mInstrumentType)
        .setToggleState (true, juce::dontSendNotification);
    mName.setText (name, false);

    mCollection.clear (juce::dontSendNotification);
    const auto collections = GetCollectionStrings (manager);
    for (int i = 0; i < collections.size(); ++i)
        mCollection.addItem (collections[i], i + 1);
    // An editable drop-down also accepts text that matches none of its items. The change is
    // silent, so OnNewCollectionChosen is called by hand below.
    mCollection.setText (currentListed.collection.isNotEmpty() ? currentListed.collection
                                                                 : juce::String (PD_USER_PRESET_FOLDER),
                         juce::dontSendNotification);
    OnNewCollectionChosen();
    // The focus is set later, from the message loop, because a component that is not yet on screen
    // cannot take it.
    triggerAsyncUpdate();
}

void SavePresetWindow::handleAsyncUpdate()
{
    if (! isShowing())
        return;
    // The cursor goes where input is missing: an empty category opens its text editor, otherwise
    // the name is focused and selected whole, ready to be typed over.
    if (mCategory.getText().isEmpty())
    {
        mCategory.grabKeyboardFocus();
        mCategory.showEditor();
    }
    else
    {
        mName.grabKeyboardFocus();
    }
}

void SavePresetWindow::OnNewCollectionChosen()
{
    // The first source that is not empty wins: the listed preset, then manager.lastCategory, then
    // the current record. Pseudo categories are ruled out only afterwards, so one found first
    // leaves the field empty instead of passing on to the next source. A category typed earlier is
    // replaced.
    auto category = currentListed.category;
    if (category.isEmpty())
        category = manager.lastCategory;
    if (category.isEmpty())
        category = manager.mCurrentPresetRecord.category;
    if (IsPseudoCategory (category))
        category.clear();

    mCategory.clear (juce::dontSendNotification);
    // Advances only for choices that are added, so the ids stay consecutive: with the second of
    // three names skipped, the others get 1 and 2.
    int id = 1;
    for (const auto& choice : manager.categoryNames)
        if (! IsPseudoCategory (choice))
            mCategory.addItem (choice, id++);
    mCategory.setText (category, juce::dontSendNotification);
}

void SavePresetWindow::Save()
{
    const auto category = mCategory.getText();
    const auto name = mName.getText();
    // Both are required; the window stays as it is until they are filled in.
    if (category.isEmpty() || name.isEmpty())
        return;

    auto fileName = juce::File::createLegalFileName (name);
    if (fileName.isEmpty())
        fileName = juce::Uuid().toString();

    auto& record = recordToSave;
    record.presetType = mEffectType.getToggleState() ? PRESET_TYPE_EFFECT : PRESET_TYPE_INSTRUMENT;
    record.collection = mCollection.getText();
    record.category = category;
    record.name = name;
    record.displayName = name;
    record.keywords = mKeywords.getText();
    // Provisional: replaced below when the target file is already listed, or when a listed factory
    // preset corresponds to the path.
    record.id = juce::Uuid().toString();
    record.location = manager.GetFilePathForSave (record.collection, category, fileName, true);
    record.bIsEditedFactoryPreset = record.bIsDeletedFactoryPreset = false;

    // Saving the current preset again: a factory preset becomes its user copy, a user file is written over.
    const auto& current = manager.mCurrentPresetRecord;
    auto* database = PresetManager::presetDB;
    // Counts as the same preset only if name, category and collection all match; if one was
    // changed, the path worked out above stands.
    if (current.location.isNotEmpty() && current.name == record.name && current.category == record.category
        && current.collection == record.collection)
    {
        if (PresetDB::IsFactoryPreset (current.location))
        {
            if (database != nullptr)
                record.location = database->GetUserPresetPathFromFactoryPreset (current.location);
        }
        else if (! PresetDB::HasFactoryPreset (record.location) && database != nullptr
                 && database->IsUserPreset (current.location))
        {
            // Uses the path in the current record, which need not equal the one worked out from
            // the name. A path that has a factory preset behind it does not get here and stays as
            // worked out.
            record.location = current.location;
        }
    }

    // The listed id is taken over, so whatever refers to the preset by id still finds it after the
    // overwrite. Nothing is written yet: the record waits in recordToSave for the answer that
    // arrives in OnSafeMsgButtonClicked.
    if (juce::File (record.location).exists())
    {
        const int listed = manager.GetPresetIndexFromFilePath (record.location);
        if (listed >= 0)
        {
            TPresetStruct existing;
            manager.GetPresetInfo (listed, existing);
            record.id = existing.id;
        }
        if (onAskOverwrite != nullptr)
            onAskOverwrite();
        return;
    }

    // A user copy of a factory preset keeps the factory preset's id.
    if (const auto twin = PresetDB::GetFactoryPresetPath (record.location); twin.isNotEmpty())
    {
        const int listed = manager.GetPresetIndexFromFilePath (twin);
        if (listed >= 0)
        {
            TPresetStruct factory;
            manager.GetPresetInfo (listed, factory);
            record.id = factory.id;
        }
    }
    SavePresetInternal();
}

void SavePresetWindow::SavePresetInternal()
{
    // A preset waiting behind the "load" question: the browser stays where it was, and that preset loads after.
    const int pendingIndex = manager.pendingLoadIndex;
    const auto pendingId = manager.pendingLoadId;
    // Cleared before the save, so the request is used up even if saving fails; the held-back
    // preset is then not loaded either.
    manager.pendingLoadIndex = -1;
    manager.pendingLoadId.clear();

    auto record = recordToSave;
    const bool saved = manager.SavePreset (record, pendingIndex < 0);
    // Closes whether or not the save worked. The onClose callback must not destroy this window,
    // because manager is still used through it afterwards.
    Close();
    if (! saved)
        return;

    manager.ClearModifiedMarks();
    if (pendingIndex < 0)
    {
        manager.mCurrentPresetRecord = record;
        manager.RecordChanged();
        // Looked up only after the save, since the new preset can shift positions in the list.
        manager.mCurrentPreset = manager.GetPresetIndexFromID (record.id);
        manager.AnnounceSoundChanged();
        return;
    }
    // Found again by its id: the saved preset may now be listed before it. Without an id, the index as asked.
    const int found = manager.GetPresetIndexFromID (pendingId);
    // If the held-back preset was at index 5 and the saved one is now listed before it, its id
    // leads to 6, while index 5 would load a different preset.
    manager.LoadPreset (found >= 0 ? found : pendingIndex);
}

bool SavePresetWindow::OnDialogClose (juce::String dialogId)
{
    // After a save this finds nothing to drop, as SavePresetInternal has already emptied both
    // fields.
    if (dialogId == DIALOG_ID)
        ClearPendingLoad();
    return true;
}

void SavePresetWindow::ClearPendingLoad()
{
    manager.pendingLoadIndex = -1;
    manager.pendingLoadId.clear();
}

bool SavePresetWindow::OnSafeMsgButtonClicked (const juce::String& dialogId, int button, const juce::var&)
{
    // Any other answer saves nothing; the fields can be changed and Save() run again, which fills
    // the record anew.
    constexpr int YES = 3;
    if (dialogId == OVERWRITE_ID && button == YES)
        SavePresetInternal();
    return true;
}

void SavePresetWindow::Close()
{
    if (onClose != nullptr)
        onClose();
}

//==============================================================================
void SavePresetWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (BACKGROUND));
    g.setColour (juce::Colours::black);
    // The tops follow the field positions in the constructor: 88, 136 and 192 are equal to them,
    // and 33 is one below the collection field at 32. A field that is moved needs its band moved
    // too.
    for (const int top : BAND_TOPS)
        g.fillRect (0, top, getWidth(), ROW_HEIGHT);
}

bool SavePresetWindow::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::returnKey)
    {
        // Going through the button makes Return take the same route as a mouse click, by way of
        // buttonClicked to Save().
        mSave.triggerClick();
        return true;
    }
    // Keys not handled here, such as Escape, are offered by JUCE to the parent component next.
    return false;
}

void SavePresetWindow::comboBoxChanged (juce::ComboBox* combo)
{
    // A change of category needs no action, because Save() reads its text directly.
    if (combo == &mCollection)
        OnNewCollectionChosen();
}

void SavePresetWindow::buttonClicked (juce::Button* button)
{
    // The two type buttons report here as well but need no action: Save() reads their toggle
    // state.
    if (button == &mSave)
    {
        Save();
    }
    else if (button == &mCancel)
    {
        // Dropped before closing, so that a later save does not go on to load a preset the user
        // has backed out of.
        ClearPendingLoad();
        Close();
    }
}
