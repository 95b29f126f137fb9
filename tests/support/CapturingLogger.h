#pragma once

#include <juce_core/juce_core.h>

/** Installs itself as JUCE's current logger for its lifetime and keeps every line written, from any thread. */
class CapturingLogger : public juce::Logger
{
public:
    CapturingLogger();
    ~CapturingLogger() override;

    juce::StringArray Lines() const;

    /** Index of the first line equal to `text` at or after `from`, or -1. */
    int IndexOf (const juce::String& text, int from = 0) const;

    /** Index of the first line starting with `prefix` at or after `from`, or -1. */
    int IndexOfPrefix (const juce::String& prefix, int from = 0) const;

    int Count (const juce::String& text) const;

    void Clear();

protected:
    void logMessage (const juce::String& message) override;

private:
    juce::Logger* previous = nullptr;
    mutable juce::CriticalSection lock;
    juce::StringArray lines;
};
