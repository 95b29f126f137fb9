/*
 * Turns what the audio thread gathers into host updates for the meters, lamp and digits, and draws
 * the scope trace itself. OnFrame and OnNoteOn collect a peak, thinned-out samples and the last
 * note; OnBlockEnd passes the peak and the note on, leaving out values that have not changed. The
 * samples take another path: OnTimer invalidates the canvas, and GetImage plots the ring into a
 * pixel buffer kept by the scope's record. Create has to come first, since it supplies the handles
 * and the canvas size the rest depends on.
 */
#include "PanelDisplays.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace
{
constexpr int OPAQUE = 255;
constexpr int FRAME_X = 330, FRAME_Y = 140, FRAME_WIDTH = 350, FRAME_HEIGHT = 180, FRAME_CORNER = 8;
constexpr int NEEDLE_X = 345, NEEDLE_Y = 155, NEEDLE_WIDTH = 120, NEEDLE_HEIGHT = 72;
constexpr int BAR_X = 480, BAR_Y = 155, BAR_WIDTH = 14, BAR_HEIGHT = 100;
// The bezel is derived from the lamp: 516 - 4 = 512 for its left edge and 16 + 2 * 4 = 24 for its
// size, so both share the centre x = 524, which is also ARROW_X. Move them together.
constexpr int LED_X = 516, LED_Y = 157, LED_SIZE = 16, BEZEL_MARGIN = 4;
constexpr int DIGITS_X = 550, DIGITS_Y = 155, DIGITS_WIDTH = 64, DIGITS_HEIGHT = 36, NUM_DIGITS = 3;
constexpr int ARROW_X = 524, ARROW_START_Y = 185, ARROW_END_Y = 242;
constexpr float ARROW_THICKNESS = 2.0f, ARROW_HEAD = 8.0f;
constexpr int CANVAS_X = 345, CANVAS_Y = 250, CANVAS_WIDTH = 320, CANVAS_HEIGHT = 56;
/** The canvas works at twice the screen resolution. */
constexpr int DENSITY = 2;

constexpr uint32_t SCOPE_BACKGROUND = 0xFF14171C;
constexpr uint32_t SCOPE_AXIS = 0xFF2A2F38;
constexpr uint32_t SCOPE_TRACE = 0xFF2FB5AD;
/** Output samples are small in the host's scale; the trace shows them this much larger. */
constexpr float SCOPE_GAIN = 4.0f;

void Name (ModuleComponent& record, const char* name)
{
    // At most NAME_BYTES - 1 characters are copied and the last byte is not written here, so a
    // name of full length relies on the record already holding a zero there.
    std::strncpy (record.name, name, ModuleComponent::NAME_BYTES - 1);
    std::strncpy (record.displayName, name, ModuleComponent::NAME_BYTES - 1);
}
} // namespace

PanelDisplays::ScopeRecord::ScopeRecord (PanelDisplays& o)
    : owner (o)
{
    Name (*this, "scope");
}

// Returns a pointer to the record's own image, whose pixels stay valid until the next Plot refills
// the buffer.
const KXCanvasPixels* PanelDisplays::ScopeRecord::GetImage (int, int, int width, int height)
{
    // The whole canvas is plotted: it covers any area asked for.
    const int fullWidth = owner.canvasWidth * DENSITY, fullHeight = owner.canvasHeight * DENSITY;
    // The canvas size stays 0 until Create has a canvas, so an earlier request gets no image
    // instead of an empty plot.
    if (fullWidth <= 0 || fullHeight <= 0 || width <= 0 || height <= 0)
        return nullptr;
    Plot (fullWidth, fullHeight);
    return &image;
}

