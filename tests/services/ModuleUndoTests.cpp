/*
 * Checks the undo steps a module records through the host. Creating a step only adds it to the
 * undo manager; undoing it passes the old value or data to the module's undo callback, and redoing
 * it passes the new. The recording module keeps these calls in order, so after one of each, index
 * 0 is the undo and index 1 the redo. The remaining tests cover the state during a replay, a
 * replaced module and a call from another thread.
 */
#include "ServicesFixture.h"

#include <thread>

class ModuleUndoSteps : public ServicesTest
{
protected:
    juce::UndoManager& History() { return First().Gui().GetUndoManager(); }
    RecordingModule& Module() { return First().module; }
    KXHost& Host() { return *First().host; }

    /** Calls `KXModule_GetExtendedValue` with a code and no pointers. */
    int Extended (int code)
    {
        return Host().KXModule_GetExtendedValue ((ExtendedValueCode) code, 0, 0, 0, 0, 0, 0, nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
    }
};

TEST_F (ModuleUndoSteps, ValueStepHandsOldAndNewValuesBack)
{
    ASSERT_TRUE (Host().KXModule_CreateUndoNode ("cutoff", "Set Cutoff", 0.25, 0.75));
    EXPECT_TRUE (Module().undoCalls.empty()) << "the module made the change itself";
    EXPECT_EQ (History().getUndoDescription(), "Set Cutoff");

    ASSERT_TRUE (History().undo());
    ASSERT_TRUE (History().redo());
    ASSERT_EQ (Module().undoCalls.size(), 2u);
    EXPECT_EQ (Module().undoCalls[0].id, "cutoff");
    EXPECT_FALSE (Module().undoCalls[0].hasData);
    EXPECT_EQ (Module().undoCalls[0].value, 0.25);
    EXPECT_EQ (Module().undoCalls[1].id, "cutoff");
    EXPECT_FALSE (Module().undoCalls[1].hasData);
    EXPECT_EQ (Module().undoCalls[1].value, 0.75);
}

TEST_F (ModuleUndoSteps, DataStepHandsCopiesOfOldAndNewDataBack)
{
    // Neither array ends in a zero byte, so the sizes passed along are the only bound on what may
    // be copied.
    const char oldBytes[] = { 'o', 'l', 'd', '!' };
    char newBytes[] = { 'n', 'e', 'w', '!' };
    ASSERT_TRUE (Host().KXModule_CreateUndoNode ("pattern", "Edit Pattern", oldBytes, 4, newBytes, 4));
    // The step keeps its own copies: the module's buffers may change or go.
    newBytes[0] = 'X';
    // The undo callback gets a pointer without a size, so the recorder has to be told how many
    // bytes to copy; at 0 its data block would stay empty.
    Module().undoDataBytes = 4;

    ASSERT_TRUE (History().undo());
    ASSERT_TRUE (History().redo());
    ASSERT_EQ (Module().undoCalls.size(), 2u);
    EXPECT_EQ (Module().undoCalls[0].data, juce::MemoryBlock ("old!", 4));
    EXPECT_EQ (Module().undoCalls[0].value, 0.0);
    EXPECT_EQ (Module().undoCalls[1].data, juce::MemoryBlock ("new!", 4));
    EXPECT_EQ (Module().undoCalls[1].value, 0.0);
}

TEST_F (ModuleUndoSteps, MissingOldDataReachesTheModuleAsNull)
{
    const char newBytes[] = { 1, 2, 3, 4 };
    // A null description is accepted here, as is null old data with size 0.
    ASSERT_TRUE (Host().KXModule_CreateUndoNode ("seq", nullptr, nullptr, 0, newBytes, 4));
    Module().undoDataBytes = 4;

    History().undo();
    History().redo();
    ASSERT_EQ (Module().undoCalls.size(), 2u);
    EXPECT_FALSE (Module().undoCalls[0].hasData);
    EXPECT_TRUE (Module().undoCalls[1].hasData);
    EXPECT_EQ (Module().undoCalls[1].data, juce::MemoryBlock (newBytes, 4));
}

TEST_F (ModuleUndoSteps, TheModuleCanTellUndoFromItsOwnChanges)
{
    EXPECT_EQ (Extended (EXTENDED_IS_PERFORMING_UNDO_REDO), 0);
    ASSERT_TRUE (Host().KXModule_CreateUndoNode ("a", "A", 1.0, 2.0));

    // Both start with the opposite of the expected answer, so a callback that is never run fails
    // the test.
    int answerDuringUndo = -1;
    bool createdDuringUndo = true;
    Module().duringUndo = [&] {
        answerDuringUndo = Extended (EXTENDED_IS_PERFORMING_UNDO_REDO);
        // A step made while the history replays one is not recorded.
        createdDuringUndo = Host().KXModule_CreateUndoNode ("b", "B", 0.0, 1.0);
    };
    History().undo();
    EXPECT_EQ (answerDuringUndo, 1);
    EXPECT_FALSE (createdDuringUndo);
    EXPECT_EQ (Extended (EXTENDED_IS_PERFORMING_UNDO_REDO), 0);
    EXPECT_EQ (History().getNumActionsInCurrentTransaction(), 0);
    EXPECT_TRUE (History().canRedo());
    EXPECT_FALSE (History().canUndo());
}

TEST_F (ModuleUndoSteps, StepsCallTheModuleHeldNowAndNothingWithout)
{
    ASSERT_TRUE (Host().KXModule_CreateUndoNode ("a", "A", 1.0, 2.0));
    First().core->mModule = nullptr;
    // With no module held the undo still succeeds and moves the history on, which is why the redo
    // below has a step to replay.
    EXPECT_TRUE (History().undo());

    RecordingModule reloaded;
    First().core->mModule = &reloaded;
    EXPECT_TRUE (History().redo());
    EXPECT_TRUE (Module().undoCalls.empty());
    ASSERT_EQ (reloaded.undoCalls.size(), 1u);
    EXPECT_EQ (reloaded.undoCalls[0].value, 2.0);
    // The replacement is a local that dies with this test, so the core has to let go of it first.
    First().core->mModule = &Module();
}

TEST_F (ModuleUndoSteps, RefusedOffTheMessageThread)
{
    bool created = true;
    std::thread other ([&] { created = Host().KXModule_CreateUndoNode ("a", "A", 1.0, 2.0); });
    // Joining first ensures the thread has written its result before it is read.
    other.join();
    EXPECT_FALSE (created);
    EXPECT_FALSE (History().canUndo());
}
