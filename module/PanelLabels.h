#pragma once

#include "KXHost.h"
#include "ModuleComponent.h"

#include <atomic>

/** The panel's labels: the patch title, which the user renames by double-clicking it, and the transpose entry, a
    number field in semitones that the user types, drags or scrolls. Made when the module starts, freed when it
    goes. The host calls the records back on the message thread; the audio thread reads the transposition through
    an atomic. */
class PanelLabels
{
public:
    static constexpr int TRANSPOSE_MINIMUM = -24;
    static constexpr int TRANSPOSE_MAXIMUM = 24;

    explicit PanelLabels (KXHost& host);
    ~PanelLabels();

    /** Places the labels on the panel. Message thread. */
    void Create();

    /** The panel's theme is now `theme` (the host's name, read in place; null changes nothing): the labels on the
        panel's face take the colours that read on it. Message thread. */
    void OnThemeChanged (const juce::String* theme);

    /** Semitones added to every note played; any thread. */
    int GetTranspose() const { return transpose.load(); }

private:
    /** The title's record: the host keeps the committed text in the record's own field. */
    class TitleRecord : public ModuleLabel
    {
    public:
        explicit TitleRecord (PanelLabels& owner);
        void TextChanged (char* text) override;

    private:
        PanelLabels& owner;
    };

    /** The transpose entry's record: every text the entry shows is an in-range number. */
    class TransposeRecord : public ModuleLabel
    {
    public:
        explicit TransposeRecord (PanelLabels& owner);
        void TextChanged (char* text) override;

    private:
        PanelLabels& owner;
    };

    void Log (const char* text);
    /** Colours the title and the caption for the light face or the dark one. */
    void ApplyTheme (bool onLightFace);

    KXHost& host;
    std::atomic<int> transpose { 0 };
    TitleRecord titleRecord { *this };
    ModuleLabel captionRecord;
    TransposeRecord transposeRecord { *this };
    KXHandle titleHandle = 0;
    KXHandle captionHandle = 0;
    KXHandle transposeHandle = 0;
    /** Whether the panel shows its light face; until the host names a theme it shows the dark one. */
    bool light = false;
};
