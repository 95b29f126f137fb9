/*
 * Shows a text that the module, the user, a preset or the number editor can change, and keeps
 * these in step. Text set on the message thread goes straight into the JUCE label; from elsewhere
 * it goes through the deferred queue. JUCE then calls back: one callback copies the text under a
 * lock for preset saving, another writes it into the module's record and notifies the module.
 * Restored presets take the same path through an async update, but quietly. Mouse events serve the
 * number editor, the text editor and the module's notifications.
 */
#include "displays/KXLabel.h"

#include "core/base/ThreadRules.h"
#include "core/interface/ModuleComponent.h"
#include "core/KXCore.h"
#include "core/ModuleText.h"
#include "gui/KXComponentMouse.h"
#include "gui/KXContainer.h"
#include "gui/ResourceManager.h"
#include "gui/ThreadSafeOperations.h"

#include <cstring>

namespace
{
bool OnMessageThread()
{
    return ThreadRules::IsMessageThread();
}

/** Bytes of `utf8` that fit a field of `capacity` bytes with its terminator, cut at a character boundary. */
size_t FittingLength (const char* utf8, size_t length, size_t capacity)
{
    if (capacity == 0)
        return 0;
    // Strictly less, because the terminator needs a byte of its own.
    if (length < capacity)
        return length;

    // Looks at the first byte that would be dropped and steps back while it is a UTF-8
    // continuation byte. With capacity 4, "abé" has the bytes a, b, C3, A9: the cut starts at 3 on
    // A9, moves to 2 on C3 and leaves "ab".
    size_t cut = capacity - 1;
    while (cut > 0 && (static_cast<unsigned char> (utf8[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}
} // namespace

KXLabel::KXLabel (KXCore* c)
    : juce::Label ({}, {}),
      KXComponent (c, this),
      CNumberEditor (this)
{
    labelFont = juce::Font();
    setFont (labelFont);
    setMinimumHorizontalScale (0.0f);
    // The label listens to itself, which is how its own text change and editor callbacks are
    // reached.
    addListener (this);
    setColour (juce::Label::textColourId, textColour);
}

KXLabel::~KXLabel()
{
    removeListener (this);
}

// Builds the label for a module record, which may be null, and places it in its container when
// there is one. The record pointer is kept, not copied, and later text changes are written into
// it.
KXLabel* KXLabel::Create (KXCore* c, ModuleLabel* record, const juce::String& initialText)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* label = new KXLabel (c);
    label->moduleComponent = record;
    if (record != nullptr)
    {
        label->SetName (FromModuleField (record->name, ModuleComponent::NAME_BYTES));
        label->SetDisplayName (FromModuleField (record->displayName, ModuleComponent::NAME_BYTES));
    }

    if (auto* container = label->GetContainer())
    {
        container->AddKXComponent (label);
        label->setVisible (true);
        container->addAndMakeVisible (label);
    }

    // Set without notification, so the record is not told about its own initial text; the copy
    // used for preset saving still follows.
    label->setText (initialText, juce::dontSendNotification);
    return label;
}

//==============================================================================
void KXLabel::SetZeText (const juce::String& text, bool quiet)
{
    if (OnMessageThread())
    {
        // A loud change runs the listener, and with it the module's callbacks, before this call
        // returns.
        setText (text, quiet ? juce::dontSendNotification : juce::sendNotificationSync);
    }
    else if (auto* queue = core != nullptr ? core->GetDeferredQueue() : nullptr)
    {
        queue->AddThreadSafeAction (std::make_unique<TSSetLabelText> (this, text, quiet));
    }

    // Runs at once on the calling thread, even where the visible text is still waiting in the
    // queue.
    if (IsNumberMode())
        SetNumberEditorValue (text);
}

void KXLabel::labelTextChanged (juce::Label*)
{
    // The cast relies on a label's module component being a ModuleLabel or null, as Create sets
    // it.
    auto* record = static_cast<ModuleLabel*> (moduleComponent);
    if (record == nullptr)
        return;

    // The record's field holds at most TEXT_BYTES bytes with the terminator: a longer text is cut at a character
    // boundary, never in the middle of one.
    const auto text = getText();
    // Points into the local string above, which must stay alive until the copy is done.
    const char* utf8 = text.toRawUTF8();
    const size_t length = FittingLength (utf8, std::strlen (utf8), ModuleLabel::TEXT_BYTES);

    // The terminator test is what notices a shortened text: with "abc" stored and "ab" new, the
    // first two bytes match but the third is not the end. Equal text stops here, so the module
    // hears nothing.
    if (std::strncmp (record->text, utf8, length) == 0 && record->text[length] == '\0')
        return;

    std::memcpy (record->text, utf8, length);
    record->text[length] = '\0';

    // The record is already up to date when the module is called, and both calls pass the record's
    // own buffer.
    record->TextChanged (record->text);
    record->OnEvent (EVENT_TEXT_CHANGED, 0, 0, 0, 0.0, record->text);
}

void KXLabel::textWasEdited()
{
    // JUCE calls this for edits made by the user, not for setText, so typed numbers reach the
    // number editor here.
    if (IsNumberMode())
        SetNumberEditorValue (getText());
}

juce::TextEditor* KXLabel::createEditorComponent()
{
    auto* editor = juce::Label::createEditorComponent();
    if (IsNumberMode())
        editor->setInputRestrictions (MAX_TYPED_CHARACTERS, GetAllowedCharacters());
    return editor;
}

void KXLabel::editorShown (juce::Label*, juce::TextEditor& editor)
{
    editor.setMultiLine (multiLineEdit, multiLineEdit);
    // In multi-line mode Return adds a line instead of ending the edit; the text is then taken
    // over when the editor loses focus.
    editor.setReturnKeyStartsNewLine (multiLineEdit);
    editor.setJustification (getJustificationType());
    // Setting the font alone would affect just text inserted later, not the text already in the
    // editor.
    editor.applyFontToAllText (labelFont);
    // Placing the caret, even where it already is, drops the selection juce::Label makes on
    // opening, so typing adds to the text rather than replacing it.
    editor.setCaretPosition (editor.getCaretPosition());
}

void KXLabel::editorHidden (juce::Label*, juce::TextEditor&) {}

//==============================================================================
void KXLabel::SetLeading (float newLeading)
{
    leading = newLeading;
    getProperties().set ("leading", newLeading);
}

void KXLabel::SetTextColour (juce::Colour colour)
{
    // Kept apart from the JUCE colour because hovering overwrites that one; mouseExit restores it
    // from here.
    textColour = colour;
    setColour (juce::Label::textColourId, colour);
}

void KXLabel::SetHasCustomTextHoverColour (bool hasCustom)
{
    customHoverColour = hasCustom;
    UpdateClickInterception();
}

void KXLabel::SetModuleFont (const juce::String& fontName, int height, bool bold, bool italic)
{
    const juce::Font* moduleFont = fontName.isNotEmpty() ? ResourceManager::FindFont (fontName) : nullptr;

    if (moduleFont != nullptr)
    {
        // Works on a copy, so the registered font keeps its size and style. The copy replaces the
        // whole label font, including a horizontal scale or kerning set earlier.
        labelFont = moduleFont->withHeight ((float) height);
        // Style is added here but not removed: a registered font that is bold by itself stays bold
        // when the flag is false. The other branch sets both flags either way.
        if (bold)
            labelFont.setBold (true);
        if (italic)
            labelFont.setItalic (true);
    }
    else
    {
        juce::String typeface = fontName.equalsIgnoreCase ("Trebuchet MS") ? juce::String ("Trebuchet") : fontName;
        if (typeface.isEmpty())
            typeface = juce::Font::getDefaultSansSerifFontName();
        labelFont.setTypefaceName (typeface);
        labelFont.setHeight ((float) height);
        labelFont.setBold (bold);
        labelFont.setItalic (italic);
    }

    // Applies after both branches, so this typeface is shown without added bold or italic whatever
    // the module asked for.
    if (fontName.equalsIgnoreCase ("Arial Black"))
    {
        labelFont.setBold (false);
        labelFont.setItalic (false);
    }
    ApplyFont();
}

void KXLabel::ApplyFont()
{
    // juce::Label holds its own copy of the font, so a change to the member shows after this call.
    setFont (labelFont);
}

void KXLabel::SetEditable (bool onSingleClick, bool onDoubleClick)
{
    // The last argument makes a loss of focus keep the typed text instead of discarding it.
    setEditable (onSingleClick, onDoubleClick, false);
    UpdateClickInterception();
    // The answer is cached so that a save from another thread need not query the component.
    savesText = ShouldSaveToPresetTree();
}

void KXLabel::SetMultiLineEdit (bool multiLine)
{
    multiLineEdit = multiLine;
    getProperties().set ("multiLine", multiLine ? "on" : "");
}

void KXLabel::SetHorizontalScale (double scale)
{
    // A scale of 0 or less counts as 1, the natural width.
    labelFont.setHorizontalScale (scale > 0.0 ? (float) scale : 1.0f);
    ApplyFont();
    repaint();
}

void KXLabel::SetKerning (float kerning)
{
    labelFont.setExtraKerningFactor (kerning);
    ApplyFont();
    repaint();
}

void KXLabel::SetMaxLines (int maxLines)
{
    getProperties().set ("maxLines", maxLines);
    repaint();
}

void KXLabel::SetLabelBorderSize (int pixels)
{
    const juce::BorderSize<int> border (pixels);
    if (getBorderSize() != border)
    {
        setBorderSize (border);
        repaint();
    }
}

void KXLabel::SetLabelJustification (juce::Justification justification)
{
    if (getJustificationType() != justification)
    {
        setJustificationType (justification);
        repaint();
    }
}

void KXLabel::UpdateClickInterception()
{
    const bool takesClicks = NeedsMouseEvents();
    // With false, clicks fall through to whatever lies behind the label; the second argument does
    // the same for its children, such as an open editor.
    setInterceptsMouseClicks (takesClicks, takesClicks);
}

//==============================================================================
bool KXLabel::ShouldSaveToPresetTree()
{
    // A label takes part in presets when the user can change its text; a purely displayed one is
    // left out.
    return isEditableOnSingleClick() || isEditableOnDoubleClick() || IsNumberMode();
}

void KXLabel::SaveToPresetTree (juce::ValueTree& tree)
{
    juce::String text;
    {
        const juce::ScopedLock sl (presetLock);
        text = shownText;
    }
    tree.setProperty (name, text, nullptr);
}

void KXLabel::WriteSavedStateOfAnyThread (juce::ValueTree& tree) const
{
    // Uses the cached flag, and skips an unnamed label because the name serves as the property
    // key.
    if (! savesText.load() || name.isEmpty())
        return;
    juce::String text;
    {
        const juce::ScopedLock sl (presetLock);
        text = shownText;
    }
    tree.setProperty (name, text, nullptr);
}

void KXLabel::textWasChanged()
{
    // JUCE calls this whenever the text changes, by code or by typing, so the copy lets the savers
    // above avoid reading the component.
    const juce::ScopedLock sl (presetLock);
    shownText = getText();
}

void KXLabel::LoadFromPresetTree (const juce::ValueTree& tree)
{
    {
        const juce::ScopedLock sl (presetLock);
        // A tree without this property yields an empty string, so the label is then cleared. Of
        // several loads before the update runs, the last one counts.
        presetText = tree.getProperty (name).toString();
        presetTextPending = true;
    }
    triggerAsyncUpdate();
}

void KXLabel::handleAsyncUpdate()
{
    juce::String text;
    bool pending = false;
    {
        const juce::ScopedLock sl (presetLock);
        // The swap takes the flag and clears it in one go, so an async update triggered for
        // another reason does not set the old preset text again.
        std::swap (pending, presetTextPending);
        text = presetText;
    }

    // A restored text is not news to the module; a number-mode correction of it is.
    if (pending)
        SetZeText (text, true);

    // The async update is shared with the base class, whose own work must still run.
    KXComponent::handleAsyncUpdate();
}

bool KXLabel::NeedsMouseEvents()
{
    return GetWantsMouseNotifications() || isEditableOnSingleClick() || isEditableOnDoubleClick() || IsNumberMode()
           || customHoverColour;
}

//==============================================================================
void KXLabel::OnNumberEditorValueChanged (int newValue)
{
    if (IsNumberMode())
        SetZeText (juce::String (newValue), false);
}

void KXLabel::SetEditorFunctionEnabled (bool enabled)
{
    SetNumberMode (enabled);
    savesText = ShouldSaveToPresetTree();
    if (widget != nullptr)
        UpdateClickInterception();
}

//==============================================================================
void KXLabel::mouseMove (const juce::MouseEvent& e)
{
    if (IsNumberMode() && IsUsable())
        setMouseCursor (juce::MouseCursor::UpDownResizeCursor);

    // The flag limits the colour change to the first move after entering.
    if (customHoverColour && ! hovered)
    {
        hovered = true;
        setColour (juce::Label::textColourId, hoverTextColour);
        repaint();
    }

    if (ShouldNotify() && moduleComponent != nullptr)
        moduleComponent->MouseMoved (e.x, e.y, e.mods.getRawFlags());
}

void KXLabel::mouseExit (const juce::MouseEvent& e)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);

    if (customHoverColour && hovered)
    {
        hovered = false;
        setColour (juce::Label::textColourId, textColour);
        repaint();
    }

    if (ShouldNotify() && moduleComponent != nullptr)
        moduleComponent->MouseExited (e.mods.getRawFlags());
}

void KXLabel::mouseDown (const juce::MouseEvent& e)
{
    NumberEditorMouseDown (e);
    ProcessMouseDownForNotifications (e);
}

void KXLabel::mouseDrag (const juce::MouseEvent& e)
{
    NumberEditorMouseDrag (e);

    if (ShouldNotify() && moduleComponent != nullptr)
        moduleComponent->MouseMoved (e.x, e.y, e.mods.getRawFlags());
}

void KXLabel::mouseUp (const juce::MouseEvent& e)
{
    NumberEditorMouseUp();

    // Opening the editor moves focus and runs callbacks that may delete the label, so members are
    // touched again just if this pointer is still set.
    const juce::Component::SafePointer<KXLabel> alive (this);
    // The base class mouse handler is not called, so the editor is opened here. A drag does not
    // count as a click, which keeps changing a number by dragging from opening it.
    if (isEditableOnSingleClick() && IsUsable() && getLocalBounds().contains (e.getPosition())
        && ! e.mouseWasDraggedSinceMouseDown()
        && ! MouseGesture::IsRightClickPress (e.mods.getRawFlags()))
        showEditor();

    if (alive != nullptr)
        ProcessMouseUpForNotifications (e);
}

void KXLabel::mouseDoubleClick (const juce::MouseEvent& e)
{
    const juce::Component::SafePointer<KXLabel> alive (this);
    if (isEditableOnDoubleClick() && IsUsable() && ! MouseGesture::IsRightClickPress (e.mods.getRawFlags()))
        showEditor();

    if (alive != nullptr && ShouldNotify() && e.mods.isLeftButtonDown() && moduleComponent != nullptr)
        moduleComponent->LeftDoubleClick (e.x, e.y, e.mods.getRawFlags());
}

void KXLabel::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Never handed on to the components behind the label.
    NumberEditorMouseWheel (wheel);
}
