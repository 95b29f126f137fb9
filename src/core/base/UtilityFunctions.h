#pragma once

#include <juce_core/juce_core.h>

/** True when the first bytes of a resource (at most 128, up to the first zero byte) contain "svg" in any case.
    A null pointer or a count of 0 gives false. Any thread. */
bool IsSVG (const void* data, int numBytes);

/** Enciphers `text` (UTF-8, padded to 8-byte blocks, Blowfish per block with `key`) and returns JUCE's own base-64
    form of the bytes ("count.characters"). Empty text gives empty text. Any thread. */
juce::String EncryptTextToBase64String (const juce::String& text, const juce::String& key);

/** Reverses EncryptTextToBase64String with the same key. Empty text gives empty text; malformed input gives
    whatever the decoding yields (no error is reported). Any thread. */
juce::String DecryptTextFromBase64String (const juce::String& text, const juce::String& key);

/** The computer's name without a trailing "(n)" that the network added to make it unique, trimmed. Any thread. */
juce::String CleanComputerName();
/** `name` as CleanComputerName gives it: a one-character "(n)" at the end of a name of at least five characters is
    dropped, then blanks are trimmed from both ends. */
juce::String CleanComputerName (juce::String name);

/** Key descriptions as menus show them: glyphs on macOS, the text unchanged on other systems. */
juce::String ReplaceWithNiceMenuChars (const juce::String& text);

/** The root of the user's data folders (JUCE's user application data folder, or the machine-level area when
    `sharedArea` is set), with "/BriselAudio" appended when `makerFolder` is set. No trailing separator; the folder is
    not created. Any thread. */
juce::String GetUserFolder (bool sharedArea, bool makerFolder);

/** The maker's folder name below the data folders. */
static constexpr const char* MAKER_FOLDER_NAME = "BriselAudio";

/** Opens a folder or file in the system's file browser, or an http or https address in the browser, through
    `xdg-open` started with an argument list (never a shell). Refuses, with a log line, an address of any other scheme
    and a path that names nothing. True when the opener was started. Message thread. */
bool OpenFolderOrAddress (const juce::String& target);

/** Opens an http or https address in the browser as OpenFolderOrAddress does; refuses, with a log line, anything
    else, paths included: for addresses that come from outside. True when the opener was started. Message thread. */
bool OpenWebAddress (const juce::String& address);
