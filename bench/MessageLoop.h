#pragma once

namespace juce
{
// The Linux message loop's single step; JUCE defines it without declaring it in a header.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce
