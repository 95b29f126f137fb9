/*
 * Checks an on-screen piano keyboard at two levels. The KeyboardGeometry tests use the base
 * component: they compare key positions with worked numbers, look up notes at points, scroll, and
 * play keys with pointers. A played key goes from the pointer through the keyboard into the note
 * state, which reports it to a log. The SkinnedKeyboard tests run mostly the other way: notes
 * enter the state, the keyboard hears them, keeps a list of what sounds and passes on to its own
 * listener only the starts and ends that count.
 */
#include "midi/MyKeyboardComponent.h"
#include "midi/MyMidiKeyboardState.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Orientation = MyMidiKeyboardComponent::Orientation;

/** Writes the state's reports as "on c n" / "off c n", with the velocity kept apart. */
class NoteLog : public MyMidiKeyboardStateListener
{
public:
    void handleNoteOn (MyMidiKeyboardState*, int channel, int note, float velocity) override
    {
        notes.push_back ("on " + std::to_string (channel) + " " + std::to_string (note));
        velocities.push_back (velocity);
    }

    void handleNoteOff (MyMidiKeyboardState*, int channel, int note, float velocity) override
    {
        notes.push_back ("off " + std::to_string (channel) + " " + std::to_string (note));
        velocities.push_back (velocity);
    }

    // Both lists grow by one entry per report, so equal indexes mean the same event until a test
    // clears one of them.
    std::vector<std::string> notes;
    std::vector<float> velocities;
};

/** Opens the pointer playing to the test, pointer by pointer. */
class PlayableKeyboard : public MyMidiKeyboardComponent
{
public:
    using MyMidiKeyboardComponent::MyMidiKeyboardComponent;
    using MyMidiKeyboardComponent::updateNoteUnderMouse;
};

/** The base keyboard, 200 by 60 (or turned), its whole range shown from note 0 without scroll buttons. */
struct KeyboardGeometry : ::testing::Test
{
    // LENGTH runs along the row of keys and DEPTH from their back edge to the front, whichever way
    // the keyboard is turned.
    static constexpr int LENGTH = 200, DEPTH = 60;

    // The keyboards from Make() work on this state and so have to be gone before it. They are
    // locals of the test bodies, which end before the fixture is destroyed.
    MyMidiKeyboardState state;
    NoteLog heard;

    std::unique_ptr<PlayableKeyboard> Make (Orientation orientation, bool scrollButtons = false)
    {
        auto keyboard = std::make_unique<PlayableKeyboard> (state, orientation);
        keyboard->setScrollButtonsVisible (scrollButtons);
        // The two sides are swapped for the vertical keyboards, so the row of keys is 200 long in
        // every orientation and the same strip coordinates serve all three.
        if (orientation == MyMidiKeyboardComponent::horizontalKeyboard)
            keyboard->setSize (LENGTH, DEPTH);
        else
            keyboard->setSize (DEPTH, LENGTH);
        state.addListener (&heard);
        return keyboard;
    }

    void TearDown() override { state.removeListener (&heard); }
};
} // namespace

TEST_F (KeyboardGeometry, KeyPositionsFollowTheOctaveLayout)
{
    auto keyboard = Make (MyMidiKeyboardComponent::horizontalKeyboard);
    EXPECT_FLOAT_EQ (keyboard->getKeyExtent (0).getStart(), 0.0f);
    EXPECT_FLOAT_EQ (keyboard->getKeyExtent (0).getEnd(), 16.0f);
    // White keys are 16 wide and black ones 0.7 of that, 11.2. Note 1 starts 0.6 of a black width
    // before the line between the first two white keys: 16 - 6.72 = 9.28, and it ends at 9.28 +
    // 11.2 = 20.48.
    EXPECT_NEAR (keyboard->getKeyExtent (1).getStart(), 9.28f, 1e-4);
    EXPECT_NEAR (keyboard->getKeyExtent (1).getEnd(), 20.48f, 1e-4);
    EXPECT_NEAR (keyboard->getKeyExtent (13).getStart(), 7 * 16 + 9.28f, 1e-4) << "the next octave";
    // Note 10 sits further to the right on its line, the one at 6 white widths: only 0.3 of its
    // width lies before it, so it starts at 5.79 x 16 = 92.64.
    EXPECT_NEAR (keyboard->getKeyExtent (10).getStart(), (6 - 0.3f * 0.7f) * 16, 1e-4);
}

