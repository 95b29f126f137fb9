#pragma once

#include "KXInterfaceLayout.h"
#include "ModuleComponent.h"

#include <cstdint>

namespace juce { class MidiBuffer; }

class KXHost;

/** The module object that the module library's "GetModule" export returns. The shell calls its operations by
    position in the table; positions are the binary interface: never reorder, insert or remove.

    Text the module returns is 8-bit (a byte of 0x80 or above is the code point of the same value); text the host
    hands in is UTF-8. */
class KXModule
{
public:
    virtual ~KXModule() = default;                                                                  // 0, 1

    /** Starts the module, after "GetModule" has built its panel. */
    virtual void Start() = 0;                                                                       // 2
    /** Stops the module, before "FreeModule". */
    virtual void Stop() = 0;                                                                        // 3
    /** A notification: `target` is a record or null, `code` says what happened (x, y, z, d and p by code). */
    virtual bool Notify (ModuleComponent* target, int code, int x, int y, int z, double d, void* p) = 0; // 4
    /** The text of a control's current value, or null. */
    virtual const char* GetValueText (ModuleComponent* record) = 0;                                 // 5
    /** The module's state as bytes, which the host copies; `size` receives the byte count.

        The block is for what the module keeps of its own, not for a panel control's value: the host saves and
        restores every panel control itself, and a save made while a change runs (a module exchange, a restore, a
        preset load) holds the block as it was captured, with the host's later values written over the panel's, so
        the block may be older than the panel it is saved with. */
    virtual const void* GetState (int& size) = 0;                                                   // 6
    /** A state to restore, as returned by `GetState` earlier. It arrives after the panel's controls have been
        restored, with any value the host set since: it must not move a panel control (through
        `ModuleComponent_UpdateGUIValue` or otherwise), nor play a control's value kept in the block in place of the
        control's, or an older value from the block would replace the host's later one. */
    virtual void SetState (const void* bytes, int size) = 0;                                        // 7
    virtual void Reserved8() {}                                                                     // 8
    virtual void Reserved9() {}                                                                     // 9
    /** An undo step the module created is undone or redone. */
    virtual void OnUndo (const char* id, const void* data, double value) = 0;                       // 10
    /** The user typed a value for a control; only finite values arrive. */
    virtual void SetTypedValue (ModuleComponent* record, const char* utf8Text, double value) = 0;   // 11
    /** One audio block, on the audio thread under the host lock. */
    virtual void Process (int numSamples, juce::MidiBuffer* midi, int oversamplingFactor) = 0;      // 12
    virtual void Reserved13() {}                                                                    // 13
    /** A new cable of type 0 (signal) or 2 (polyphonic): the module returns its cable object. */
    virtual ModuleCable* CreateCable (int cableType) = 0;                                           // 14
    /** The cable's object is handed back. */
    virtual void CableDeleted (ModuleCable* cable) = 0;                                             // 15
    /** Block size and sample rate, both multiplied by the oversampling factor; interface version 1 up. */
    virtual void Prepare (int blockSize, double sampleRate) = 0;                                    // 16
    /** A cable was plugged into a jack; interface version 2 up. */
    virtual void Connect (ModuleJack* jack, ModuleCable* cable) = 0;                                // 17
    /** A cable was pulled out of a jack; interface version 2 up. */
    virtual void Disconnect (ModuleJack* jack) = 0;                                                 // 18
    /** A tick of a timer the module started through the host. Message thread. */
    virtual void OnTimer (int timerId) = 0;                                                         // 19
    /** Called with 2 right before `Start` when the interface version is 3 or more. */
    virtual void BeforeStart (int value) = 0;                                                       // 20
};

/** Exports of the module library, looked up by name. */
extern "C"
{
    using GetModuleFn     = KXModule* (*) (KXHost*);
    using FreeModuleFn    = void (*) (KXModule*);
    using GetAPIVersionFn = int (*)();
}

/** Notify codes the host sends (target null unless named). */
enum KXModuleNotifyCode : int32_t
{
    NOTIFY_FILE_DROPPED = 22,
    NOTIFY_BEFORE_PRESET_STATE = 23,
    NOTIFY_AFTER_PRESET_STATE = 24,
    NOTIFY_KEY_NOT_MAPPED = 37,
    NOTIFY_KEYBOARD_KEY_DOWN = 39,
    NOTIFY_KEYBOARD_KEY_UP = 40,
    NOTIFY_NOTE_SHOWN_ON = 41,
    NOTIFY_NOTE_SHOWN_OFF = 42,
    NOTIFY_RESET = 43,
    NOTIFY_MPE_MODE = 44,
    NOTIFY_PITCH_BEND_RANGE = 45,
    NOTIFY_MPE_ASSIGNMENTS_CHANGED = 46,
    NOTIFY_THEME_CHANGED = 47,
    NOTIFY_QUESTION_ANSWERED = 48,
    NOTIFY_PROPERTIES_RELOADED = 49,
    NOTIFY_MENU_ITEMS_WANTED = 50,
    NOTIFY_MENU_ITEM_CHOSEN = 51,
    NOTIFY_TEXT_ENTERED = 52,
    NOTIFY_ENVELOPE_EDITED = 53,
    NOTIFY_EDITOR_RESIZED = 54,
    NOTIFY_TRANSPORT_JUMPED = 55
};
