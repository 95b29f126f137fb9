// libFuzzer target for the names JUCE's directory listings hand out: any name the file system can hold (the input's
// bytes without "/" and zero bytes, at most 255 of them) is listed by each of JUCE's listings exactly when it is
// well-formed UTF-8, and then under exactly its own bytes; a name that is not is left out with one log line per
// listing that shows its bytes. ASan watches the String made from each name. The first byte picks a file or a folder.
// Build with -DPLINKETT_FUZZ=ON and clang; tools/run-fuzz.sh runs it.

#include "core/base/OutsideText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** The longest name a Linux file system holds. */
constexpr size_t NAME_MAX_BYTES = 255;

struct CapturingLogger : juce::Logger
{
    void logMessage (const juce::String& message) override { lines.add (message); }
    juce::StringArray lines;
};

/** The run's own folder, made once; it is left empty after each input. */
const std::string& Folder()
{
    static const std::string folder = [] {
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("dirnames-fuzz-XXXXXX").getFullPathName().toStdString();
        if (::mkdtemp (pattern.data()) == nullptr)
            std::abort();
        return pattern;
    }();
    return folder;
}

/** The bytes a "\xHH"-escaped log form stands for. */
std::string Unescape (const juce::String& shown)
{
    std::string bytes;
    const std::string text = shown.toStdString();
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x')
        {
            bytes += (char) std::stoi (text.substr (i + 2, 2), nullptr, 16);
            i += 3;
        }
        else
            bytes += text[i];
    }
    return bytes;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool asFolder = (data[0] & 1) != 0;
    std::string name;
    for (size_t i = 1; i < size && name.size() < NAME_MAX_BYTES; ++i)
        if (data[i] != '/' && data[i] != 0)
            name += (char) data[i];
    if (name.empty() || name == "." || name == "..")
        return 0;

    const auto& folderPath = Folder();
    const auto path = folderPath + "/" + name;
    if (asFolder ? ::mkdir (path.c_str(), 0700) != 0 : ::close (::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600)) != 0)
        return 0;

    const bool wellFormed = OutsideText::IsValidUtf8 (name.data(), name.size());
    const juce::File folder (juce::String::fromUTF8 (folderPath.c_str()));
    CapturingLogger log;
    juce::Logger::setCurrentLogger (&log);
    // A flat listing (the native iterator matches the wildcard itself) and a recursive one (JUCE matches it).
    const auto flat = folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*");
    const auto deep = [&] {
        juce::Array<juce::File> files;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
            files.add (entry.getFile());
        return files;
    }();
    juce::Logger::setCurrentLogger (nullptr);

    // JUCE's listings have always left out names made of dots only ("...").
    const bool isListed = wellFormed && name.find_first_not_of ('.') != std::string::npos;
    for (const auto* listed : { &flat, &deep })
    {
        if (listed->size() != (isListed ? 1 : 0))
            std::abort();
        if (isListed && (listed->getReference (0).getFileName().toStdString() != name
                         || listed->getReference (0).getFullPathName().toStdString() != path))
            std::abort();
    }
    if (log.lines.size() != (wellFormed ? 0 : 2))
        std::abort();
    const juce::String expectedStart (asFolder ? "Skipping folder " : "Skipping file ");
    const juce::String expectedEnd (" in " + folder.getFullPathName() + ": its name is not UTF-8.");
    for (const auto& line : log.lines)
        if (! line.startsWith (expectedStart) || ! line.endsWith (expectedEnd)
            || Unescape (line.substring (expectedStart.length(), line.length() - expectedEnd.length())) != name)
            std::abort();

    if ((asFolder ? ::rmdir (path.c_str()) : ::unlink (path.c_str())) != 0)
        std::abort();
    return 0;
}