TEST_F (KeyboardGeometry, PointsFindTheirNotesInEveryOrientation)
{
    // Strip coordinates (along the keys, from the back edge) and the note each finds: black keys win within the
    // black length (0.7 x 60 = 42), white keys below it.
    struct Case
    {
        float along, depth;
        int note;
    };
    // Some points lie close to an edge. 20.7 is just past the end of note 1 at 20.48 and so finds
    // white note 2 although it is within the black length. 199 falls in the 13th white key (199 /
    // 16 = 12.4), which is note 21.
    const Case cases[] = {
        { 12.0f, 5.0f, 1 },  { 12.0f, 59.0f, 0 }, { 4.0f, 21.0f, 0 },    { 40.0f, 30.0f, 4 },
        { 30.0f, 30.0f, 3 }, { 50.0f, 41.0f, 5 }, { 122.0f, 10.0f, 13 }, { 199.0f, 59.0f, 21 },
        { 20.7f, 10.0f, 2 }, { 64.0f, 30.0f, 6 }, { 78.0f, 20.0f, 8 },   { 180.0f, 41.9f, 19 },
    };

    for (auto orientation : { MyMidiKeyboardComponent::horizontalKeyboard,
                              MyMidiKeyboardComponent::verticalKeyboardFacingLeft,
                              MyMidiKeyboardComponent::verticalKeyboardFacingRight })
    {
        auto keyboard = Make (orientation);
        for (auto& c : cases)
        {
            juce::Point<float> point { c.along, c.depth };
            // Facing left, the back edge is on the right and the notes rise downwards: strip point
            // (12, 5) becomes (55, 12). Facing right, the back edge is on the left and the notes
            // rise upwards: the same point becomes (5, 188).
            if (orientation == MyMidiKeyboardComponent::verticalKeyboardFacingLeft)
                point = { (float) DEPTH - c.depth, c.along };
            else if (orientation == MyMidiKeyboardComponent::verticalKeyboardFacingRight)
                point = { c.depth, (float) LENGTH - c.along };

            SCOPED_TRACE ("orientation " + std::to_string (orientation) + " at " + point.toString().toStdString());
            float velocity = -1.0f;
            EXPECT_EQ (keyboard->getNoteAndVelocityAtPosition (point, velocity), c.note);
            EXPECT_TRUE (keyboard->getRectangleForKey (c.note).contains (point)) << "the key is drawn there too";
        }
    }
}

TEST_F (KeyboardGeometry, PositionVelocityGrowsTowardsTheFrontEdge)
{
    auto keyboard = Make (MyMidiKeyboardComponent::horizontalKeyboard);
    float velocity = 0.0f;
    // x = 4 lies before the first black key, which starts at 9.28, so this is the white note 0 and
    // its full depth counts: 21 / 60 = 0.35.
    EXPECT_EQ (keyboard->getNoteAndVelocityAtPosition ({ 4.0f, 0.35f * DEPTH }, velocity), 0);
    EXPECT_NEAR (velocity, 0.35f, 1e-5);
    // The same depth of 21 over a black key is measured against its length of 42, which gives 0.5.
    EXPECT_EQ (keyboard->getNoteAndVelocityAtPosition ({ 12.0f, 21.0f }, velocity), 1);
    EXPECT_NEAR (velocity, 0.5f, 1e-5) << "black keys count from their own length";
    // A point off the keys gives note -1 and also overwrites the velocity, which still held 0.5
    // from the call before.
    EXPECT_EQ (keyboard->getNoteAndVelocityAtPosition ({ -1.0f, 5.0f }, velocity), -1);
    EXPECT_EQ (velocity, 0.0f);
}

