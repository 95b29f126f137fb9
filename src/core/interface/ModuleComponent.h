#pragma once

#include "KXInterfaceLayout.h"
#include "KXInterfaceTypes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

/** The module-side record of every control and display. The module owns it and hands it to a `KXHost` create
    operation; the host reads the two names when it makes the component and calls the callbacks below by their
    position in the record's operation table. Positions and offsets are the binary interface: never reorder, insert
    or remove. Record types add their own callbacks from position 52 and their own fields from byte 1528.

    Names are NUL-terminated 8-bit text: a byte of 0x80 or above is the code point of the same value. */
class ModuleComponent
{
public:
    ModuleComponent() = default;
    virtual ~ModuleComponent() = default;                                                          // 0, 1

    virtual void Reserved2() {}                                                                     // 2
    virtual void Reserved3() {}                                                                     // 3
    virtual void Reserved4() {}                                                                     // 4
    virtual void Reserved5() {}                                                                     // 5
    /** Tooltip text, or null. */
    virtual const char* GetTooltipText() { return nullptr; }                                        // 6
    /** The module's current value of the control. */
    virtual double GetCurrentValue() { return 0.0; }                                                // 7
    virtual void Reserved8() {}                                                                     // 8
    /** The user changed the value; `firstChangeOfDrag` marks the first change of one drag. */
    virtual void ValueChanged (int /*zero*/, bool /*alwaysTrue*/, bool /*firstChangeOfDrag*/, double /*value*/) {} // 9
    virtual void Reserved10() {}                                                                    // 10
    virtual void Reserved11() {}                                                                    // 11
    virtual void Reserved12() {}                                                                    // 12
    virtual void Reserved13() {}                                                                    // 13
    virtual void Reserved14() {}                                                                    // 14
    virtual void Reserved15() {}                                                                    // 15
    virtual void Reserved16() {}                                                                    // 16
    virtual void Reserved17() {}                                                                    // 17
    virtual void Reserved18() {}                                                                    // 18
    virtual void Reserved19() {}                                                                    // 19
    virtual void Reserved20() {}                                                                    // 20
    virtual void Reserved21() {}                                                                    // 21
    virtual void Reserved22() {}                                                                    // 22
    virtual void Reserved23() {}                                                                    // 23
    virtual void Reserved24() {}                                                                    // 24
    virtual void Reserved25() {}                                                                    // 25
    virtual void Reserved26() {}                                                                    // 26
    virtual void Reserved27() {}                                                                    // 27
    virtual void Reserved28() {}                                                                    // 28
    virtual void Reserved29() {}                                                                    // 29
    virtual void Reserved30() {}                                                                    // 30
    virtual void Reserved31() {}                                                                    // 31
    virtual void Reserved32() {}                                                                    // 32
    virtual void Reserved33() {}                                                                    // 33
    virtual void Reserved34() {}                                                                    // 34
    virtual void Reserved35() {}                                                                    // 35
    /** Mouse notifications, sent only when the module asked for them; coordinates are the widget's own,
        `modifiers` the dependency's raw flag bits (shift 1, control 2, alt 4, command 8, buttons 16/32/64). */
    virtual void MouseMoved (int /*x*/, int /*y*/, int /*modifiers*/) {}                            // 36
    virtual void MouseExited (int /*modifiers*/) {}                                                 // 37
    virtual void LeftButtonDown (int /*x*/, int /*y*/, int /*modifiers*/) {}                        // 38
    virtual void LeftButtonUp (int /*x*/, int /*y*/, int /*modifiers*/) {}                          // 39
    virtual void RightButtonDown (int /*x*/, int /*y*/, int /*modifiers*/) {}                       // 40
    virtual void RightButtonUp (int /*x*/, int /*y*/, int /*modifiers*/) {}                         // 41
    virtual void LeftDoubleClick (int /*x*/, int /*y*/, int /*modifiers*/) {}                       // 42
    virtual void Reserved43() {}                                                                    // 43
    virtual void Reserved44() {}                                                                    // 44
    virtual void Reserved45() {}                                                                    // 45
    virtual void Reserved46() {}                                                                    // 46
    /** The control was given an MPE dimension (true) or lost it (false). */
    virtual void MPEAssigned (bool /*assigned*/) {}                                                 // 47
    virtual void Reserved48() {}                                                                    // 48
    /** The control's present MPE level as the module computes it; the MPE table reads it every 20 ms. */
    virtual double GetMPELevel() { return 0.0; }                                                    // 49
    virtual void Reserved50() {}                                                                    // 50
    /** An event of the record's type; the widget families give the codes. */
    virtual void OnEvent (int /*code*/, int /*a*/, int /*b*/, int /*c*/, double /*d*/, void* /*p*/) {} // 51

