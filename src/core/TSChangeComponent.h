#pragma once

#include "core/DeferredQueue.h"

#include <functional>
#include <memory>

/** Runs a change of the target component on the message thread, for the module's calls that its component takes
    only there. Changes add up, so none replaces another: each keeps its place in the deferred queue. Made on any
    thread; it allocates, so it is not for the audio thread. */
class TSChangeComponent : public TSUpdaterBase
{
public:
    /** Follows the kinds of `TSUpdaterBase`; no other action class uses it. */
    static constexpr int KIND_CHANGE_COMPONENT = 13;

    TSChangeComponent (KXComponent* target, std::function<void (KXComponent&)> change);

    int Type() const override { return KIND_CHANGE_COMPONENT; }
    bool DoAction() override;
    std::unique_ptr<TSUpdaterBase> Copy() const override;
    bool SameSlot (const TSUpdaterBase&) const override { return false; }

private:
    std::function<void (KXComponent&)> change;
};