TEST_F (KeyboardGeometry, ScrollButtonsCoverTheirKeysAndMoveByOctaves)
{
    auto keyboard = Make (MyMidiKeyboardComponent::horizontalKeyboard, true);
    EXPECT_EQ (keyboard->getLowestVisibleKey(), 48.0f);
    ASSERT_TRUE (keyboard->getScrollDownButton().isVisible());
    ASSERT_TRUE (keyboard->getScrollUpButton().isVisible());
    EXPECT_EQ (keyboard->getScrollDownButton().getBounds(), juce::Rectangle<int> (0, 0, 12, DEPTH));

    float velocity = 0.0f;
    EXPECT_EQ (keyboard->getNoteAndVelocityAtPosition ({ 5.0f, 50.0f }, velocity), -1) << "over the button";
    // x = 14 is just past the button's 12 pixels and finds the lowest visible key.
    EXPECT_EQ (keyboard->getNoteAndVelocityAtPosition ({ 14.0f, 50.0f }, velocity), 48);

    // triggerClick() only posts the click, so messages have to be pumped before the scroll can be
    // seen. The target is the octave start below the current key: (48 - 1) / 12 = 3 in whole
    // numbers, and 3 x 12 = 36.
    keyboard->getScrollDownButton().triggerClick();
    PumpMessagesUntil ([&] { return keyboard->getLowestVisibleKey() != 48.0f; });
    EXPECT_EQ (keyboard->getLowestVisibleKey(), 36.0f);

    keyboard->setLowestVisibleKey (0.0f);
    EXPECT_FALSE (keyboard->getScrollDownButton().isVisible());
    // Starting inside an octave, the button goes to that octave's own first key rather than a full
    // 12 notes down, which would be below 0.
    keyboard->setLowestVisibleKey (5.0f);
    keyboard->getScrollDownButton().triggerClick();
    PumpMessagesUntil ([&] { return keyboard->getLowestVisibleKey() != 5.0f; });
    EXPECT_EQ (keyboard->getLowestVisibleKey(), 0.0f) << "target octave (5 - 1) / 12 = 0";
}

TEST_F (KeyboardGeometry, ARangeThatFitsStartsAtItsLowestKey)
{
    auto keyboard = Make (MyMidiKeyboardComponent::horizontalKeyboard, true);
    keyboard->setAvailableRange (60, 72);
    EXPECT_EQ (keyboard->getLowestVisibleKey(), 60.0f);
    EXPECT_FALSE (keyboard->getScrollDownButton().isVisible());
    EXPECT_FALSE (keyboard->getScrollUpButton().isVisible()) << "8 white keys of 16 fit in 200";

    // Notes 60 to 96 have 22 white keys, 352 pixels in all. The last one starts at 21 x 16 = 336,
    // beyond the 200 available, so scrolling up is offered.
    keyboard->setAvailableRange (60, 96);
    EXPECT_FALSE (keyboard->getScrollDownButton().isVisible());
    EXPECT_TRUE (keyboard->getScrollUpButton().isVisible()) << "the highest key starts beyond the strip";
}

TEST_F (KeyboardGeometry, TheBaseWheelScrollsWithTheNegatedVerticalDelta)
{
    auto keyboard = Make (MyMidiKeyboardComponent::horizontalKeyboard, true);
    keyboard->setLowestVisibleKey (40.0f);
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.25f;
    keyboard->mouseWheelMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f,
                                                0.0f, 0.0f, 0.0f, keyboard.get(), keyboard.get(), {}, {}, {}, 1,
                                                false),
                              wheel);
    // A positive deltaY raises the lowest key by the delta times the key width: 40 + 0.25 x 16 =
    // 44.
    EXPECT_FLOAT_EQ (keyboard->getLowestVisibleKey(), 40.0f + 0.25f * 16.0f);
}

TEST_F (KeyboardGeometry, PointersShareAKeyAndDragsOffTheKeysKeepTheNote)
{
    auto keyboard = Make (MyMidiKeyboardComponent::horizontalKeyboard);
    keyboard->setAvailableRange (0, 8); // ends at 80 px; beyond it lies no key
    // Both points lie on note 0, and the last argument tells the pointers apart. The note has to
    // start with the first press and end once for the two releases, not once for each pointer.
    keyboard->updateNoteUnderMouse ({ 4.0f, 55.0f }, true, 0);
    keyboard->updateNoteUnderMouse ({ 5.0f, 55.0f }, true, 1);
    EXPECT_EQ (heard.notes, (std::vector<std::string> { "on 1 0" })) << "the second pointer adds no note";
    keyboard->updateNoteUnderMouse ({ 4.0f, 55.0f }, false, 0);
    keyboard->updateNoteUnderMouse ({ 5.0f, 55.0f }, false, 1);
    EXPECT_EQ (heard.notes, (std::vector<std::string> { "on 1 0", "off 1 0" }));

    heard.notes.clear();
    // 70 / 16 = 4.4 falls in the fifth white key, note 7. The drag then goes to 150, where there
    // is no key: the note is held until the pointer is released out there.
    keyboard->updateNoteUnderMouse ({ 70.0f, 55.0f }, true, 0);
    keyboard->mouseDrag (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 150.0f, 55.0f }, {},
                                           1.0f, 0.0f, 0.0f, 0.0f, 0.0f, keyboard.get(), keyboard.get(), {}, {}, {}, 1,
                                           true));
    EXPECT_EQ (heard.notes, (std::vector<std::string> { "on 1 7" })) << "dragged past the last key";
    keyboard->updateNoteUnderMouse ({ 150.0f, 55.0f }, false, 0);
    EXPECT_EQ (heard.notes, (std::vector<std::string> { "on 1 7", "off 1 7" }));

    heard.notes.clear();
    keyboard->updateNoteUnderMouse ({ 4.0f, 30.0f }, true, 40);
    keyboard->updateNoteUnderMouse ({ 4.0f, 30.0f }, false, 40);
    EXPECT_EQ (heard.notes.size(), 2u) << "a pointer beyond the first 32 still plays";
}

