#include "controls/ControlsFixture.h"

#include "core/KXMidiMessageListener.h"
#include "midi/KXKeyboard.h"
#include "support/AllocationCounter.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
/** Writes the keyboard notifications it hears as "code a b c". */
class NotifyLog : public NullModule
{
public:
    // Keeps codes 39 to 42 (key down, key up, shown on, shown off) and drops the rest, so the
    // filter relies on the four being consecutive. The vector has no lock: notifications must
    // arrive on the thread that reads it.
    bool Notify (ModuleComponent*, int code, int a, int b, int c, double, void*) override
    {
        if (code >= NOTIFY_KEYBOARD_KEY_DOWN && code <= NOTIFY_NOTE_SHOWN_OFF)
            heard.push_back (std::to_string (code) + " " + std::to_string (a) + " " + std::to_string (b) + " "
                             + std::to_string (c));
        return true;
    }
    std::vector<std::string> heard;
};

/** A module that, on each key-up notification (40), has a thread of its own hand the host the note to show as off,
    a call that takes the panel's registry lock, as a module's worker may at any time. It waits for the call to
    return with a deadline and counts the calls that returned while the notification still ran: a notification sent
    under that lock gets none. The threads are joined after the host call, once the lock is surely free. */
class CallBackOnKeyUp : public NotifyLog
{
public:
    static constexpr juce::uint32 RETURN_DEADLINE_MS = EVENT_DEADLINE_MS;

    bool Notify (ModuleComponent* record, int code, int a, int b, int c, double d, void* p) override
    {
        NotifyLog::Notify (record, code, a, b, c, d, p);
        if (code != NOTIFY_KEYBOARD_KEY_UP)
            return true;

        ++keyUps;
        // Shared ownership, because the wait below may give up first and the thread would then
        // write to the flag after this call has returned.
        auto returned = std::make_shared<std::atomic<bool>> (false);
        // The note is copied into the thread, but the probe is captured by pointer, so it must
        // outlive the thread.
        callers.emplace_back ([this, returned, note = a] {
            host->ModuleKeyboard_SetNoteOff (handle, 1, note, 0.0f);
            *returned = true;
        });
        const auto deadline = juce::Time::getMillisecondCounter() + RETURN_DEADLINE_MS;
        while (! *returned && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (1);
        if (*returned)
            ++returnedDuringNotification;
        return true;
    }

    // Must run before the probe is destroyed, since destroying a std::thread that is still
    // joinable ends the program. Clearing the list lets the next round start afresh, as a thread
    // cannot be joined twice.
    void JoinCallers()
    {
        for (auto& caller : callers)
            caller.join();
        callers.clear();
    }

    // Both must be set before the first key-up, because the spawned thread uses them.
    KXHost* host = nullptr;
    KXHandle handle = 0;
    int keyUps = 0;
    int returnedDuringNotification = 0;

private:
    std::vector<std::thread> callers;
};

struct MidiLog : KXMidiMessageListener
{
    // Stores the raw bytes as hex text, so channel 3, note 50, velocity 64 reads "92 32 40" for a
    // note-on.
    void OnMidiMessage (juce::MidiMessage& message) override
    {
        messages.push_back (juce::String::toHexString (message.getRawData(), message.getRawDataSize()).toStdString());
    }
    std::vector<std::string> messages;
};

/** A keyboard the module made through the host interface, 300 by 60 at the container's corner. */
class KeyboardControl : public ControlsTest
{
protected:
    // The base set-up comes first because the host and core are used right after it. The range 48
    // to 60 without scroll buttons puts note 48 at the left edge, which the pixel positions in the
    // tests depend on.
    void SetUp() override
    {
        ControlsTest::SetUp();
        core->mModule = &notes;
        handle = Made (host->ModuleKeyboard_CreateKeyboardGUIObject (&NewRecord<ModuleKeyboard> ("keys"), 0));
        ASSERT_NE (handle, 0);
        keyboard = Get<KXKeyboard> (handle);
        ASSERT_NE (keyboard, nullptr);
        host->ModuleComponent_SetSize (handle, 300, 60);
        host->ModuleKeyboard_SetKeyRange (handle, 48, 60);
        host->ModuleKeyboard_SetScrollButtonsVisible (handle, false);
    }

