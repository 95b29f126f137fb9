/*
 * Lays out the header's controls and turns what the user does with them into action messages. The
 * constructor places three rows, attaches the listeners and makes the first selection silently;
 * resized() then refits the rows to the width, and paint() creates the button icons on its first
 * run. UpdateCollections refills the drop-down and writes the surviving choice into the string
 * that selectedCollection refers to, as does a choice by the user. The pin is the exception: its
 * click goes into the settings and sends no message.
 */
#include "presets/PresetSearchHeader.h"

#include "core/base/MessageConstants.h"
#include "prefs/KXPrefs.h"

#include <memory>

namespace
{
constexpr int ROW_HEIGHT = 20;
constexpr int COMBO_WIDTH = 151;
constexpr int COMBO_HEIGHT = 19;
constexpr int FILTER_ROW_Y = 22;
constexpr int SEARCH_ROW_Y = 43;
constexpr int FILTER_WIDTH = 50;
constexpr int FILTER_STEP = 53;
constexpr int FILTER_X = 2;
constexpr int SEARCH_WIDTH = 151;
constexpr int BUTTON_X = 153;
constexpr int BUTTON_SIZE = 20;
constexpr int TYPE_RADIO_GROUP = 1;
// JUCE keeps id 0 for "nothing selected", so the numbering has to start at 1.
constexpr int ALL_COLLECTIONS_ID = 1;
constexpr juce::uint32 BACKGROUND = 0xFF282828;

// 20 x 20 icons: a grey (#79797a) or coloured square with a black glyph, a frame under the mouse.
const char* const ARROW_GLYPH = "<path d='M15 10a5 5 0 1 1-1.5-3.6' fill='none' stroke='#000' stroke-width='2'/>"
                                "<path d='M11.5 3.5h4.5v4.5z' fill='#000'/>";
// Has no fill of its own, unlike the arrow: the group that Pin() wraps around it supplies the fill
// or the outline.
const char* const PIN_GLYPH = "<path d='M7 3h6v2h-1v5l2 2v1H6v-1l2-2V5H7z'/><path d='M9.3 13h1.4v5h-1.4z'/>";

juce::String Square (const char* fill, const char* frame)
{
    juce::String svg = "<rect width='20' height='20' fill='" + juce::String (fill) + "'/>";
    // The half-pixel inset puts the one-pixel stroke exactly on the outermost pixels; drawn at 0,
    // half of it would fall outside the icon.
    if (frame != nullptr)
        svg << "<rect x='0.5' y='0.5' width='19' height='19' fill='none' stroke='" << frame << "'/>";
    return svg;
}

/** A pin glyph, slanted or upright, filled black or outlined in #a6a4a4. */
juce::String Pin (bool slanted, bool outlined)
{
    const juce::String style = outlined ? "fill='none' stroke='#a6a4a4'" : "fill='#000'";
    return "<g " + style + (slanted ? " transform='rotate(45 10 10)'" : "") + ">" + PIN_GLYPH + "</g>";
}

std::unique_ptr<juce::Drawable> Icon (const juce::String& body)
{
    // Text that does not parse as XML gives null instead of an icon.
    const auto xml = juce::parseXML ("<svg xmlns='http://www.w3.org/2000/svg' width='20' height='20' "
                                     "viewBox='0 0 20 20'>" + body + "</svg>");
    return xml != nullptr ? juce::Drawable::createFromSVG (*xml) : nullptr;
}

void SetRefreshArt (juce::DrawableButton& button)
{
    const auto normal = Icon (Square ("#79797a", nullptr) + ARROW_GLYPH);
    const auto over = Icon (Square ("#79797a", "#ffe600") + ARROW_GLYPH);
    const auto down = Icon (Square ("#ffe600", nullptr) + ARROW_GLYPH);
    // DrawableButton makes its own copies, so the icons may be freed when this function returns.
    button.setImages (normal.get(), over.get(), down.get());
}

void SetPinArt (juce::DrawableButton& button)
{
    const auto slanted = Icon (Square ("#79797a", nullptr) + Pin (true, false));
    const auto slantedOutlined = Icon (Square ("#79797a", "#a188b9") + Pin (true, true));
    const auto upright = Icon (Square ("#a188b9", nullptr) + Pin (false, false));
    const auto uprightOutlined = Icon (Square ("#79797a", "#a188b9") + Pin (false, true));
    // The order is normal, over, down, disabled, then the same again for the toggled-on state.
    // Each "down" image is the resting image of the opposite state, so a press already shows what
    // the click will give.
    button.setImages (slanted.get(), slantedOutlined.get(), upright.get(), nullptr, upright.get(),
                      uprightOutlined.get(), slanted.get());
}
} // namespace