// Redraws everything on each call. Reading scopeWrite with acquire pairs with the release store in
// OnFrame, so the samples stored before that index are visible here.
void PanelDisplays::ScopeRecord::Plot (int width, int height)
{
    // Assigning may move the storage, so the image's pointer is taken again afterwards. A 320 by
    // 56 canvas at density 2 gives 640 * 112 = 71680 pixels.
    pixels.assign ((size_t) width * (size_t) height, SCOPE_BACKGROUND);
    image.pixels = pixels.data();
    image.width = width;
    image.height = height;
    image.lineStride = width;

    const int middle = height / 2;
    // The axis goes in before the trace, which then overwrites it where they cross.
    std::fill_n (pixels.begin() + (ptrdiff_t) middle * width, width, SCOPE_AXIS);

    // Oldest point first: the ring's next write position holds the oldest sample.
    const int start = owner.scopeWrite.load (std::memory_order_acquire);
    int previousY = middle;
    for (int x = 0; x < width; ++x)
    {
        // Stretches the 256 points over the width and wraps round the ring. With width 640 and
        // start 10, x = 0 reads point 10, the oldest, and x = 639 reads (10 + 255) % 256 = 9, the
        // newest.
        const int index = (start + x * SCOPE_POINTS / width) % SCOPE_POINTS;
        // After the gain of 4, a sample of 0.25 already reaches full height; louder ones are cut
        // off at the edge.
        const float sample = std::clamp (owner.scope[(size_t) index].load (std::memory_order_relaxed) * SCOPE_GAIN,
                                         -1.0f, 1.0f);
        // Rows count downwards, so the sample is subtracted. At height 112 the middle is 56, and
        // +1 lands on row 1 and -1 on row 111. The clamp matters for tiny images: at height 1, a
        // sample of 1 would otherwise give row 1.
        const int y = std::clamp (middle - (int) (sample * (float) (middle - 1)), 0, height - 1);
        // Fills the column from the previous row to this one, for example rows 40 to 60, so steep
        // parts stay joined instead of breaking into dots. The first column has no predecessor and
        // gets a single pixel.
        const int top = x == 0 ? y : std::min (y, previousY), bottom = x == 0 ? y : std::max (y, previousY);
        for (int row = top; row <= bottom; ++row)
            pixels[(size_t) row * (size_t) width + (size_t) x] = SCOPE_TRACE;
        previousY = y;
    }
}

//==============================================================================
PanelDisplays::PanelDisplays (KXHost& h)
    : host (h)
{
    Name (frameRecord, "displayFrame");
    Name (needleRecord, "levelNeedle");
    Name (barRecord, "levelBar");
    Name (bezelRecord, "midiBezel");
    Name (ledRecord, "midiLamp");
    Name (digitsRecord, "noteDisplay");
    Name (arrowRecord, "scopeArrow");
}

PanelDisplays::~PanelDisplays()
{
    // The host must not call a record of a module that has gone.
    for (auto handle : { canvasHandle, arrowHandle, digitsHandle, ledHandle, bezelHandle, barHandle, needleHandle,
                         frameHandle })
        if (handle != 0)
            host.ModuleComponent_FreeComponent (handle);
}

