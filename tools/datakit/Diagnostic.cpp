// Formatting of data-file messages.
#include "tools/datakit/Diagnostic.h"

// Builds the one-line form of a message and fills in the error of a failed read.
std::string Diagnostic::format() const
{
    std::string out = file.empty() ? std::string("<input>") : file;
    if (line > 0) out += ":" + std::to_string(line);
    out += severity == error ? ": error: " : ": warning: ";
    out += text;
    return out;
}

bool failAt(Diagnostic& diagnostic, const std::string& file, int line, const std::string& text)
{
    diagnostic.severity = Diagnostic::error;
    diagnostic.file = file;
    diagnostic.line = line;
    diagnostic.text = text;
    return false;
}
