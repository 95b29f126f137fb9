#include "support/ChildStacks.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace
{
/** How long gdb may take over one child before `timeout` asks it to end, and how long after that it is killed: a
    gdb that ignores the request (it does while it waits on a stopped child) would hold the test for good. */
constexpr const char* GDB_SECONDS = "60";
constexpr const char* GDB_KILL_AFTER_SECONDS = "10";

/** The first line of a small file under /proc; empty when it cannot be read. */
std::string ReadLine (const std::filesystem::path& path)
{
    std::ifstream in (path);
    std::string line;
    std::getline (in, line);
    return line;
}

/** The fields of /proc/<id>/stat after the name in parentheses (which may hold blanks): state, parent id, ... */
std::vector<std::string> StatFields (const std::filesystem::path& folder)
{
    const auto stat = ReadLine (folder / "stat");
    const auto nameEnd = stat.rfind (')');
    std::vector<std::string> fields;
    if (nameEnd == std::string::npos)
        return fields;
    std::istringstream rest (stat.substr (nameEnd + 1));
    for (std::string field; rest >> field;)
        fields.push_back (field);
    return fields;
}

std::vector<std::string> ChildIds()
{
    const auto self = std::to_string (::getpid());
    std::vector<std::string> ids;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator ("/proc", error))
    {
        const auto name = entry.path().filename().string();
        if (name.find_first_not_of ("0123456789") != std::string::npos)
            continue;
        if (const auto fields = StatFields (entry.path()); fields.size() > 1 && fields[1] == self)
            ids.push_back (name);
    }
    return ids;
}

juce::String ThreadsFromProc (const std::string& id)
{
    juce::String text;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator ("/proc/" + id + "/task", error))
    {
        const auto fields = StatFields (task.path());
        text << "  thread " << task.path().filename().string() << " \"" << ReadLine (task.path() / "comm") << "\" "
             << (fields.empty() ? std::string ("?") : fields[0]) << " waits in " << ReadLine (task.path() / "wchan")
             << "\n";
    }
    return text;
}
} // namespace

juce::String ChildStacks()
{
    const bool hasGdb = juce::File ("/usr/bin/gdb").existsAsFile() && juce::File ("/usr/bin/timeout").existsAsFile();
    juce::String text;
    for (const auto& id : ChildIds())
    {
        text << "child " << id << " \"" << ReadLine ("/proc/" + id + "/comm") << "\":\n";
        juce::ChildProcess gdb;
        if (hasGdb
            && gdb.start (juce::StringArray { "/usr/bin/timeout", "-k", GDB_KILL_AFTER_SECONDS, GDB_SECONDS,
                                              "/usr/bin/gdb", "-batch", "-nx", "-p", id, "-ex", "thread apply all bt" }))
            text << gdb.readAllProcessOutput();
        else
            text << ThreadsFromProc (id);
    }
    return text.isEmpty() ? juce::String ("(no child process found)\n") : text;
}
