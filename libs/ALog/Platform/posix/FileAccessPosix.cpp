/*
 * POSIX versions of the sink's file calls; the path's native form is already narrow, so fopen
 * takes it directly.
 */
#include <ALog/Platform/FileAccess.h>

namespace ALog::Platform {

std::FILE* openForAppend(const std::filesystem::path& path)
{
    return std::fopen(path.c_str(), "ab");
}

void writeLine(std::FILE* file, const char* data, std::size_t size)
{
#ifdef __GLIBC__
    // glibc's unlocked calls skip the stream lock.
    fwrite_unlocked(data, 1, size, file);
    fputc_unlocked('\n', file);
#else
    std::fwrite(data, 1, size, file);
    std::fputc('\n', file);
#endif
}

} // namespace ALog::Platform