TEST_F (KeyboardGeometry, VelocityComesFromThePositionOnlyWhenAsked)
{
    auto keyboard = Make (MyMidiKeyboardComponent::horizontalKeyboard);
    keyboard->setVelocity (0.5f, true);
    // The set velocity is scaled by the position: 30 / 60 = 0.5 of the depth times 0.5 gives 0.25.
    keyboard->updateNoteUnderMouse ({ 4.0f, 30.0f }, true, 0);
    keyboard->updateNoteUnderMouse ({ 4.0f, 30.0f }, false, 0);
    // Values above 1 are cut to 1.
    keyboard->setVelocity (1.7f, false);
    EXPECT_EQ (keyboard->getVelocity(), 1.0f);
    keyboard->setVelocity (0.6f, false);
    // At depth 3 the position would leave only a twentieth of the velocity; with position velocity
    // off, the set 0.6 arrives unchanged. Index 2 below is this press, after the on and off of the
    // first one.
    keyboard->updateNoteUnderMouse ({ 4.0f, 3.0f }, true, 0);
    ASSERT_EQ (heard.velocities.size(), 3u);
    EXPECT_NEAR (heard.velocities[0], 0.25f, 1e-5);
    EXPECT_FLOAT_EQ (heard.velocities[2], 0.6f);
}

TEST_F (KeyboardGeometry, ChangingTheChannelReleasesHeldNotesOnTheOldOne)
{
    auto keyboard = Make (MyMidiKeyboardComponent::horizontalKeyboard);
    keyboard->updateNoteUnderMouse ({ 4.0f, 55.0f }, true, 0);
    // Channel 20 is limited to 16. The held note has to be ended before the switch, because an off
    // sent on the new channel would leave note 0 sounding on channel 1.
    keyboard->setMidiChannel (20);
    EXPECT_EQ (keyboard->getMidiChannel(), 16);
    // The pointer was not released in between; its next key, note 4, starts on the new channel.
    keyboard->updateNoteUnderMouse ({ 40.0f, 55.0f }, true, 0);
    EXPECT_EQ (heard.notes, (std::vector<std::string> { "on 1 0", "off 1 0", "on 16 4" }));

    keyboard->focusLost (juce::Component::focusChangedByMouseClick);
    EXPECT_EQ (heard.notes.back(), "off 16 4") << "losing the focus lets go of every held key";
    EXPECT_EQ (heard.velocities.back(), 0.0f);
}

//==============================================================================
namespace
{
/** What the skinned keyboard tells its listener. */
struct ListenerLog : CorvaneKeyboardListener
{
    void handleNoteOn (MyMidiKeyboardState*, int channel, int note, float) override
    {
        notes.push_back ("on " + std::to_string (channel) + " " + std::to_string (note));
    }
    void handleNoteOff (MyMidiKeyboardState*, int channel, int note, float) override
    {
        notes.push_back ("off " + std::to_string (channel) + " " + std::to_string (note));
    }
    std::vector<std::string> notes;
};

struct SkinnedKeyboard : ::testing::Test
{
    // The keyboard is built on the state, so the state has to be declared before it.
    MyMidiKeyboardState state;
    MyKeyboardComponent keyboard { state, MyMidiKeyboardComponent::horizontalKeyboard };
    ListenerLog listener;

