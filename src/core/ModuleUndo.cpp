#include "core/ModuleUndo.h"

#include "core/KXCore.h"
#include "core/interface/KXModule.h"

#include <cstring>

namespace
{
/** A copy of the module's bytes; none for a null pointer or no bytes. */
void CopyBytes (juce::HeapBlock<char>& target, const void* source, int size)
{
    if (source == nullptr || size <= 0)
        return;
    target.malloc ((size_t) size);
    std::memcpy (target.get(), source, (size_t) size);
}
} // namespace

ModuleUndo::ModuleUndo (KXCore* c, const juce::String& stepId, double oldV, double newV)
    : core (c), oldValue (oldV), newValue (newV), id (stepId)
{
}

ModuleUndo::ModuleUndo (KXCore* c, const juce::String& stepId, const void* oldBytes, int oldSize,
                        const void* newBytes, int newSize)
    : core (c), id (stepId)
{
    CopyBytes (oldData, oldBytes, oldSize);
    CopyBytes (newData, newBytes, newSize);
}

bool ModuleUndo::perform()
{
    if (skipNextPerform)
        skipNextPerform = false;
    else
        SendToModule (newData, newValue);
    return true;
}

bool ModuleUndo::undo()
{
    SendToModule (oldData, oldValue);
    return true;
}

void ModuleUndo::SendToModule (const juce::HeapBlock<char>& data, double value) const
{
    // The module held now, which after a reload is not the one that made the step.
    if (auto* module = core != nullptr ? core->mModule.load() : nullptr)
        module->OnUndo (id.toRawUTF8(), data.get(), value);
}
