#pragma once

#include "KXHost.h"
#include "ModuleComponent.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <vector>

/** The panel's displays: the output level on a needle meter and a bar meter, a lamp that blinks on MIDI notes, the
    last note played on a digit display, a scope the module draws on a canvas, and a frame, a lamp bezel and an
    arrow around them. Made when the module starts, freed when it goes.

    The audio thread reports to it (`OnNoteOn`, `OnFrame`, `OnBlockEnd`); levels, the note and the blink go to the
    host from there, through operations whose hand-over to the message thread neither allocates nor waits. The
    scope's samples wait in a lock-free ring until the canvas paints, on the message thread. */
class PanelDisplays
{
public:
    static constexpr int SCOPE_POINTS = 256;
    /** One scope point per this many output frames. */
    static constexpr int SCOPE_DECIMATION = 16;
    /** The module timer that refreshes the scope, and its period. */
    static constexpr int SCOPE_TIMER = 1;
    static constexpr int SCOPE_PERIOD_MS = 50;
    /** Meter scale: this many decibels below full scale show as 0. */
    static constexpr float METER_RANGE_DB = 48.0f;
    static constexpr int BLINK_MS = 120;

    explicit PanelDisplays (KXHost& host);
    ~PanelDisplays();

    /** Places the displays. Message thread. */
    void Create();

    /** A note started (after transposition). Audio thread. */
    void OnNoteOn (int note);

    /** One output frame in the host's scale (the module's values divided by 5). Audio thread; inline, since it
        runs at every output frame. */
    void OnFrame (float left, float right)
    {
        blockPeak = std::max ({ blockPeak, std::abs (left), std::abs (right) });
        if (++frameCounter < SCOPE_DECIMATION)
            return;
        frameCounter = 0;

        const int index = scopeWrite.load (std::memory_order_relaxed);
        scope[(size_t) index].store ((left + right) * 0.5f, std::memory_order_relaxed);
        scopeWrite.store ((index + 1) % SCOPE_POINTS, std::memory_order_release);
    }

    /** Sends the block's level, note and blink to the displays. Audio thread. */
    void OnBlockEnd();

    /** Refreshes the scope. Message thread, from the module timer. */
    void OnTimer (int timerId);

    /** The meters' value for a peak level in the host's scale: 0 at METER_RANGE_DB below full scale, 1 at full. */
    static float MeterValueFor (float peak);

    KXHandle GetNeedleMeter() const { return needleHandle; }
    KXHandle GetBarMeter() const { return barHandle; }
    KXHandle GetLED() const { return ledHandle; }
    KXHandle GetDigits() const { return digitsHandle; }
    KXHandle GetCanvas() const { return canvasHandle; }

private:
    /** The scope's record: paints the ring's points into pixels the module owns. */
    class ScopeRecord : public ModuleCanvas
    {
    public:
        explicit ScopeRecord (PanelDisplays& owner);
        const KXCanvasPixels* GetImage (int x, int y, int width, int height) override;

    private:
        void Plot (int width, int height);

        PanelDisplays& owner;
        std::vector<uint32_t> pixels;
        KXCanvasPixels image;
    };

    KXHost& host;
    ModuleRectangle frameRecord;
    ModuleAnalogVUMeter needleRecord;
    ModuleVUMeter barRecord;
    ModuleEllipse bezelRecord;
    ModuleLED ledRecord;
    ModuleDigitalCounter digitsRecord;
    ModuleLine arrowRecord;
    ScopeRecord scopeRecord { *this };
    KXHandle frameHandle = 0, needleHandle = 0, barHandle = 0, bezelHandle = 0, ledHandle = 0, digitsHandle = 0,
             arrowHandle = 0, canvasHandle = 0;
    int canvasWidth = 0, canvasHeight = 0;

    // Audio thread only.
    float blockPeak = 0.0f;
    float sentLevel = -1.0f;
    int frameCounter = 0;
    int lastNote = -1;
    int sentNote = -1;
    bool noteStarted = false;

    // Written by the audio thread, read when the scope paints.
    std::array<std::atomic<float>, SCOPE_POINTS> scope {};
    std::atomic<int> scopeWrite { 0 };
};