PresetSearchHeader::PresetSearchHeader (juce::String& collection) : selectedCollection (collection)
{
    mCollections.setEditableText (false);
    mCollections.setJustificationType (juce::Justification::centredLeft);
    mCollections.setTextWhenNothingSelected ({});
    mCollections.setTextWhenNoChoicesAvailable (juce::translate ("(no choices)"));
    mCollections.addItem (juce::translate ("<All>"), ALL_COLLECTIONS_ID);
    mCollections.setBounds (1, 0, COMBO_WIDTH, COMBO_HEIGHT);

    // The filters start at x = 2, 55 and 108, each 50 wide with a gap of 3. Unlike the other two
    // rows, resized() does not refit them.
    int x = FILTER_X;
    for (auto* button : { &mAll, &mFX, &mInsts })
    {
        button->setRadioGroupId (TYPE_RADIO_GROUP);
        button->setClickingTogglesState (true);
        button->setBounds (x, FILTER_ROW_Y, FILTER_WIDTH, ROW_HEIGHT);
        x += FILTER_STEP;
    }
    mAll.setButtonText (juce::translate ("All"));
    mFX.setButtonText (juce::translate ("FX"));
    mInsts.setButtonText (juce::translate ("Insts"));

    mSearch.setName ("Text Search");
    mSearch.setBounds (0, SEARCH_ROW_Y, SEARCH_WIDTH, ROW_HEIGHT);

    mRefresh.setTooltip (juce::translate ("Refresh Presets"));
    mRefresh.setBounds (BUTTON_X, 0, BUTTON_SIZE, BUTTON_SIZE);

    mPin.setClickingTogglesState (true);
    mPin.setTooltip (juce::translate ("Preset Browser Pin"));
    mPin.setBounds (BUTTON_X, SEARCH_ROW_Y, BUTTON_SIZE, BUTTON_SIZE);

    for (auto* c : std::initializer_list<juce::Component*> { &mCollections, &mAll, &mFX, &mInsts, &mSearch, &mRefresh,
                                                              &mPin })
        addAndMakeVisible (c);

    mCollections.addListener (this);
    for (auto* button : std::initializer_list<juce::Button*> { &mAll, &mFX, &mInsts, &mRefresh, &mPin })
        button->addListener (this);
    mSearch.AddEditorListener (this);

    // Silent, because the listeners are already attached and setting the defaults is not a choice
    // by the user.
    mCollections.setSelectedId (ALL_COLLECTIONS_ID, juce::dontSendNotification);
    mAll.setToggleState (true, juce::dontSendNotification);
    // Comes last: the size change runs resized(), which replaces the widths set above and needs
    // the controls already placed.
    setSize (WIDTH, HEIGHT);
}

PresetSearchHeader::~PresetSearchHeader()
{
    // Runs before the member controls are destroyed, so none of them can call back into a header
    // that is partly gone.
    mSearch.RemoveEditorListener (this);
    for (auto* button : std::initializer_list<juce::Button*> { &mAll, &mFX, &mInsts, &mRefresh, &mPin })
        button->removeListener (this);
    mCollections.removeListener (this);
}

void PresetSearchHeader::HidePresetTypeFilters()
{
    if (! mAll.isVisible())
        return;

    const int rowTop = mAll.getY();
    mAll.setVisible (false);
    mFX.setVisible (false);
    mInsts.setVisible (false);
    mSearch.setTopLeftPosition (mSearch.getX(), rowTop);
    mPin.setTopLeftPosition (mPin.getX(), rowTop);
    // With the search row moved from y = 43 to 22 and 20 high, the header shrinks to a height of
    // 43.
    setBounds (getX(), getY(), getWidth(), mSearch.getBottom() + 1);
    // setBounds() calls resized() by itself only when the size differs; the direct call refits the
    // rows in either case.
    resized();
}

