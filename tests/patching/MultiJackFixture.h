#pragma once

#include "PatchingFixture.h"

#include "patching/KXMultiJack.h"

/** A module-side multi-jack that makes its jacks through the host from inside `AddJack`, as a module does. With
    `freeOnRemove` it also frees the jack through the host from inside `RemoveJack`, as a careless module might. */
class RecordingMultiJack : public ModuleMultiJack
{
public:
    RecordingMultiJack (const std::string& multiName, KXHost& host, JackType type, std::vector<std::string>& journal,
                        std::vector<std::unique_ptr<RecordingModule::Jack>>& store);

    KXHandle AddJack() override;
    void RemoveJack (KXHandle jack) override;

    KXHost& host;
    JackType type;
    std::vector<std::string>& log;
    std::vector<std::unique_ptr<RecordingModule::Jack>>& records;
    KXHandle handle = 0;
    bool refuse = false;
    bool freeOnRemove = false;
};

/** The patching instance with multi-jacks made through the host interface. */
class MultiJackTest : public PatchingTest
{
protected:
    void TearDown() override;

    /** A multi-jack of `type` named `name`, 30 by 30 at (x, y), filled with `jacks` jacks of 30 by 30. */
    KXMultiJack* MakeMultiJack (const std::string& name, JackType type, int x, int y, int jacks);
    /** Connects a cable from the multi-jack's next empty jack to `jack`. */
    Cable* Plug (KXMultiJack& multiJack, KXJack& jack);

    std::vector<std::unique_ptr<RecordingMultiJack>> multiRecords;
    std::vector<KXHandle> multiHandles;
};
