#pragma once

#include <juce_core/juce_core.h>

/** While it lives, a crash anywhere in the process (a segmentation fault, bus error, illegal instruction, arithmetic
    error or abort) logs why, deletes the module package being loaded and ends the process with exit status -1, so
    that a module whose code crashes while it loads is fetched again instead of crashing every start. The lines go
    to the usage log file when one is open, else to standard error. The handler runs on an alternate stack (a stack
    overflow still reaches it) and uses only async-signal-safe calls: every text and path is prepared before it is
    installed. The previous handler and
    stack come back when the guard goes. One guard at a time; the thread that loads module code makes it. */
class ModuleCrashGuard
{
public:
    explicit ModuleCrashGuard (const juce::File& packageFile);
    ~ModuleCrashGuard();

private:
    struct Saved;
    std::unique_ptr<Saved> saved;

    JUCE_DECLARE_NON_COPYABLE (ModuleCrashGuard)
};
