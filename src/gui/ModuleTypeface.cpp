#include "gui/ModuleTypeface.h"

#include "core/base/OutsideText.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>

namespace
{
/** What the font's own tables say, read with a font engine instance of its own (which lists no system fonts). */
struct FontFacts
{
    bool usable = false;
    juce::String family, style;
};

/** A name from the font's tables: its text when it is UTF-8, else its bytes read as Latin-1 (font tables carry
    names in other encodings too); empty for none. */
juce::String NameText (const char* name)
{
    if (name == nullptr)
        return {};
    const auto length = std::strlen (name);
    if (OutsideText::IsValidUtf8 (name, length))
        return juce::String::fromUTF8 (name, (int) length);
    juce::String text;
    for (size_t i = 0; i < length; ++i)
        text += (juce::juce_wchar) (juce::uint8) name[i];
    return text;
}

/** Whether the glyph of `character` loads as an outline, adding its advance to `width`. */
bool AddAdvance (FT_Face face, FT_ULong character, FT_Pos& width)
{
    const auto glyph = FT_Get_Char_Index (face, character);
    if (glyph == 0
        || FT_Load_Glyph (face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM | FT_LOAD_NO_HINTING)
               != 0
        || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return false;
    width += face->glyph->metrics.horiAdvance;
    return true;
}

FontFacts ReadFontFacts (const void* data, size_t numBytes)
{
    FontFacts facts;
    FT_Library library = nullptr;
    if (FT_Init_FreeType (&library) != 0)
        return facts;

    FT_Face face = nullptr;
    if (FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), (FT_Long) numBytes, 0, &face) == 0)
    {
        // The platform's typeface looks glyphs up by Unicode character.
        FT_Pos width = 0;
        if (FT_Select_Charmap (face, FT_ENCODING_UNICODE) == 0 && face->family_name != nullptr
            && AddAdvance (face, 'A', width) && AddAdvance (face, 'g', width) && width > 0)
        {
            facts.usable = true;
            facts.family = NameText (face->family_name);
            facts.style = NameText (face->style_name);
        }
        FT_Done_Face (face);
    }
    FT_Done_FreeType (library);
    return facts;
}
} // namespace

juce::Typeface::Ptr ModuleTypeface::Create (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0 || numBytes > (size_t) std::numeric_limits<FT_Long>::max())
        return nullptr;
    const auto facts = ReadFontFacts (data, numBytes);
    if (! facts.usable)
        return nullptr;
    return new ModuleTypeface (facts.family, facts.style, juce::MemoryBlock (data, numBytes));
}

ModuleTypeface::ModuleTypeface (const juce::String& family, const juce::String& style, juce::MemoryBlock bytes)
    : juce::Typeface (family, style), fontBytes (std::move (bytes))
{
}

juce::Typeface& ModuleTypeface::Face() const
{
    std::call_once (made, [this] {
        face = juce::Typeface::createSystemTypefaceFor (fontBytes.getData(), fontBytes.getSize());
        fontBytes.reset(); // the platform's typeface keeps its own copy
        isMade = true;
    });
    return *face;
}

bool ModuleTypeface::IsMade() const
{
    return isMade;
}
