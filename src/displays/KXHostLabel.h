/*
 * Declares the calls through which a module builds and styles labels without holding a pointer to
 * one. Creation takes the module's record and answers a KXHandle; the setters take that handle as
 * their first argument, so a label has to be created, and its handle kept, before any of them is
 * useful. The class stores only the core pointer and holds no label state of its own.
 */
#pragma once

#include "core/operations/DisplayOperations.h"

class KXCore;

/** The label family (`ModuleLabel_`): the host interface's operations, carried out on the core's panel. */
class KXHostLabel final : public LabelOperations
{
public:
    /** `core` may be null: then every operation does nothing (getters answer their defaults). */
    explicit KXHostLabel (KXCore* core) : owner (core) {}

    /* `override` here and below makes the compiler reject a signature that differs from
       LabelOperations, so a changed parameter has to be changed in both places. */
    KXHandle ModuleLabel_CreateLabelGUIObject (ModuleLabel* record, const char* initialText) override;
    void ModuleLabel_SetNativeText (KXHandle h, const char* text) override;
    void ModuleLabel_SetTextColor (KXHandle h, int red, int green, int blue, int alpha) override;
    void ModuleLabel_SetBackgroundColor (KXHandle h, int red, int green, int blue, int alpha) override;
    void ModuleLabel_SetBorderColor (KXHandle h, int red, int green, int blue, int alpha) override;
    void ModuleLabel_SetEditBackColor (KXHandle h, int red, int green, int blue, int alpha) override;
    void ModuleLabel_SetFont (KXHandle h, const char* fontName, int height, bool bold, bool italic) override;
    void ModuleLabel_SetJustificationFlags (KXHandle h, juce::Justification justification) override;
    void ModuleLabel_SetTextHoverColor (KXHandle h, int red, int green, int blue, int alpha) override;
    void ModuleLabel_SetHasCustomTextHoverColor (KXHandle h, bool hasCustom) override;
    void ModuleLabel_SetIsNumberEditor (KXHandle h, bool isNumberEditor) override;
    void ModuleLabel_SetNumberEditorRange (KXHandle h, int minimum, int maximum) override;
    void ModuleLabel_SetNumberEditorInterval (KXHandle h, int interval) override;
    void ModuleLabel_SetNumberEditorUsesMouseWheel (KXHandle h, bool usesWheel) override;
    void ModuleLabel_SetEditTextColor (KXHandle h, int red, int green, int blue, int alpha) override;
    void ModuleLabel_SetEditOutlineColor (KXHandle h, int red, int green, int blue, int alpha) override;
    void ModuleLabel_SetBorderSize (KXHandle h, int pixels) override;
    void ModuleLabel_SetEditable (KXHandle h, bool onSingleClick, bool onDoubleClick) override;
    void ModuleLabel_SetMultiLineEdit (KXHandle h, bool multiLine) override;
    void ModuleLabel_SetHorizontalScale (KXHandle h, double scale) override;
    void ModuleLabel_SetKerning (KXHandle h, float kerning) override;
    void ModuleLabel_SetLeading (KXHandle h, float leading) override;
    void ModuleLabel_SetMaxLines (KXHandle h, int maxLines) override;

private:
    /* Fixed at construction and not owned: nothing in this class deletes it, so a core that is
       passed in has to outlive this object. */
    KXCore* const owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXHostLabel)
};
