#pragma once

// The file calls of the log file sink that differ between systems. Qt-free; the Win32 side is compiled
// into the Windows build, the POSIX side everywhere else.

#include <cstddef>
#include <cstdio>
#include <filesystem>

namespace ALog::Platform {

// Opens the file for appending in binary mode, the path handed to the system in its native form (UTF-16
// on Windows, so that any user name in the path works). Null when the system refuses.
std::FILE* openForAppend(const std::filesystem::path& path);

// Writes the bytes and a line end. The caller serialises its writers, so the stream's own lock is skipped
// where the C library allows that.
void writeLine(std::FILE* file, const char* data, std::size_t size);

} // namespace ALog::Platform