    static constexpr int NAME_BYTES = 512;

    char name[NAME_BYTES] = {};                   // 8
    char displayName[NAME_BYTES] = {};            // 520
    uint8_t moduleArea[408] = {};                 // 1032: the module's own (a line keeps its bounds at 1224)

    // MPE block. The module sets 1440 and 1442; the host writes the rest and the module clears the channel flags.
    static constexpr int MPE_CHANNELS = 16;
    uint8_t mpeResetChannelFlags = 0;             // 1440: the host raises the channel flags on assignment changes
    uint8_t mpeRelativeMode = 0;                  // 1441: 1 when the assignment's relative mode is 1 (absolute)
    uint8_t mpeAssigned = 0;                      // 1442: the control is MPE-capable: it may be assigned, highlighted
    uint8_t padding1443 = 0;
    uint16_t mpeChannelFlags[MPE_CHANNELS] = {};  // 1444: 1 a new value arrived, 2 one arrived with force
    uint8_t padding1476[4] = {};
    double mpeMinimum = 0.0;                      // 1480
    double mpeMaximum = 0.0;                      // 1488
    double mpeAmount = 0.0;                       // 1496
    /** The current value per channel, -1..1, in sixteen doubles the module owns; null: the host writes none. */
    double* mpeValues = nullptr;                  // 1504
    uint8_t reserved1512[16] = {};                // 1512

    ModuleComponent (const ModuleComponent&) = delete;
    ModuleComponent& operator= (const ModuleComponent&) = delete;
};

KX_BEGIN_LAYOUT_CHECKS
static_assert (sizeof (ModuleComponent) == 1528, "ModuleComponent layout");
static_assert (offsetof (ModuleComponent, name) == 8, "ModuleComponent layout");
static_assert (offsetof (ModuleComponent, displayName) == 520, "ModuleComponent layout");
static_assert (offsetof (ModuleComponent, moduleArea) == 1032, "ModuleComponent layout");
static_assert (offsetof (ModuleComponent, mpeResetChannelFlags) == 1440, "ModuleComponent layout");
static_assert (offsetof (ModuleComponent, mpeRelativeMode) == 1441, "ModuleComponent layout");
static_assert (offsetof (ModuleComponent, mpeAssigned) == 1442, "ModuleComponent layout");
static_assert (offsetof (ModuleComponent, mpeChannelFlags) == 1444, "ModuleComponent layout");
static_assert (offsetof (ModuleComponent, mpeMinimum) == 1480, "ModuleComponent layout");
static_assert (offsetof (ModuleComponent, mpeMaximum) == 1488, "ModuleComponent layout");
static_assert (offsetof (ModuleComponent, mpeAmount) == 1496, "ModuleComponent layout");
static_assert (offsetof (ModuleComponent, mpeValues) == 1504, "ModuleComponent layout");
KX_END_LAYOUT_CHECKS

/** Records of the component families. Each family's own callbacks (from position 52) and fields (from byte 1528)
    are declared here as its control or display lands. */
class ModuleKnob : public ModuleComponent {};
class ModuleButton : public ModuleComponent {};
class ModuleSlider : public ModuleComponent {};
class ModuleSwitch : public ModuleComponent {};
class ModuleLED : public ModuleComponent {};
class ModuleAnalogVUMeter : public ModuleComponent {};
class ModuleDigitalCounter : public ModuleComponent {};
class ModuleEllipse : public ModuleComponent {};
class ModuleImage : public ModuleComponent {};
class ModuleKeyboard : public ModuleComponent {};
class ModuleRectangle : public ModuleComponent {};
class ModuleSound : public ModuleComponent {};
class ModuleSoundView : public ModuleComponent {};
class ModuleToggle : public ModuleComponent {};
class ModuleVUMeter : public ModuleComponent {};
class ModuleCurve : public ModuleComponent {};
class ModuleComponentContainer : public ModuleComponent {};

