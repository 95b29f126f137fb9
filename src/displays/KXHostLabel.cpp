#include "core/KXHostImpl.h"
#include "core/KXHostLookup.h"

#include "core/KXContainer.h"
#include "core/KXCore.h"
#include "core/ModuleText.h"
#include "core/interface/ModuleComponent.h"
#include "displays/KXLabel.h"
#include "prefs/RealtimeLog.h"

#include <cstdio>

// The label family, with its number entry. Every operation names its label by handle and finds it in this
// instance's registry; a handle that names no live label does nothing. Setting the text may come from any thread:
// it acts under the registry lock, so the label cannot be freed meanwhile, and the widget follows through the
// deferred queue. The other operations change the widget directly and belong to the message thread; called from
// another thread they log the misuse and do nothing.

namespace
{
using namespace KXHostLookup;

/** The live label of that handle for a message-thread operation, or null. Off the message thread it logs the
    misuse without allocating (the caller may be the audio thread) and answers null. */
KXLabel* FindLabel (KXCore* core, KXHandle handle, const char* operation)
{
    if (! OnMessageThread())
    {
        char line[128];
        std::snprintf (line, sizeof (line), "%s: called off the message thread for handle %lld; ignored", operation,
                       (long long) handle);
        RealtimeLog::Write (line);
        return nullptr;
    }
    auto* container = ContainerOf (core);
    return container != nullptr ? dynamic_cast<KXLabel*> (container->GetKXComponent (handle).get()) : nullptr;
}

/** The low 8 bits of each argument form one ARGB word. */
juce::Colour ColourFrom (int red, int green, int blue, int alpha)
{
    return juce::Colour ((juce::uint8) (red & 0xFF), (juce::uint8) (green & 0xFF), (juce::uint8) (blue & 0xFF),
                         (juce::uint8) (alpha & 0xFF));
}

void SetLabelColour (KXCore* core, KXHandle h, int colourId, juce::Colour colour, const char* operation)
{
    if (auto* label = FindLabel (core, h, operation))
        label->setColour (colourId, colour);
}
} // namespace

KXHandle KXHostImpl::ModuleLabel_CreateLabelGUIObject (ModuleLabel* record, const char* initialText)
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

void KXHostImpl::ModuleLabel_SetNativeText (KXHandle h, const char* text)
{
    const auto newText = FromModuleText (text);
    if (auto* container = ContainerOf (owner))
        container->WithKXComponent (h, [&newText] (KXComponent& component) {
            if (auto* label = dynamic_cast<KXLabel*> (&component))
                label->SetZeText (newText, false);
        });
}

void KXHostImpl::ModuleLabel_SetTextColor (KXHandle h, int red, int green, int blue, int alpha)
{
    if (auto* label = FindLabel (owner, h, "ModuleLabel_SetTextColor"))
        label->SetTextColour (ColourFrom (red, green, blue, alpha));
}

void KXHostImpl::ModuleLabel_SetBackgroundColor (KXHandle h, int red, int green, int blue, int alpha)
{
    SetLabelColour (owner, h, juce::Label::backgroundColourId, ColourFrom (red, green, blue, alpha),
                    "ModuleLabel_SetBackgroundColor");
}

void KXHostImpl::ModuleLabel_SetBorderColor (KXHandle h, int red, int green, int blue, int alpha)
{
    SetLabelColour (owner, h, juce::Label::outlineColourId, ColourFrom (red, green, blue, alpha),
                    "ModuleLabel_SetBorderColor");
}

void KXHostImpl::ModuleLabel_SetEditBackColor (KXHandle h, int red, int green, int blue, int alpha)
{
    SetLabelColour (owner, h, juce::Label::backgroundWhenEditingColourId, ColourFrom (red, green, blue, alpha),
                    "ModuleLabel_SetEditBackColor");
}

void KXHostImpl::ModuleLabel_SetFont (KXHandle h, const char* fontName, int height, bool bold, bool italic)
{
    if (auto* label = FindLabel (owner, h, "ModuleLabel_SetFont"))
        label->SetModuleFont (FromModuleText (fontName), height, bold, italic);
}

void KXHostImpl::ModuleLabel_SetJustificationFlags (KXHandle h, juce::Justification justification)
{
    if (auto* label = FindLabel (owner, h, "ModuleLabel_SetJustificationFlags"))
        label->SetLabelJustification (justification);
}

