#pragma once

#include "core/base/FileLayer.h"

#include <juce_core/juce_core.h>

/** The maker's shared sign-in file "init.data": one binary value tree of type "shared" whose text properties hold the
    account's e-mail, password and (from other writers) access token, each enciphered with the machine key, and a
    marker that tells a file of this family from any other. Its format is shared with the maker's other plug-ins.
    Any thread; touches nothing but the file. */
namespace SharedLoginFile
{
/** What a read found. */
enum class ReadResult
{
    unreadable, // missing, unreadable or not a value tree
    noEmail,    // no e-mail property
    badMarker,  // another key or another writer
    ok
};

struct Contents
{
    juce::String username;
    juce::String password;
    juce::String accessToken;
    bool hasAccessToken = false;
};

/** The largest file a reader accepts. */
static constexpr juce::int64 MAX_FILE_BYTES = 64 * 1024;

/** Writes e-mail, password and marker, in that order, to `file` whole (a temporary sibling renamed over it) and
    owner-only, through the file layer (never over a file that could not be read). Returns false, with a log line,
    when the folder or the file cannot be written; the old file then stays, and `result` (when given) says why. */
bool Write (const juce::File& file, const juce::String& username, const juce::String& password, const juce::String& key,
            FileLayer::WriteResult* result = nullptr);

/** Deletes what saves of `file` killed before their rename left beside it (a start calls it, before any save). */
void ClearLeftovers (const juce::File& file);

/** Reads `file` with a bounded reader; `out` is filled only for `ok`. */
ReadResult Read (const juce::File& file, const juce::String& key, Contents& out);
} // namespace SharedLoginFile