    void SetUp() override
    {
        keyboard.SetKeyboardListener (&listener);
        keyboard.setSize (400, 60);
    }
};
} // namespace

TEST_F (SkinnedKeyboard, ANoteSoundsOncePerChannel)
{
    state.noteOn (1, 60, 0.5f);
    // A repeated start on the same channel is neither passed on nor given a second entry.
    state.noteOn (1, 60, 0.5f);
    EXPECT_EQ (listener.notes, (std::vector<std::string> { "on 1 60" }));
    ASSERT_EQ (keyboard.GetSoundingNotes().size(), 1);
    EXPECT_EQ (keyboard.GetSoundingNotes()[0].getVelocity(), 64) << "0.5 x 127 rounded";

    // Entries are kept by channel as well as note, so the same key on channel 2 starts and ends
    // without touching the one on channel 1.
    state.noteOn (2, 60, 1.0f);
    state.noteOff (2, 60, 0.0f);
    state.noteOff (1, 60, 0.0f);
    EXPECT_EQ (listener.notes, (std::vector<std::string> { "on 1 60", "on 2 60", "off 2 60", "off 1 60" }));
    EXPECT_TRUE (keyboard.GetSoundingNotes().isEmpty());
}

TEST_F (SkinnedKeyboard, ANoteOffOfAnotherChannelIsHeardButRemovesNothing)
{
    state.noteOn (2, 64, 1.0f);
    // The keyboard's handler is called directly, so the state's own record of held notes plays no
    // part. Channel 1 never started note 64, yet the off is passed on because some entry has that
    // note number; only a matching channel would remove the entry.
    keyboard.handleNoteOff (&state, 1, 64, 0.0f);
    EXPECT_EQ (listener.notes, (std::vector<std::string> { "on 2 64", "off 1 64" }));
    EXPECT_TRUE (keyboard.IsNoteOn (2, 64));
    keyboard.handleNoteOff (&state, 1, 65, 0.0f);
    EXPECT_EQ (listener.notes.size(), 2u) << "no entry has note 65";
}

TEST_F (SkinnedKeyboard, SustainHoldsNoteOffsUntilTheHolderEndsThem)
{
    keyboard.SetHoldNoteOffs (true);
    state.noteOn (1, 62, 1.0f);
    state.noteOff (1, 62, 0.0f);
    EXPECT_TRUE (keyboard.IsNoteOn (1, 62)) << "the key keeps sounding";
    // Pressing the key again while its note is held finds the entry still there, so the listener
    // hears no second start.
    state.noteOn (1, 62, 1.0f);
    state.noteOff (1, 62, 0.0f);
    EXPECT_EQ (listener.notes, (std::vector<std::string> { "on 1 62" })) << "no new start, no end";

    // Holding has to be switched off first, or the note-offs sent below would be held back as
    // well.
    keyboard.SetHoldNoteOffs (false);
    // This is a copy: each handleNoteOff() takes its entry out of the keyboard's list, which must
    // not change under the loop.
    const auto sounding = keyboard.GetSoundingNotes();
    for (auto& entry : sounding)
        keyboard.handleNoteOff (&state, entry.getChannel(), entry.getNoteNumber(), 0.0f);
    EXPECT_EQ (listener.notes, (std::vector<std::string> { "on 1 62", "off 1 62" }));
    EXPECT_TRUE (keyboard.GetSoundingNotes().isEmpty());
}

TEST_F (SkinnedKeyboard, TheWheelGoesOnlyToItsTarget)
{
    struct WheelProbe : juce::Component
    {
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++turns; }
        int turns = 0;
    } target;

    const auto before = keyboard.getLowestVisibleKey();
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 1.0f;
    const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                              &keyboard, &keyboard, {}, {}, {}, 1, false);
    // Without a target the turn is dropped: unlike the base keyboard, this one does not scroll
    // itself. With a target set, the same event is counted there once and the keys still stay
    // where they are.
    keyboard.mouseWheelMove (e, wheel);
    EXPECT_EQ (keyboard.getLowestVisibleKey(), before);
    keyboard.SetWheelTarget (&target);
    keyboard.mouseWheelMove (e, wheel);
    EXPECT_EQ (target.turns, 1);
    EXPECT_EQ (keyboard.getLowestVisibleKey(), before);
}
