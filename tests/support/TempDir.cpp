/*
 * Creates and removes a uniquely named directory, and reads and writes whole files as raw bytes.
 */
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

TempDir::TempDir()
{
    std::string base = std::filesystem::temp_directory_path().string() + "/velmarch-test-XXXXXX";
    // mkdtemp replaces the X characters inside base itself, so base holds the real name
    // afterwards.
    if (!::mkdtemp(base.data())) throw std::runtime_error("mkdtemp failed");
    m_path = base;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // With an error code passed, a failed removal does not throw out of the destructor.
    std::filesystem::remove_all(m_path, ec);
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteWholeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}