void PresetSearchHeader::UpdateCollections (const juce::StringArray& names)
{
    // Must be read before the clear below, which empties the drop-down's text. A pending choice
    // wins over the shown one and is used up by this call.
    const auto keep = pendingCollection.isNotEmpty() ? pendingCollection : mCollections.getText();
    mCollections.clear (juce::dontSendNotification);
    mCollections.addItem (juce::translate (COLLECTION_ALL), ALL_COLLECTIONS_ID);
    mCollections.addSeparator();

    selectedCollection.clear();
    // Stays on the entry for all collections, with selectedCollection left empty, when the kept
    // name is no longer in the list.
    int idToSelect = ALL_COLLECTIONS_ID;
    for (int i = 0; i < names.size(); ++i)
    {
        if (names[i] == keep)
        {
            selectedCollection = names[i];
            // Ids run two ahead of the index, since 1 is taken: names[0] has id 2, names[1] has id
            // 3.
            idToSelect = i + 2;
        }
        mCollections.addItem (names[i], i + 2);
    }
    mCollections.setSelectedId (idToSelect, juce::dontSendNotification);
    pendingCollection.clear();
}

void PresetSearchHeader::paint (juce::Graphics& g)
{
    // The buttons' icons are parsed when the header is first painted, before its children: most instances never
    // open the browser.
    if (! artMade)
    {
        artMade = true;
        SetRefreshArt (mRefresh);
        SetPinArt (mPin);
    }
    g.fillAll (juce::Colour (BACKGROUND));
}

void PresetSearchHeader::resized()
{
    // Silent, so that taking over the setting does not come back through buttonClicked. Without a
    // preferences object the pin keeps its state.
    if (auto* prefs = KXPrefs::getWithoutCreating())
        mPin.setToggleState (prefs->mSettings.bPinPresetDrop, juce::dontSendNotification);
    const int w = getWidth();
    // Widths are set first because the buttons are placed against the resulting right edges. At a
    // header width of 150 the search field is 129 wide from x = 0 and the drop-down 128 from x =
    // 1; both end at 129, so both buttons start at 130 and end at 150. jmax keeps a very narrow
    // header from asking for negative widths.
    mSearch.setSize (juce::jmax (0, w - mPin.getWidth() - 1), mSearch.getHeight());
    mCollections.setSize (juce::jmax (0, w - mRefresh.getWidth() - 2), mCollections.getHeight());
    mRefresh.setTopLeftPosition (mCollections.getRight() + 1, mRefresh.getY());
    mPin.setTopLeftPosition (mSearch.getRight() + 1, mPin.getY());
}

void PresetSearchHeader::textEditorTextChanged (juce::TextEditor&)
{
    // Only a signal: the message does not carry the text, so a receiver has to read it from the
    // search field.
    sendActionMessage ("search_changed");
}

void PresetSearchHeader::comboBoxChanged (juce::ComboBox* combo)
{
    if (combo != &mCollections)
        return;
    // sendActionMessage posts the message instead of calling the listeners directly, so they run
    // after selectedCollection has been set below.
    sendActionMessage ("search_collection_changed");
    selectedCollection = mCollections.getText();
    mSearch.GetEditor().grabKeyboardFocus();
}

// The filters and the refresh button only announce an action. The pin stores its state, which the
// click has already toggled, in the setting that resized() reads back; without a preferences
// object the new state is not stored.
void PresetSearchHeader::buttonClicked (juce::Button* button)
{
    if (button == &mAll)
        sendActionMessage ("show_presets_all");
    else if (button == &mFX)
        sendActionMessage ("show_presets_fx");
    else if (button == &mInsts)
        sendActionMessage ("show_presets_insts");
    else if (button == &mRefresh)
        sendActionMessage ("refresh_presets");
    else if (button == &mPin)
        if (auto* prefs = KXPrefs::getWithoutCreating())
            prefs->mSettings.bPinPresetDrop = mPin.getToggleState();
}