/** The module's object for a four-stage envelope editor. Before every report of a user change (notify code 53,
    with a `KXADSRValues` block) the host writes the four values here. */
class ModuleADSRGui : public ModuleComponent
{
public:
    double attack = 0.0;                          // 1528
    uint8_t reserved1536[16] = {};
    double decay = 0.0;                           // 1552
    uint8_t reserved1560[16] = {};
    double sustain = 0.0;                         // 1576
    uint8_t reserved1584[16] = {};
    double release = 0.0;                         // 1600
};

/** What notify code 53 points to: the envelope's values and whether the change is finished (the release of a
    drag, an undo or a redo). Valid during the call only. */
struct KXADSRValues
{
    double attack = 0.0;                          // 0
    double decay = 0.0;                           // 8
    double sustain = 0.0;                         // 16
    double release = 0.0;                         // 24
    bool finished = false;                        // 32
};

KX_BEGIN_LAYOUT_CHECKS
static_assert (offsetof (ModuleADSRGui, attack) == 1528, "ModuleADSRGui layout");
static_assert (offsetof (ModuleADSRGui, decay) == 1552, "ModuleADSRGui layout");
static_assert (offsetof (ModuleADSRGui, sustain) == 1576, "ModuleADSRGui layout");
static_assert (offsetof (ModuleADSRGui, release) == 1600, "ModuleADSRGui layout");
static_assert (offsetof (KXADSRValues, release) == 24 && offsetof (KXADSRValues, finished) == 32,
               "KXADSRValues layout");
KX_END_LAYOUT_CHECKS

/** The module's object for a label or number entry. The host copies every committed text into `text` and then
    calls `TextChanged` and the event callback (code 17) with a pointer to it. */
class ModuleLabel : public ModuleComponent
{
public:
    virtual void Reserved52() {}                                                                    // 52
    /** The user committed a new text; `text` points to the record's own text field. */
    virtual void TextChanged (char* /*text*/) {}                                                    // 53

    /** Capacity of `text` in bytes, terminator included. The host never writes more: a longer text is cut at a
        UTF-8 character boundary. */
    static constexpr int TEXT_BYTES = 1024;

    char text[TEXT_BYTES] = {};                   // 1528: NUL-terminated UTF-8
};

KX_BEGIN_LAYOUT_CHECKS
static_assert (offsetof (ModuleLabel, text) == 1528, "ModuleLabel layout");
static_assert (sizeof (ModuleLabel) == 1528 + ModuleLabel::TEXT_BYTES, "ModuleLabel layout");
KX_END_LAYOUT_CHECKS

/** The module's object for a scroll bar. The host writes the new start position into `position` before each
    movement event (code 18). */
class ModuleScrollbar : public ModuleComponent
{
public:
    int32_t position = 0;                         // 1528
};

KX_BEGIN_LAYOUT_CHECKS
static_assert (offsetof (ModuleScrollbar, position) == 1528, "ModuleScrollbar layout");
KX_END_LAYOUT_CHECKS

/** The module's object for a line. After every layout the host writes the line's component bounds (x, y, width,
    height, 32-bit, in the parent's coordinates) into the module area at byte 1224 of the record. */
class ModuleLine : public ModuleComponent
{
public:
    static constexpr size_t BOUNDS_OFFSET = 1224;
    static constexpr size_t BOUNDS_IN_MODULE_AREA = BOUNDS_OFFSET - 1032;

    /** The bounds the host wrote last: x, y, width, height. */
    void GetBounds (int32_t (&bounds)[4]) const
    {
        std::memcpy (bounds, moduleArea + BOUNDS_IN_MODULE_AREA, sizeof (bounds));
    }
};

KX_BEGIN_LAYOUT_CHECKS
static_assert (offsetof (ModuleComponent, moduleArea) + ModuleLine::BOUNDS_IN_MODULE_AREA == ModuleLine::BOUNDS_OFFSET,
               "ModuleLine layout");
static_assert (ModuleLine::BOUNDS_IN_MODULE_AREA + 4 * sizeof (int32_t) <= sizeof (ModuleComponent::moduleArea),
               "ModuleLine layout");
