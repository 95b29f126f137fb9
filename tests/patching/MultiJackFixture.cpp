/*
 * Plays the module's side of a multi-jack: asked for a jack, it creates one through the host and
 * adds it to the multi-jack before the call returns. Requests go into a journal shared with the
 * module, which tests count. MakeMultiJack fills a new multi-jack through that same AddJack, so
 * the handle has to be stored in the record first.
 */
#include "MultiJackFixture.h"

RecordingMultiJack::RecordingMultiJack (const std::string& multiName, KXHost& h, JackType t,
                                        std::vector<std::string>& journal,
                                        std::vector<std::unique_ptr<RecordingModule::Jack>>& store)
    : host (h), type (t), log (journal), records (store)
{
    // std::string::copy adds no terminating null, so this relies on the buffer being zeroed
    // beforehand; longer names are cut.
    multiName.copy (name, sizeof (name) - 1);
}

KXHandle RecordingMultiJack::AddJack()
{
    // Journalled before the refusal, so refused requests count too.
    log.push_back ("add jack");
    if (refuse)
        return 0;
    // The host is handed a raw pointer to this record; the unique_ptr keeps its address fixed when
    // the vector grows.
    records.push_back (std::make_unique<RecordingModule::Jack> (name, log));
    const auto jack = host.ModuleJack_CreateJackGUIObject (records.back().get(), type);
    host.ModuleComponent_SetSize (jack, 30, 30);
    host.ModuleJack_AddToMultiJack (jack, (long) handle);
    return jack;
}

void RecordingMultiJack::RemoveJack (KXHandle jack)
{
    log.push_back ("remove jack");
    if (freeOnRemove)
        host.ModuleComponent_FreeComponent (jack);
}

void MultiJackTest::TearDown()
{
    // Cables go before the multi-jacks whose jacks they are plugged into.
    if (processor != nullptr)
        if (auto* overlay = Container().GetCableOverlay())
            overlay->DeleteAll();
    for (auto handle : multiHandles)
        Host().ModuleComponent_FreeComponent (handle);
    PatchingTest::TearDown();
}

KXMultiJack* MultiJackTest::MakeMultiJack (const std::string& name, JackType type, int x, int y, int jacks)
{
    multiRecords.push_back (std::make_unique<RecordingMultiJack> (name, Host(), type, module.log, records));
    auto& record = *multiRecords.back();
    record.handle = Host().ModuleMultiJack_CreateMultiJackGUIObject (&record, type);
    multiHandles.push_back (record.handle);
    Host().ModuleComponent_SetSize (record.handle, 30, 30);
    Host().ModuleComponent_SetPosition (record.handle, x, y);
    for (int i = 0; i < jacks; ++i)
        record.AddJack();
    return dynamic_cast<KXMultiJack*> (Container().GetKXComponent (record.handle).get());
}

Cable* MultiJackTest::Plug (KXMultiJack& multiJack, KXJack& jack)
{
    auto* empty = multiJack.GetNextEmptyJack();
    // Null can mean either no empty jack or a refused connection.
    return empty != nullptr ? Cables().AddAndConnectCable (empty->id, jack.id, false) : nullptr;
}