    /** Presses and releases the mouse at a point of the keys. */
    void PressAt (juce::Point<int> at) { Press (keyboard->GetKeyboard(), at); }
    void ReleaseKeys() { Release (keyboard->GetKeyboard()); }

    /** Runs the message loop until the module has heard `count` notifications. */
    bool WaitForHeard (size_t count)
    {
        return PumpMessagesUntil ([&] { return notes.heard.size() >= count; });
    }

    NotifyLog notes;
    KXHandle handle = 0;
    KXKeyboard* keyboard = nullptr;
};
} // namespace

TEST_F (KeyboardControl, PlayedKeysReachTheModuleAndAnAttachedListener)
{
    // Near the bottom of the 60-pixel height, the point lies below the black keys.
    PressAt ({ 5, 55 }); // note 48, the first white key
    EXPECT_TRUE (host->ModuleKeyboard_IsNoteOn (handle, 1, 48));
    ReleaseKeys();
    EXPECT_EQ (notes.heard, (std::vector<std::string> { "39 48 0 0", "40 48 0 0" }));

    MidiLog midi;
    keyboard->SetMidiListener (&midi);
    host->ModuleKeyboard_SetMidiChannel (handle, 3);
    host->ModuleKeyboard_SetVelocity (handle, 0.5f, false);
    PressAt ({ 20, 55 }); // note 50
    ReleaseKeys();
    // Status 92 is a note-on and 82 a note-off, both on channel 3. Note 50 is hex 32, and velocity
    // 0.5 becomes 64, hex 40, since 0.5 * 127 = 63.5 rounds up.
    EXPECT_EQ (midi.messages, (std::vector<std::string> { "92 32 40", "82 32 40" }));

    core->mModule = nullptr;
    PressAt ({ 5, 55 });
    ReleaseKeys();
    EXPECT_EQ (midi.messages.size(), 4u) << "no module: the listener still hears the notes";
    // The listener is a local while the keyboard belongs to the fixture, so it is detached before
    // it goes out of scope.
    keyboard->SetMidiListener (nullptr);
}

TEST_F (KeyboardControl, NotesShownFromAnotherThreadLightTheKeysAndAnswerWithShownNotes)
{
    std::thread ([&] {
        host->ModuleKeyboard_SetNoteOn (handle, 1, 60, 0.8f);
        host->ModuleKeyboard_SetNoteOn (handle, 2, 52, 1.0f);
    }).join();
    ASSERT_TRUE (WaitForHeard (2));
    // After the code come the note, the velocity as a whole number and the channel: 0.8 gives 0
    // and 1.0 gives 1.
    EXPECT_EQ (notes.heard, (std::vector<std::string> { "41 60 0 1", "41 52 1 2" }));
    EXPECT_TRUE (keyboard->GetKeyboard().IsNoteOn (1, 60));
    EXPECT_TRUE (host->ModuleKeyboard_IsNoteOn (handle, 2, 52));

    host->ModuleKeyboard_SetNoteOff (handle, 1, 60, 0.0f);
    ASSERT_TRUE (WaitForHeard (3));
    EXPECT_EQ (notes.heard.back(), "42 60 0 1");
    EXPECT_FALSE (keyboard->GetKeyboard().IsNoteOn (1, 60));
}

TEST_F (KeyboardControl, AShownNoteOnAHeldKeyChangesNothingButIsAnswered)
{
    PressAt ({ 5, 55 });
    host->ModuleKeyboard_SetNoteOn (handle, 1, 48, 0.5f);
    ASSERT_TRUE (WaitForHeard (2));
    EXPECT_EQ (notes.heard, (std::vector<std::string> { "39 48 0 0", "41 48 0 1" }));
    // The held key is not counted a second time when the same note is shown on it.
    EXPECT_EQ (keyboard->GetKeyboard().GetSoundingNotes().size(), 1);
    ReleaseKeys();
}