KX_END_LAYOUT_CHECKS

/** Pixels the module lends the host for one paint of a canvas: `height` rows of `width` 32-bit words, `lineStride`
    words apart, each word premultiplied ARGB with alpha in the top byte (0xAARRGGBB, native byte order). The module
    owns the memory; the host reads it only during the paint that asked for it and never keeps the pointer. */
struct KXCanvasPixels
{
    uint32_t* pixels = nullptr;                   // 0
    int32_t width = 0;                            // 8
    int32_t height = 0;                           // 12
    int32_t lineStride = 0;                       // 16: words from one row to the next, at least `width`
    int32_t reserved = 0;                         // 20
};

KX_BEGIN_LAYOUT_CHECKS
static_assert (sizeof (KXCanvasPixels) == 24, "KXCanvasPixels layout");
static_assert (offsetof (KXCanvasPixels, width) == 8, "KXCanvasPixels layout");
static_assert (offsetof (KXCanvasPixels, height) == 12, "KXCanvasPixels layout");
static_assert (offsetof (KXCanvasPixels, lineStride) == 16, "KXCanvasPixels layout");
KX_END_LAYOUT_CHECKS

/** The module's object for a canvas, a surface whose pixels the module draws. */
class ModuleCanvas : public ModuleComponent
{
public:
    virtual void Reserved52() {}                                                                    // 52
    /** The canvas paints: the module answers pixels that cover the canvas from its origin (x and y are 0) to
        (width, height) in the canvas's own coordinates, or null to draw nothing. Message thread; the host draws the
        pixels before it calls the record again, so they need only stay valid until then. */
    virtual const KXCanvasPixels* GetImage (int /*x*/, int /*y*/, int /*w*/, int /*h*/) { return nullptr; } // 53
};

class ModuleCable;

/** The module's object for a jack. With interface version 1 or less the host reports cables here; from version 2 on
    it calls the module object's `Connect` and `Disconnect` instead. */
class ModuleJack : public ModuleComponent
{
public:
    /** A cable was plugged into the jack. Message thread. */
    virtual void CableConnected (ModuleCable* /*cable*/) {}                                         // 52
    /** The jack's cable was pulled out. Message thread. */
    virtual void CableDisconnected() {}                                                             // 53
};

/** The module's object for a multi-jack, a stack of jacks of one kind that grows and shrinks with its cables. */
class ModuleMultiJack : public ModuleComponent
{
public:
    /** The host wants one more jack: the module creates one, adds it to this multi-jack during the call and
        answers its handle (0 or less: none). Message thread. */
    virtual KXHandle AddJack() { return 0; }                                                        // 52
    /** The jack with that handle leaves the multi-jack; the host deletes it itself later. Message thread. */
    virtual void RemoveJack (KXHandle /*jack*/) {}                                                  // 53
};

/** The module's object for one patch cable (signal and polyphonic cables), made by the module object's
    `CreateCable` and handed back to `CableDeleted`. The host reads the names when the cable is made, the level and
    the voice banks while it draws the signal (message thread, while the audio thread may write them: the values are
    for display only). Positions and offsets are the binary interface. */