void KXHostImpl::ModuleLabel_SetTextHoverColor (KXHandle h, int red, int green, int blue, int alpha)
{
    if (auto* label = FindLabel (owner, h, "ModuleLabel_SetTextHoverColor"))
        label->SetTextHoverColour (ColourFrom (red, green, blue, alpha));
}

void KXHostImpl::ModuleLabel_SetHasCustomTextHoverColor (KXHandle h, bool hasCustom)
{
    if (auto* label = FindLabel (owner, h, "ModuleLabel_SetHasCustomTextHoverColor"))
        label->SetHasCustomTextHoverColour (hasCustom);
}

void KXHostImpl::ModuleLabel_SetIsNumberEditor (KXHandle h, bool isNumberEditor)
{
    if (auto* label = FindLabel (owner, h, "ModuleLabel_SetIsNumberEditor"))
    {
        label->SetEditorFunctionEnabled (isNumberEditor);
        if (isNumberEditor)
            label->SetNumberEditorValue (label->getText());
    }
}

void KXHostImpl::ModuleLabel_SetNumberEditorRange (KXHandle h, int minimum, int maximum)
{
    if (auto* label = FindLabel (owner, h, "ModuleLabel_SetNumberEditorRange"))
        label->SetNumberEditorRange (minimum, maximum);
}

void KXHostImpl::ModuleLabel_SetNumberEditorInterval (KXHandle h, int interval)
{
    if (auto* label = FindLabel (owner, h, "ModuleLabel_SetNumberEditorInterval"))
        label->SetNumberEditorInterval (interval);
}

void KXHostImpl::ModuleLabel_SetNumberEditorUsesMouseWheel (KXHandle h, bool usesWheel)
{
    if (auto* label = FindLabel (owner, h, "ModuleLabel_SetNumberEditorUsesMouseWheel"))
        label->SetNumberEditorUsesMouseWheel (usesWheel);
}

void KXHostImpl::ModuleLabel_SetEditTextColor (KXHandle h, int red, int green, int blue, int alpha)
{
    SetLabelColour (owner, h, juce::Label::textWhenEditingColourId, ColourFrom (red, green, blue, alpha),
                    "ModuleLabel_SetEditTextColor");
}

void KXHostImpl::ModuleLabel_SetEditOutlineColor (KXHandle h, int red, int green, int blue, int alpha)
{
    SetLabelColour (owner, h, juce::Label::outlineWhenEditingColourId, ColourFrom (red, green, blue, alpha),
                    "ModuleLabel_SetEditOutlineColor");
}

void KXHostImpl::ModuleLabel_SetBorderSize (KXHandle h, int pixels)
{
    if (auto* label = FindLabel (owner, h, "ModuleLabel_SetBorderSize"))
        label->SetLabelBorderSize (pixels);
}

void KXHostImpl::ModuleLabel_SetEditable (KXHandle h, bool onSingleClick, bool onDoubleClick)
{
    if (auto* label = FindLabel (owner, h, "ModuleLabel_SetEditable"))
        label->SetEditable (onSingleClick, onDoubleClick);
}

void KXHostImpl::ModuleLabel_SetMultiLineEdit (KXHandle h, bool multiLine)
{
    if (auto* label = FindLabel (owner, h, "ModuleLabel_SetMultiLineEdit"))
        label->SetMultiLineEdit (multiLine);
}

void KXHostImpl::ModuleLabel_SetHorizontalScale (KXHandle h, double scale)
{
    if (auto* label = FindLabel (owner, h, "ModuleLabel_SetHorizontalScale"))
        label->SetHorizontalScale (scale);
}

void KXHostImpl::ModuleLabel_SetKerning (KXHandle h, float kerning)
{
    if (auto* label = FindLabel (owner, h, "ModuleLabel_SetKerning"))
        label->SetKerning (kerning);
}

void KXHostImpl::ModuleLabel_SetLeading (KXHandle h, float leading)
{
    if (auto* label = FindLabel (owner, h, "ModuleLabel_SetLeading"))
        label->SetLeading (leading);
}

void KXHostImpl::ModuleLabel_SetMaxLines (KXHandle h, int maxLines)
{
    if (auto* label = FindLabel (owner, h, "ModuleLabel_SetMaxLines"))
        label->SetMaxLines (maxLines);
}
