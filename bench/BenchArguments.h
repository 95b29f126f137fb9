#pragma once

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

/** Hands the command line to Google Benchmark without "--check", which sets `check`; false when an argument is
    not understood. */
inline bool InitialiseBenchmark (int argc, char** argv, bool& check)
{
    check = false;
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--check") == 0)
            check = true;
        else
            arguments.push_back (argv[i]);
    }
    int count = (int) arguments.size();
    benchmark::Initialize (&count, arguments.data());
    return ! benchmark::ReportUnrecognizedArguments (count, arguments.data());
}