class ModuleCable
{
public:
    ModuleCable() = default;
    virtual ~ModuleCable() = default;                                                               // 0, 1
    /** The host's component id of the cable, right after creation. */
    virtual void SetCableID (KXHandle /*id*/) {}                                                    // 2
    virtual void Reserved3() {}                                                                     // 3
    virtual void Reserved4() {}                                                                     // 4
    virtual void Reserved5() {}                                                                     // 5
    virtual void Reserved6() {}                                                                     // 6
    virtual void Reserved7() {}                                                                     // 7
    virtual void Reserved8() {}                                                                     // 8
    virtual void Reserved9() {}                                                                     // 9
    virtual void Reserved10() {}                                                                    // 10
    virtual void Reserved11() {}                                                                    // 11
    virtual void Reserved12() {}                                                                    // 12
    virtual void Reserved13() {}                                                                    // 13
    virtual void Reserved14() {}                                                                    // 14
    virtual void Reserved15() {}                                                                    // 15
    virtual void Reserved16() {}                                                                    // 16
    virtual void Reserved17() {}                                                                    // 17
    virtual void Reserved18() {}                                                                    // 18
    virtual void Reserved19() {}                                                                    // 19
    virtual void Reserved20() {}                                                                    // 20
    virtual void Reserved21() {}                                                                    // 21
    virtual void Reserved22() {}                                                                    // 22
    virtual void Reserved23() {}                                                                    // 23
    virtual void Reserved24() {}                                                                    // 24
    virtual void Reserved25() {}                                                                    // 25
    virtual void Reserved26() {}                                                                    // 26
    virtual void Reserved27() {}                                                                    // 27
    virtual void Reserved28() {}                                                                    // 28
    virtual void Reserved29() {}                                                                    // 29
    virtual void Reserved30() {}                                                                    // 30
    virtual void Reserved31() {}                                                                    // 31
    virtual void Reserved32() {}                                                                    // 32
    virtual void Reserved33() {}                                                                    // 33
    virtual void Reserved34() {}                                                                    // 34
    virtual void Reserved35() {}                                                                    // 35
    virtual void Reserved36() {}                                                                    // 36
    virtual void Reserved37() {}                                                                    // 37
    virtual void Reserved38() {}                                                                    // 38
    virtual void Reserved39() {}                                                                    // 39
    virtual void Reserved40() {}                                                                    // 40
    virtual void Reserved41() {}                                                                    // 41
    virtual void Reserved42() {}                                                                    // 42
    virtual void Reserved43() {}                                                                    // 43
    virtual void Reserved44() {}                                                                    // 44
    virtual void Reserved45() {}                                                                    // 45
    virtual void Reserved46() {}                                                                    // 46
    virtual void Reserved47() {}                                                                    // 47
    virtual void Reserved48() {}                                                                    // 48
    /** The control's present MPE level as the module computes it; the MPE table reads it every 20 ms. */
    virtual double GetMPELevel() { return 0.0; }                                                    // 49
    virtual void Reserved50() {}                                                                    // 50
    virtual void Reserved51() {}                                                                    // 51
    virtual void Reserved52() {}                                                                    // 52
    virtual void Reserved53() {}                                                                    // 53
    virtual void Reserved54() {}                                                                    // 54
    virtual void Reserved55() {}                                                                    // 55
    virtual void Reserved56() {}                                                                    // 56
    virtual void Reserved57() {}                                                                    // 57
    virtual void Reserved58() {}                                                                    // 58
    /** The signal level the cable carries now, in the module's signal scale. */
    virtual double GetSignalLevel() { return 0.0; }                                                 // 59

    static constexpr int NAME_BYTES = ModuleComponent::NAME_BYTES;
    static constexpr int VOICE_BANK_SIZE = 32;

    char name[NAME_BYTES] = {};                   // 8
    char displayName[NAME_BYTES] = {};            // 520
    // Polyphonic cables: the sounding voices and their levels, in one of two banks.
    int32_t voiceCount = 0;                       // 1032
    uint8_t voiceBankSelector = 0;                // 1036: non-zero: `voiceLevelsA` is current, else `voiceLevelsB`
    uint8_t padding1037[3] = {};
    double voiceLevelsA[VOICE_BANK_SIZE] = {};    // 1040
    double voiceLevelsB[VOICE_BANK_SIZE] = {};    // 1296

    ModuleCable (const ModuleCable&) = delete;
    ModuleCable& operator= (const ModuleCable&) = delete;
};

KX_BEGIN_LAYOUT_CHECKS
static_assert (sizeof (ModuleCable) == 1552, "ModuleCable layout");
static_assert (offsetof (ModuleCable, name) == 8, "ModuleCable layout");
static_assert (offsetof (ModuleCable, displayName) == 520, "ModuleCable layout");
static_assert (offsetof (ModuleCable, voiceCount) == 1032, "ModuleCable layout");
static_assert (offsetof (ModuleCable, voiceBankSelector) == 1036, "ModuleCable layout");
static_assert (offsetof (ModuleCable, voiceLevelsA) == 1040, "ModuleCable layout");
static_assert (offsetof (ModuleCable, voiceLevelsB) == 1296, "ModuleCable layout");
KX_END_LAYOUT_CHECKS
