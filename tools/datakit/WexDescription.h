// The UI data file's description: a text of our own, line by line, from which the writer makes
// the file. tools/wexgen/README.md documents it.
#pragma once

#include "tools/datakit/Diagnostic.h"
#include "tools/datakit/WexWriter.h"

#include <string>
#include <string_view>

// Feeds the description to the writer. False on the first error, which names the line; the
// writer is then incomplete and must not be written.
bool parseWexDescription(std::string_view text, const std::string& fileName, WexWriter& writer,
                         Diagnostic& error);
bool loadWexDescription(const std::string& path, WexWriter& writer, Diagnostic& error);
