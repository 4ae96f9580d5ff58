// The dump: a UI data file printed back through the game's own readers (the file header, the
// scene record, the blocks, every record with its fields and texts, the image list), with a
// "problem:" line for everything that would not load as intended.
#pragma once

#include <string>

// Appends the dump to out. False when the file has a problem; the dump says what and where.
bool dumpWexFile(const std::string& path, std::string& out);
