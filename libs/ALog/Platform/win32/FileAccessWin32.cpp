#include <ALog/Platform/FileAccess.h>

#include <stdio.h>

namespace ALog::Platform {

std::FILE* openForAppend(const std::filesystem::path& path)
{
    return ::_wfopen(path.c_str(), L"ab");
}

void writeLine(std::FILE* file, const char* data, std::size_t size)
{
    // MinGW's C runtime offers no unlocked fwrite; the stream's lock is uncontended here anyway.
    std::fwrite(data, 1, size, file);
    std::fputc('\n', file);
}

} // namespace ALog::Platform
