// The main of every data kit program: runs its command and prints what it produced, standard
// output first.
#pragma once

#include <cstdio>
#include <string>

using ToolCommand = int (*)(int argc, const char* const* argv, std::string& out, std::string& err);

inline int RunToolMain(ToolCommand command, int argc, char** argv)
{
    std::string out, err;
    const int code = command(argc, argv, out, err);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    std::fwrite(err.data(), 1, err.size(), stderr);
    return code;
}
