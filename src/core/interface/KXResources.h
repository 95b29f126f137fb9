#pragma once

#include "KXInterfaceLayout.h"

#include <cstddef>

class KXHost;

/** A small companion of the host that the core renews at every `KXCore::CreateHost`: an operation table and a
    pointer to the host (none when the host could not be made). Its positions are operations, not destructors, so
    its destructor is not virtual: only the core deletes it, as exactly this type. The shell defines the operations;
    the module only calls them. */
class KXResources
{
public:
    explicit KXResources (KXHost* hostToUse) : host (hostToUse) {}
    ~KXResources() = default;

    /* 0 */ virtual void Reserved0 (unsigned int value);
    /** Writes 8-bit text (null or empty gives an empty line) as one log line. */
    /* 1 */ virtual void Log (const char* text);

    KXHost* host = nullptr;   // 8

    KXResources (const KXResources&) = delete;
    KXResources& operator= (const KXResources&) = delete;
};

KX_BEGIN_LAYOUT_CHECKS
static_assert (sizeof (KXResources) == 16, "KXResources layout");
static_assert (offsetof (KXResources, host) == 8, "KXResources layout");
KX_END_LAYOUT_CHECKS
