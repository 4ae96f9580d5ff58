// A message about a line of a data file, printed the way compilers print theirs, so that the
// person editing the file can jump to the line.
#pragma once

#include <string>
#include <vector>

struct Diagnostic
{
    enum Severity
    {
        warning,
        error,
    };

    Severity severity = error;
    std::string file; // may be empty: the caller knows which file it read
    int line = 0;     // 1-based; 0 when the message is about the whole file
    std::string text;

    // "<file>:<line>: error: text"
    std::string format() const;
};

using Diagnostics = std::vector<Diagnostic>;

// Makes the diagnostic an error about the line of the file; false, for a reader to answer.
bool failAt(Diagnostic& diagnostic, const std::string& file, int line, const std::string& text);