TEST_F (KeyboardControl, AValueEndsEveryNoteThenShowsItsNote)
{
    host->ModuleKeyboard_SetNoteOn (handle, 1, 50, 1.0f);
    ASSERT_TRUE (WaitForHeard (1));
    PressAt ({ 5, 55 });
    keyboard->SetComponentNormalized (0.5, true, true, false);
    ASSERT_TRUE (WaitForHeard (5));
    // Both the held 48 and the shown 50 end with code 40, before the new note appears. The value
    // 0.5 maps to note 63, as 0.5 * 127 = 63.5 is cut down, and it counts as on although it lies
    // beyond the visible range.
    EXPECT_EQ (notes.heard, (std::vector<std::string> { "41 50 1 1", "39 48 0 0", "40 48 0 0", "40 50 0 0",
                                                        "41 63 1 1" }));
    EXPECT_TRUE (host->ModuleKeyboard_IsNoteOn (handle, 1, 63));
    ReleaseKeys();
}

TEST_F (KeyboardControl, NotesTheModuleEndsReachItOutsideTheRegistryLock)
{
    CallBackOnKeyUp probe;
    probe.host = host;
    probe.handle = handle;
    core->mModule = &probe;

    struct Case
    {
        const char* what;
        std::function<void()> endNotes;
    };
    for (const auto& c : { Case { "all notes off", [&] { host->ModuleKeyboard_SetAllNotesOff (handle, 0); } },
                           Case { "MIDI channel", [&] { host->ModuleKeyboard_SetMidiChannel (handle, 5); } } })
    {
        SCOPED_TRACE (c.what);
        PressAt ({ 5, 55 }); // note 48, held
        // Reset after the press, so the counts cover just the call under test.
        probe.keyUps = probe.returnedDuringNotification = 0;
        c.endNotes();
        probe.JoinCallers();
        EXPECT_EQ (probe.keyUps, 1) << "the held note ends with notification 40";
        EXPECT_EQ (probe.returnedDuringNotification, probe.keyUps) << "the module's own thread got through to the host";
        // Tests that the latest entry starts with "42 48". The key-up logged in this round is the
        // last entry until the new one arrives, so a match left from the earlier round cannot
        // satisfy it.
        EXPECT_TRUE (PumpMessagesUntil ([&] { return probe.heard.back().rfind ("42 48", 0) == 0; }))
            << "the note the thread handed over is shown as off";
        ReleaseKeys();
    }
    // The probe is a local, so the core must stop pointing at it before the test returns.
    core->mModule = &notes;
}

TEST_F (KeyboardControl, TheKeyRangeKeepsAtLeastTwoKeysWithinMidi)
{
    struct Case
    {
        int lowest, highest, expectedLowest, expectedHighest;
    };
    // Reversed limits keep the lowest key and raise the highest to one above it, 60 and 50 giving
    // 60 and 61. At the top there is no room above, so 127 and 127 give 126 and 127. Values
    // outside 0 to 127 are clamped.
    for (auto c : { Case { 60, 50, 60, 61 }, Case { 0, 127, 0, 127 }, Case { 127, 127, 126, 127 },
                    Case { -5, 300, 0, 127 } })
    {
        host->ModuleKeyboard_SetKeyRange (handle, c.lowest, c.highest);
        EXPECT_EQ (keyboard->GetKeyboard().getLowestKey(), c.expectedLowest) << c.lowest << ".." << c.highest;
        EXPECT_EQ (keyboard->GetKeyboard().getHighestKey(), c.expectedHighest) << c.lowest << ".." << c.highest;
        EXPECT_EQ (keyboard->GetLowestNote(), c.expectedLowest);
    }
}

