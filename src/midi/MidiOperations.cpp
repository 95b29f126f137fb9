/*
 * Builds the keyboard and MPE operations for one host, both from host.owner, and returns them
 * together.
 */
#include "core/operations/MidiOperations.h"

#include "midi/KXHostKeyboard.h"
#include "midi/KXHostMPE.h"

MidiFamilyOperations MakeMidiOperations (KXHost& host)
{
    MidiFamilyOperations operations;
    operations.keyboard = std::make_unique<KXHostKeyboard> (host.owner);
    operations.mpe = std::make_unique<KXHostMPE> (host.owner);
    return operations;
}
