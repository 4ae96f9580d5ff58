// The wexgen command line, kept in the library so that tests run it as the build does:
//   wexgen <description> <out.WEX> [--sounds DIR]
//   wexgen --dump <file.WEX>
#pragma once

#include <string>

// Runs one command; returns the exit code (0 done, 1 failed, 2 bad usage). What the program prints
// goes to out (standard output) and err (standard error).
int runWexgen(int argc, const char* const* argv, std::string& out, std::string& err);
