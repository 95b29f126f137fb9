#include "presets/PresetCacheWriter.h"

#include "core/base/ThreadStops.h"

PresetCacheWriter::PresetCacheWriter (std::function<void()> write)
    : juce::Thread ("Preset Caches"), writeAll (std::move (write)), written (false)
{
    // Started here, on the thread that makes the database, not at the first request: that comes from the preset
    // scanner, and Linux gives a new thread its maker's name until the thread names itself, so a thread started
    // there shows as a second "Preset Scanner" for as long as it waits to run.
    startThread();
}

PresetCacheWriter::~PresetCacheWriter()
{
    // The run serves what was requested before it looks at the exit flag, so nothing asked for is dropped.
    ThreadStops::StopTogether ({ this }, -1);
}

void PresetCacheWriter::AskToStop()
{
    signalThreadShouldExit();
    notify();
}

void PresetCacheWriter::Finish()
{
    {
        const juce::ScopedLock sl (startLock);
        finished = true;
    }
    ThreadStops::StopTogether ({ this }, -1);
}

void PresetCacheWriter::Request()
{
    const juce::ScopedLock sl (startLock);
    if (finished)
        return;
    ++requested;
    if (! isThreadRunning())
        startThread();
    notify();
}

void PresetCacheWriter::Flush()
{
    const auto target = requested.load();
    while (completed.load() < target)
    {
        {
            const juce::ScopedLock sl (startLock);
            if (finished)
                return;
            if (! isThreadRunning())
                startThread();
        }
        notify();
        written.wait (10);
    }
}

void PresetCacheWriter::run()
{
    for (;;)
    {
        const auto target = requested.load();
        if (completed.load() < target)
        {
            writeAll();
            completed = target;
            written.signal();
            continue;
        }
        if (threadShouldExit())
            return;
        wait (-1);
    }
}
