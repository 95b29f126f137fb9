/*
 * Collects log messages in an array that one lock guards, since writers and the querying test may
 * be on different threads. The constructor puts the object in place of the current logger and the
 * destructor puts the former one back.
 */
#include "CapturingLogger.h"

CapturingLogger::CapturingLogger()
{
    previous = juce::Logger::getCurrentLogger();
    juce::Logger::setCurrentLogger (this);
}

CapturingLogger::~CapturingLogger()
{
    // A logger installed later and still current is left in place.
    if (juce::Logger::getCurrentLogger() == this)
        juce::Logger::setCurrentLogger (previous);
}

void CapturingLogger::logMessage (const juce::String& message)
{
    const juce::ScopedLock sl (lock);
    lines.add (message);
}

juce::StringArray CapturingLogger::Lines() const
{
    const juce::ScopedLock sl (lock);
    // Returns a copy made under the lock, so the caller can walk it while logging goes on.
    return lines;
}

int CapturingLogger::IndexOf (const juce::String& text, int from) const
{
    const juce::ScopedLock sl (lock);
    // A negative `from` searches from the start; one past the end finds nothing.
    for (int i = juce::jmax (0, from); i < lines.size(); ++i)
        if (lines[i] == text)
            return i;
    return -1;
}

int CapturingLogger::IndexOfPrefix (const juce::String& prefix, int from) const
{
    const juce::ScopedLock sl (lock);
    for (int i = juce::jmax (0, from); i < lines.size(); ++i)
        if (lines[i].startsWith (prefix))
            return i;
    return -1;
}

int CapturingLogger::Count (const juce::String& text) const
{
    const juce::ScopedLock sl (lock);
    int n = 0;
    for (auto& l : lines)
        if (l == text)
            ++n;
    return n;
}

void CapturingLogger::Clear()
{
    const juce::ScopedLock sl (lock);
    lines.clear();
}