void PanelDisplays::Create()
{
    // The frame's handle marks the work as done. Running on would overwrite live handles, and the
    // destructor could no longer free those objects.
    if (frameHandle != 0)
        return;

    // Passes the handle through so that a create call can be nested in it; a handle of 0 comes
    // back untouched, with no host calls made for it.
    const auto place = [this] (KXHandle handle, int x, int y, int width, int height, const char* skin) {
        if (handle == 0)
            return handle;
        host.ModuleComponent_SetSize (handle, width, height);
        host.ModuleComponent_SetPosition (handle, x, y);
        if (skin != nullptr)
            host.ModuleComponent_SetSkin (handle, skin);
        return handle;
    };

    frameHandle = place (host.ModuleRectangle_CreateRectangleGUIObject (&frameRecord), FRAME_X, FRAME_Y, FRAME_WIDTH,
                         FRAME_HEIGHT, nullptr);
    host.ModuleRectangle_SetRectangleColor (frameHandle, 24, 26, 31, OPAQUE);
    host.ModuleRectangle_SetBorderColor (frameHandle, 74, 79, 88, OPAQUE);
    host.ModuleRectangle_SetBorderSize (frameHandle, 2);
    host.ModuleRectangle_SetCornerSize (frameHandle, FRAME_CORNER);

    needleHandle = place (host.ModuleAnalogVUMeter_CreateAnalogVUMeterGUIObject (&needleRecord), NEEDLE_X, NEEDLE_Y,
                          NEEDLE_WIDTH, NEEDLE_HEIGHT, "plinkett-needle-meter");
    barHandle = place (host.ModuleVUMeter_CreateVUMeterGUIObject (&barRecord), BAR_X, BAR_Y, BAR_WIDTH, BAR_HEIGHT,
                       "plinkett-bar-meter");

    bezelHandle = place (host.ModuleEllipse_CreateEllipseGUIObject (&bezelRecord), LED_X - BEZEL_MARGIN,
                         LED_Y - BEZEL_MARGIN, LED_SIZE + 2 * BEZEL_MARGIN, LED_SIZE + 2 * BEZEL_MARGIN, nullptr);
    host.ModuleEllipse_SetEllipseColor (bezelHandle, 40, 40, 44, OPAQUE);
    host.ModuleEllipse_SetBorderColor (bezelHandle, 90, 90, 96, OPAQUE);
    host.ModuleEllipse_SetBorderSize (bezelHandle, 2);
    ledHandle = place (host.ModuleLED_CreateLEDGUIObject (&ledRecord), LED_X, LED_Y, LED_SIZE, LED_SIZE,
                       "plinkett-led");

    digitsHandle = place (host.ModuleDigitalCounter_CreateDigitalCounterGUIObject (&digitsRecord, NUM_DIGITS),
                          DIGITS_X, DIGITS_Y, DIGITS_WIDTH, DIGITS_HEIGHT, "plinkett-digits");
    host.ModuleDigitalCounter_SetJustificationFlags (digitsHandle, TEXT_CENTRED);
    // No note yet: three dark cells.
    host.ModuleDigitalCounter_ClearDigitsBars (digitsHandle, -1);

    // The line is positioned by its two end points, so it does not go through place. It ends at y
    // = 242, 8 pixels above the canvas.
    arrowHandle = host.ModuleLine_CreateLineGUIObject (&arrowRecord);
    host.ModuleLine_SetLineColor (arrowHandle, 137, 106, 168, OPAQUE);
    host.ModuleLine_SetPosition (arrowHandle, ARROW_X, ARROW_START_Y, ARROW_X, ARROW_END_Y);
    host.ModuleLine_SetHasArrow (arrowHandle, true);
    host.ModuleLine_SetArrowWidth (arrowHandle, ARROW_HEAD);
    host.ModuleLine_SetArrowLength (arrowHandle, ARROW_HEAD);
    host.ModuleLine_SetLineWidth (arrowHandle, ARROW_THICKNESS);

    // High density first: the size and position that follow are then taken as screen pixels.
    canvasHandle = host.ModuleCanvas_CreateImageGUIObject (&scopeRecord, CANVAS_WIDTH, CANVAS_HEIGHT);
    if (canvasHandle != 0)
    {
        host.ModuleCanvas_SetHighDensity (canvasHandle, true);
        place (canvasHandle, CANVAS_X, CANVAS_Y, CANVAS_WIDTH, CANVAS_HEIGHT, nullptr);
        // Setting the size is what lets GetImage start returning pictures.
        canvasWidth = CANVAS_WIDTH;
        canvasHeight = CANVAS_HEIGHT;
    }
}

//==============================================================================
float PanelDisplays::MeterValueFor (float peak)
{
    // Written as a negated comparison so that NaN is caught along with zero and negative peaks,
    // before the logarithm.
    if (! (peak > 0.0f))
        return 0.0f;
    const float decibels = 20.0f * std::log10 (peak);
    // A peak of 0.1 is -20 dB, which gives (-20 + 48) / 48 = 0.58; peaks above 1 stay at 1.
    return std::clamp ((decibels + METER_RANGE_DB) / METER_RANGE_DB, 0.0f, 1.0f);
}

void PanelDisplays::OnNoteOn (int note)
{
    // Nothing is sent yet: if several notes start in one block, the last one wins and the lamp
    // blinks once.
    lastNote = note;
    noteStarted = true;
}

void PanelDisplays::OnBlockEnd()
{
    const float level = MeterValueFor (blockPeak);
    blockPeak = 0.0f;
    // sentLevel starts at -1, outside the meter's 0 to 1, so the first block's level goes out even
    // when it is 0. After that, steady silence sends nothing.
    if (level != sentLevel)
    {
        sentLevel = level;
        host.ModuleComponent_UpdateGUIValue (needleHandle, level, false);
        host.ModuleComponent_UpdateGUIValue (barHandle, level, false);
    }

    if (noteStarted)
    {
        noteStarted = false;
        host.ModuleLED_SetMomentaryBlink (ledHandle, BLINK_MS);
        // A repeated note still blinks the lamp, but the digits already show its number.
        if (lastNote != sentNote)
        {
            sentNote = lastNote;
            host.ModuleComponent_UpdateGUIValue (digitsHandle, lastNote, false);
        }
    }
}

void PanelDisplays::OnTimer (int timerId)
{
    // Other timer ids are ignored. This just requests a repaint; the plotting happens in GetImage.
    if (timerId == SCOPE_TIMER && canvasHandle != 0)
        host.ModuleCanvas_Invalidate (canvasHandle);
}
