// What the tests of windows on a real X server share: the pictures they compare (the viewer's binary
// PPM and an xwd capture of a true-colour window), and running shell commands with quoted words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb; // rows top-down, 3 bytes a pixel
};

bool HasProgram(const char* name);
// The shell's exit status of a command, or -1 when it did not exit.
int RunShell(const std::string& command);
// The text as one word for the shell.
std::string Quote(const std::string& text);
// A binary PPM (P6, 255) as the viewer writes it.
bool ReadPpm(const std::string& path, Picture& picture);
// An xwd capture of a true-colour window: the header's words are big-endian, the pixels in the
// header's byte order, 24 or 32 bits each. False with the reason otherwise.
bool ReadXwd(const std::string& path, Picture& picture, std::string& why);
