// The temporary-file-and-rename write of the data kit's generated files.
#include "tools/datakit/FileReplace.h"

#include <filesystem>
#include <fstream>

// Writes the bytes to a temporary file, closes it, and renames it over the target as the last
// step, so an earlier failure leaves the old file as it was.
bool writeFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error)
{
    auto fail = [&](const std::string& text)
    {
        if (error) *error = text;
        return false;
    };
    const std::string temp = path + ".tmp";
    {
        std::ofstream file(temp, std::ios::binary | std::ios::trunc);
        if (!file) return fail("cannot create " + temp);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes what is still buffered, so the check below also catches a write that
        // fails only then.
        file.close();
        if (!file)
        {
            std::error_code ignored;
            std::filesystem::remove(temp, ignored);
            return fail("cannot write " + temp);
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec)
    {
        // Taken before the cleanup, because remove reuses ec.
        std::string reason = ec.message();
        std::filesystem::remove(temp, ec);
        return fail("cannot rename " + temp + " to " + path + ": " + reason);
    }
    return true;
}