TEST_F (KeyboardControl, BlockMidiLightsKeysWithinTheRange)
{
    host->ModuleKeyboard_SetKeyRange (handle, 21, 108);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 127), 0);
    // Note 20 is just below the range and the controller event is no note, so neither appears in
    // the expected list.
    midi.addEvent (juce::MidiMessage::noteOn (1, 20, (juce::uint8) 100), 1);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 2);
    // A note-on with velocity 0 counts as a note-off. It is on channel 4, so note 64 on channel 1
    // stays lit until all notes are ended.
    midi.addEvent (juce::MidiMessage::noteOn (4, 64, (juce::uint8) 0), 3);
    midi.addEvent (juce::MidiMessage::noteOn (4, 70, (juce::uint8) 90), 4);
    midi.addEvent (juce::MidiMessage::noteOff (4, 70, (juce::uint8) 10), 5);

    // The audio thread's path: no allocation, whatever the container and the keyboard do.
    long allocations = -1;
    // The buffer is filled beforehand so its own allocations stay out of the count. The starting
    // value of -1 makes the check fail if the count is never stored.
    std::thread ([&] {
        const ScopedAllocationCount count;
        host->ModuleKeyboard_ProcessMidiBuffer (handle, &midi);
        host->ModuleKeyboard_ProcessMidiBuffer (handle, nullptr);
        host->ModuleKeyboard_SetNoteOn (handle, 2, 30, 0.5f);
        host->ModuleKeyboard_SetNoteOff (handle, 2, 30, 0.5f);
        host->ModuleKeyboard_SetAllNotesOff (handle, 0);
        // The answer is ignored; the call is here so that its allocations are counted too.
        host->ModuleKeyboard_IsNoteOn (handle, 2, 30);
        allocations = count.Count();
    }).join();
    EXPECT_EQ (allocations, 0);

    // In posting order; the all-notes-off, queued last, ends the shown note as a played one.
    ASSERT_TRUE (WaitForHeard (7));
    EXPECT_EQ (notes.heard, (std::vector<std::string> { "41 64 1 1", "42 64 0 4", "41 70 0 4", "42 70 0 4",
                                                        "41 30 0 2", "42 30 0 2", "40 64 0 0" }));
    EXPECT_FALSE (host->ModuleKeyboard_IsNoteOn (handle, 1, 64));
}

TEST_F (KeyboardControl, TheModuleShapesTheKeys)
{
    auto& keys = keyboard->GetKeyboard();
    host->ModuleKeyboard_SetOrientation (handle, (KeyboardOrientation) 5);
    // The value 5 leaves the keyboard horizontal.
    EXPECT_EQ (keys.getOrientation(), MyMidiKeyboardComponent::horizontalKeyboard);
    host->ModuleKeyboard_SetOrientation (handle, KEYBOARD_VERTICAL_FACING_RIGHT);
    EXPECT_EQ (keys.getOrientation(), MyMidiKeyboardComponent::verticalKeyboardFacingRight);
    host->ModuleKeyboard_SetKeySizes (handle, 20.0f, 0.6f, 0.5f);
    EXPECT_EQ (keys.getWhiteKeyWidth(), 20.0f);
    EXPECT_EQ (keys.getBlackKeyLengthRatio(), 0.5f);
    host->ModuleKeyboard_SetOctaveForMiddleC (handle, 4);
    EXPECT_EQ (host->ModuleKeyboard_GetOctaveForMiddleC (handle), 4);
    host->ModuleKeyboard_SetNoteText (handle, 50, "Kick");
    // A null text must be accepted.
    host->ModuleKeyboard_SetNoteText (handle, 51, nullptr);
    EXPECT_EQ (keys.GetNoteText (50), "Kick");
    host->ModuleKeyboard_ClearAllNoteText (handle);
    EXPECT_EQ (keys.GetNoteText (50), "");

    // Note 200, channel 17 and an unknown handle each answer false.
    EXPECT_FALSE (host->ModuleKeyboard_IsNoteOn (handle, 1, 200));
    EXPECT_FALSE (host->ModuleKeyboard_IsNoteOn (handle, 17, 60));
    EXPECT_FALSE (host->ModuleKeyboard_IsNoteOn (handle + 1000, 1, 60));
    EXPECT_EQ (host->ModuleKeyboard_GetOctaveForMiddleC (handle + 1000), 0) << "no such keyboard";
    // These two calls have no result to check; they pass by returning normally for an unknown
    // handle.
    host->ModuleKeyboard_SetNoteOn (handle + 1000, 1, 60, 1.0f);
    host->ModuleKeyboard_ProcessMidiBuffer (handle + 1000, nullptr);
}
