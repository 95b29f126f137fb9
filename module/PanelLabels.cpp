/*
 * Shows a title, a caption and a number entry for the transposition on the host's panel. When the
 * user changes a text, the host calls that record's TextChanged(); both versions log the change,
 * and the transpose one also stores the number in the atomic behind GetTranspose(). Create() makes
 * the labels and OnThemeChanged() recolours them, both through ApplyTheme(). The light flag links
 * the two, so a theme named before the labels exist still reaches them.
 */
#include "PanelLabels.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr int TITLE_X = 112;
constexpr int TITLE_Y = 28;
constexpr int TITLE_WIDTH = 300;
constexpr int TITLE_HEIGHT = 30;
constexpr int TITLE_FONT_HEIGHT = 22;
constexpr int CAPTION_X = 112;
constexpr int CAPTION_Y = 66;
constexpr int CAPTION_WIDTH = 84;
constexpr int ROW_HEIGHT = 22;
// The caption ends at 112 + 84 = 196, which leaves a gap of 4 before the entry; moving or widening
// the caption means moving this too.
constexpr int ENTRY_X = 200;
constexpr int ENTRY_WIDTH = 52;
constexpr int SMALL_FONT_HEIGHT = 15;
constexpr int OPAQUE = 255;

struct Rgb
{
    int red, green, blue;
};

/** The colours of the labels that stand on the panel's face, for each face. */
struct FaceColours
{
    Rgb title, titleHover, caption;
};

// The values follow the order of FaceColours: title, title under the mouse, caption.
constexpr FaceColours DARK_FACE { { 240, 240, 240 }, { 254, 230, 0 }, { 200, 200, 200 } };
constexpr FaceColours LIGHT_FACE { { 28, 28, 32 }, { 112, 72, 150 }, { 60, 60, 66 } };

void CopyName (char (&field)[ModuleComponent::NAME_BYTES], const char* text)
{
    std::strncpy (field, text, ModuleComponent::NAME_BYTES - 1);
    // Ends the field even when the text is too long for it, since strncpy then writes no
    // terminator.
    field[ModuleComponent::NAME_BYTES - 1] = 0;
}

void Name (ModuleComponent& record, const char* name, const char* displayName)
{
    CopyName (record.name, name);
    CopyName (record.displayName, displayName);
}
} // namespace

PanelLabels::TitleRecord::TitleRecord (PanelLabels& o)
    : owner (o)
{
    Name (*this, "title", "Patch Title");
}

void PanelLabels::TitleRecord::TextChanged (char*)
{
    // The words before the title take 23 characters and the terminator one more, so the 32 extra
    // bytes leave room for a title of full length.
    char line[ModuleLabel::TEXT_BYTES + 32];
    // Reads the record's own text field, where the host keeps the committed title, and not the
    // argument.
    std::snprintf (line, sizeof (line), "Plinkett module: title %s", text);
    owner.Log (line);
}

PanelLabels::TransposeRecord::TransposeRecord (PanelLabels& o)
    : owner (o)
{
    Name (*this, "transpose", "Transpose");
}

void PanelLabels::TransposeRecord::TextChanged (char*)
{
    // The host shows and reports only numbers inside the range; stay inside it all the same.
    const long value = std::strtol (text, nullptr, 10);
    // The limits apply to the long before the cast, so a huge number ends at 24 and is not cut
    // down to some other int. 30 becomes 24, -30 becomes -24, and text that does not start with a
    // number gives 0.
    const int semitones = (int) (value < TRANSPOSE_MINIMUM ? TRANSPOSE_MINIMUM
                                 : value > TRANSPOSE_MAXIMUM ? TRANSPOSE_MAXIMUM
                                                             : value);
    owner.transpose = semitones;

    char line[64];
    std::snprintf (line, sizeof (line), "Plinkett module: transpose %d", semitones);
    owner.Log (line);
}

//==============================================================================
PanelLabels::PanelLabels (KXHost& h)
    : host (h)
{
    Name (captionRecord, "transposeCaption", "Transpose Caption");
}

// Create() can leave any of the handles at 0 when the host makes no label, so each is checked
// before it is freed.
PanelLabels::~PanelLabels()
{
    // The host must not call a record of a module that has gone.
    for (auto handle : { titleHandle, captionHandle, transposeHandle })
        if (handle != 0)
            host.ModuleComponent_FreeComponent (handle);
}

void PanelLabels::Log (const char* text)
{
    // The text travels in the first pointer argument of the host's general-purpose call. That
    // argument is not const, hence the cast.
    host.KXModule_GetExtendedValue (EXTENDED_LOG_TEXT, 0.0, 0.0, 0.0, 0, 0, 0, const_cast<char*> (text), nullptr,
                                    nullptr, nullptr, nullptr);
}

