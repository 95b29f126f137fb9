#include "displays/KXHostLabel.h"
#include "core/KXHostLookup.h"

#include "core/interface/ModuleComponent.h"
#include "core/KXCore.h"
#include "core/ModuleText.h"
#include "displays/KXLabel.h"
#include "gui/KXContainer.h"
#include "prefs/RealtimeLog.h"

#include <cstdio>

// The label family, with its number entry. Every operation names its label by handle and finds it in this
// instance's registry; a handle that names no live label does nothing. Setting the text may come from any thread:
// it acts under the registry lock, so the label cannot be freed meanwhile, and the widget follows through the
// deferred queue. The other operations change the JUCE widget, which only the message thread may touch: there they
// act at once; from another thread they are queued for it (the deferred queue, in order).

namespace
{
using namespace KXHostLookup;

/** Runs `change` with the live label of that handle: at once on the message thread, else queued for it. */
template <typename Change>
void ChangeLabel (KXCore* core, KXHandle handle, Change change)
{
    ChangeOnMessageThread<KXLabel> (core, handle, std::move (change));
}

/** The low 8 bits of each argument form one ARGB word. */
juce::Colour ColourFrom (int red, int green, int blue, int alpha)
{
    return juce::Colour ((juce::uint8) (red & 0xFF), (juce::uint8) (green & 0xFF), (juce::uint8) (blue & 0xFF),
                         (juce::uint8) (alpha & 0xFF));
}

void SetLabelColour (KXCore* core, KXHandle h, int colourId, juce::Colour colour)
{
    ChangeLabel (core, h, [colourId, colour] (KXLabel& label) { label.setColour (colourId, colour); });
}
} // namespace

KXHandle KXHostLabel::ModuleLabel_CreateLabelGUIObject (ModuleLabel* record, const char* initialText)
{
    if (! OnMessageThread())
    {
        RealtimeLog::Write ("ModuleLabel_CreateLabelGUIObject: called off the message thread; no label made");
        return 0;
    }
    if (record == nullptr || ContainerOf (owner) == nullptr)
        return 0;

    // Freed by the module (ModuleComponent_FreeComponent); the container only shows it.
    return KXLabel::Create (owner, record, FromModuleText (initialText))->id;
}

void KXHostLabel::ModuleLabel_SetNativeText (KXHandle h, const char* text)
{
    const auto newText = FromModuleText (text);
    if (auto* container = ContainerOf (owner))
        container->WithKXComponent (h, [&newText] (KXComponent& component) {
            if (auto* label = dynamic_cast<KXLabel*> (&component))
                label->SetZeText (newText, false);
        });
}

void KXHostLabel::ModuleLabel_SetTextColor (KXHandle h, int red, int green, int blue, int alpha)
{
    ChangeLabel (owner, h, [=] (KXLabel& label) { label.SetTextColour (ColourFrom (red, green, blue, alpha)); });
}

void KXHostLabel::ModuleLabel_SetBackgroundColor (KXHandle h, int red, int green, int blue, int alpha)
{
    SetLabelColour (owner, h, juce::Label::backgroundColourId, ColourFrom (red, green, blue, alpha));
}

void KXHostLabel::ModuleLabel_SetBorderColor (KXHandle h, int red, int green, int blue, int alpha)
{
    SetLabelColour (owner, h, juce::Label::outlineColourId, ColourFrom (red, green, blue, alpha));
}

void KXHostLabel::ModuleLabel_SetEditBackColor (KXHandle h, int red, int green, int blue, int alpha)
{
    SetLabelColour (owner, h, juce::Label::backgroundWhenEditingColourId, ColourFrom (red, green, blue, alpha));
}

void KXHostLabel::ModuleLabel_SetFont (KXHandle h, const char* fontName, int height, bool bold, bool italic)
{
    ChangeLabel (owner, h, [name = FromModuleText (fontName), height, bold, italic] (KXLabel& label) {
        label.SetModuleFont (name, height, bold, italic);
    });
}

