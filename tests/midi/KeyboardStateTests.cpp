#include "midi/MyMidiKeyboardState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
/** Writes every report as "on c n v" / "off c n v", prefixed with its tag. */
class StateProbe : public MyMidiKeyboardStateListener
{
public:
    StateProbe (std::vector<std::string>& logToUse, std::string tagToUse) : log (logToUse), tag (std::move (tagToUse)) {}

    void handleNoteOn (MyMidiKeyboardState*, int channel, int note, float velocity) override
    {
        log.push_back (tag + "on " + std::to_string (channel) + " " + std::to_string (note) + " "
                       + juce::String (velocity, 2).toStdString());
    }

    void handleNoteOff (MyMidiKeyboardState*, int channel, int note, float velocity) override
    {
        log.push_back (tag + "off " + std::to_string (channel) + " " + std::to_string (note) + " "
                       + juce::String (velocity, 2).toStdString());
    }

private:
    std::vector<std::string>& log;
    std::string tag;
};

struct KeyboardState : ::testing::Test
{
    std::vector<std::string> log;
    StateProbe probe { log, "" };
    MyMidiKeyboardState state;

    void SetUp() override { state.addListener (&probe); }
};
} // namespace

TEST_F (KeyboardState, NotesOutsideTheKeysChangeNothing)
{
    state.noteOn (1, 128, 1.0f);
    state.noteOn (1, -1, 1.0f);
    state.noteOff (1, 128, 1.0f);
    EXPECT_TRUE (log.empty());
    EXPECT_EQ (state.getNoteWord (127), 0);
    EXPECT_FALSE (state.isNoteOn (1, 128));
}

TEST_F (KeyboardState, ARepeatedNoteIsReportedTwiceButEndsOnce)
{
    state.noteOn (3, 60, 0.5f);
    state.noteOn (3, 60, 0.75f);
    EXPECT_EQ (state.getNoteWord (60), 1 << 2);
    state.noteOff (3, 60, 0.25f);
    state.noteOff (3, 60, 0.25f);
    EXPECT_EQ (log, (std::vector<std::string> { "on 3 60 0.50", "on 3 60 0.75", "off 3 60 0.25" }));
    EXPECT_EQ (state.getNoteWord (60), 0);
}

TEST_F (KeyboardState, ChannelsAreKeptApart)
{
    state.noteOn (1, 64, 1.0f);
    state.noteOn (2, 64, 1.0f);
    log.clear();
    state.noteOff (1, 64, 0.0f);
    EXPECT_EQ (log, (std::vector<std::string> { "off 1 64 0.00" }));
    EXPECT_TRUE (state.isNoteOn (2, 64));
    EXPECT_TRUE (state.isNoteOnForChannels (0x2, 64));
    EXPECT_FALSE (state.isNoteOnForChannels (0x1, 64));
}

TEST_F (KeyboardState, AChannelOutsideSixteenIsHeardButNeverStored)
{
    state.noteOn (17, 60, 1.0f);
    state.noteOn (0, 61, 1.0f);
    EXPECT_EQ (log.size(), 2u) << "a note-on reaches the listeners whatever its channel";
    EXPECT_EQ (state.getNoteWord (60), 0);
    EXPECT_EQ (state.getNoteWord (61), 0);
    state.noteOff (17, 60, 0.0f);
    EXPECT_EQ (log.size(), 2u) << "nothing to end";
}

TEST_F (KeyboardState, AllNotesOffEndsEveryNoteChannelByChannel)
{
    state.noteOn (2, 40, 1.0f);
    state.noteOn (1, 70, 1.0f);
    state.noteOn (1, 30, 1.0f);
    state.noteOn (16, 5, 1.0f);
    log.clear();
    state.allNotesOff (0);
    EXPECT_EQ (log, (std::vector<std::string> { "off 1 30 0.00", "off 1 70 0.00", "off 2 40 0.00", "off 16 5 0.00" }));
    for (int note = 0; note < 128; ++note)
        ASSERT_EQ (state.getNoteWord (note), 0) << note;

    state.noteOn (1, 10, 1.0f);
    state.noteOn (2, 10, 1.0f);
    log.clear();
    state.allNotesOff (2);
    EXPECT_EQ (log, (std::vector<std::string> { "off 2 10 0.00" }));
    EXPECT_TRUE (state.isNoteOn (1, 10));
}

TEST_F (KeyboardState, ListenersAreHeldOnceAndToldLastAddedFirst)
{
    StateProbe second (log, "second ");
    state.addListener (&second);
    state.addListener (&second);
    state.noteOn (1, 60, 1.0f);
    EXPECT_EQ (log, (std::vector<std::string> { "second on 1 60 1.00", "on 1 60 1.00" }));

    log.clear();
    state.removeListener (&second);
    state.noteOff (1, 60, 0.0f);
    EXPECT_EQ (log, (std::vector<std::string> { "off 1 60 0.00" }));
}