void PanelLabels::Create()
{
    if (titleHandle != 0)
        return;

    titleHandle = host.ModuleLabel_CreateLabelGUIObject (&titleRecord, "Init Patch");
    if (titleHandle != 0)
    {
        host.ModuleComponent_SetSize (titleHandle, TITLE_WIDTH, TITLE_HEIGHT);
        host.ModuleComponent_SetPosition (titleHandle, TITLE_X, TITLE_Y);
        host.ModuleLabel_SetFont (titleHandle, "Arial", TITLE_FONT_HEIGHT, true, false);
        // Only switches the hover colour on; the colour itself depends on the face and comes from
        // ApplyTheme().
        host.ModuleLabel_SetHasCustomTextHoverColor (titleHandle, true);
        // The edit colours are fixed for both faces: the editor brings its own dark background, so
        // its light text reads on either.
        host.ModuleLabel_SetEditBackColor (titleHandle, 40, 40, 40, OPAQUE);
        host.ModuleLabel_SetEditTextColor (titleHandle, 240, 240, 240, OPAQUE);
        host.ModuleLabel_SetEditOutlineColor (titleHandle, 137, 106, 168, OPAQUE);
        host.ModuleLabel_SetEditable (titleHandle, false, true);
    }

    captionHandle = host.ModuleLabel_CreateLabelGUIObject (&captionRecord, "Transpose");
    // Each label is set up on its own, so one the host fails to make does not hold back the
    // others.
    if (captionHandle != 0)
    {
        host.ModuleComponent_SetSize (captionHandle, CAPTION_WIDTH, ROW_HEIGHT);
        host.ModuleComponent_SetPosition (captionHandle, CAPTION_X, CAPTION_Y);
        host.ModuleLabel_SetFont (captionHandle, "Arial", SMALL_FONT_HEIGHT, false, false);
    }

    // The starting text must agree with the initial value of transpose, as TextChanged() is what
    // carries later texts over to it.
    transposeHandle = host.ModuleLabel_CreateLabelGUIObject (&transposeRecord, "0");
    if (transposeHandle != 0)
    {
        host.ModuleComponent_SetSize (transposeHandle, ENTRY_WIDTH, ROW_HEIGHT);
        host.ModuleComponent_SetPosition (transposeHandle, ENTRY_X, CAPTION_Y);
        host.ModuleLabel_SetFont (transposeHandle, "Arial", SMALL_FONT_HEIGHT, true, false);
        host.ModuleLabel_SetTextColor (transposeHandle, 254, 230, 0, OPAQUE);
        host.ModuleLabel_SetBackgroundColor (transposeHandle, 24, 24, 28, OPAQUE);
        host.ModuleLabel_SetBorderColor (transposeHandle, 102, 102, 102, OPAQUE);
        host.ModuleLabel_SetEditable (transposeHandle, false, true);
        host.ModuleLabel_SetIsNumberEditor (transposeHandle, true);
        // Uses the same limits as TransposeRecord::TextChanged(), so the entry does not show a
        // number that would be stored as another.
        host.ModuleLabel_SetNumberEditorRange (transposeHandle, TRANSPOSE_MINIMUM, TRANSPOSE_MAXIMUM);
        host.ModuleLabel_SetNumberEditorInterval (transposeHandle, 1);
        host.ModuleLabel_SetNumberEditorUsesMouseWheel (transposeHandle, true);
    }
    // Colours the new labels for the theme known so far; an earlier OnThemeChanged() could only
    // set the flag.
    ApplyTheme (light);
}

void PanelLabels::OnThemeChanged (const juce::String* theme)
{
    // The host hands the name in its own string: compared in place, never copied, as it belongs to the host.
    if (theme == nullptr)
        return;
    // Upper and lower case do not matter, and every name other than Light means the dark face.
    light = theme->equalsIgnoreCase ("Light");
    ApplyTheme (light);
}

void PanelLabels::ApplyTheme (bool onLightFace)
{
    // The title and the caption stand on the panel's face: light text on the dark one, dark text on the light one.
    // The transpose entry brings its own dark field and keeps its colours.
    const auto& colours = onLightFace ? LIGHT_FACE : DARK_FACE;
    // The handles may still be 0 here, as the host can name a theme before Create() has run.
    if (titleHandle != 0)
    {
        host.ModuleLabel_SetTextColor (titleHandle, colours.title.red, colours.title.green, colours.title.blue, OPAQUE);
        host.ModuleLabel_SetTextHoverColor (titleHandle, colours.titleHover.red, colours.titleHover.green,
                                            colours.titleHover.blue, OPAQUE);
    }
    if (captionHandle != 0)
        host.ModuleLabel_SetTextColor (captionHandle, colours.caption.red, colours.caption.green, colours.caption.blue,
                                       OPAQUE);
}