void KXHostLabel::ModuleLabel_SetJustificationFlags (KXHandle h, juce::Justification justification)
{
    ChangeLabel (owner, h, [=] (KXLabel& label) { label.SetLabelJustification (justification); });
}

void KXHostLabel::ModuleLabel_SetTextHoverColor (KXHandle h, int red, int green, int blue, int alpha)
{
    ChangeLabel (owner, h, [=] (KXLabel& label) { label.SetTextHoverColour (ColourFrom (red, green, blue, alpha)); });
}

void KXHostLabel::ModuleLabel_SetHasCustomTextHoverColor (KXHandle h, bool hasCustom)
{
    ChangeLabel (owner, h, [=] (KXLabel& label) { label.SetHasCustomTextHoverColour (hasCustom); });
}

void KXHostLabel::ModuleLabel_SetIsNumberEditor (KXHandle h, bool isNumberEditor)
{
    ChangeLabel (owner, h, [isNumberEditor] (KXLabel& label) {
        label.SetEditorFunctionEnabled (isNumberEditor);
        if (isNumberEditor)
            label.SetNumberEditorValue (label.getText());
    });
}

void KXHostLabel::ModuleLabel_SetNumberEditorRange (KXHandle h, int minimum, int maximum)
{
    ChangeLabel (owner, h, [=] (KXLabel& label) { label.SetNumberEditorRange (minimum, maximum); });
}

void KXHostLabel::ModuleLabel_SetNumberEditorInterval (KXHandle h, int interval)
{
    ChangeLabel (owner, h, [=] (KXLabel& label) { label.SetNumberEditorInterval (interval); });
}

void KXHostLabel::ModuleLabel_SetNumberEditorUsesMouseWheel (KXHandle h, bool usesWheel)
{
    ChangeLabel (owner, h, [=] (KXLabel& label) { label.SetNumberEditorUsesMouseWheel (usesWheel); });
}

void KXHostLabel::ModuleLabel_SetEditTextColor (KXHandle h, int red, int green, int blue, int alpha)
{
    SetLabelColour (owner, h, juce::Label::textWhenEditingColourId, ColourFrom (red, green, blue, alpha));
}

void KXHostLabel::ModuleLabel_SetEditOutlineColor (KXHandle h, int red, int green, int blue, int alpha)
{
    SetLabelColour (owner, h, juce::Label::outlineWhenEditingColourId, ColourFrom (red, green, blue, alpha));
}

void KXHostLabel::ModuleLabel_SetBorderSize (KXHandle h, int pixels)
{
    ChangeLabel (owner, h, [=] (KXLabel& label) { label.SetLabelBorderSize (pixels); });
}

void KXHostLabel::ModuleLabel_SetEditable (KXHandle h, bool onSingleClick, bool onDoubleClick)
{
    ChangeLabel (owner, h, [=] (KXLabel& label) { label.SetEditable (onSingleClick, onDoubleClick); });
}

void KXHostLabel::ModuleLabel_SetMultiLineEdit (KXHandle h, bool multiLine)
{
    ChangeLabel (owner, h, [=] (KXLabel& label) { label.SetMultiLineEdit (multiLine); });
}

void KXHostLabel::ModuleLabel_SetHorizontalScale (KXHandle h, double scale)
{
    ChangeLabel (owner, h, [=] (KXLabel& label) { label.SetHorizontalScale (scale); });
}

void KXHostLabel::ModuleLabel_SetKerning (KXHandle h, float kerning)
{
    ChangeLabel (owner, h, [=] (KXLabel& label) { label.SetKerning (kerning); });
}

void KXHostLabel::ModuleLabel_SetLeading (KXHandle h, float leading)
{
    ChangeLabel (owner, h, [=] (KXLabel& label) { label.SetLeading (leading); });
}

void KXHostLabel::ModuleLabel_SetMaxLines (KXHandle h, int maxLines)
{
    ChangeLabel (owner, h, [=] (KXLabel& label) { label.SetMaxLines (maxLines); });
}
