#pragma once

#include <ALog/ISink.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace ALog::Sinks {

// Appends lines to a file, creating its folder. When a line would take the file past maxBytes, the file
// is rotated first: path.2 -> path.3, path.1 -> path.2, path -> path.1 (keepFiles old files; path.1 is
// the newest). A file that cannot be opened is reported once on standard error and its lines are dropped:
// logging never stops the program.
class File : public ISink
{
public:
    static constexpr std::uintmax_t DefaultMaxBytes = 5 * 1024 * 1024;
    static constexpr int DefaultKeepFiles = 3;

    explicit File(std::filesystem::path path, std::uintmax_t maxBytes = DefaultMaxBytes,
                  int keepFiles = DefaultKeepFiles);
    ~File() override;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    void write(const Buffer& buffer, const Record& record) override;
    void flush() override;

    const std::filesystem::path& path() const noexcept { return m_path; }

private:
    bool open();
    void close();
    void rotate();

    std::filesystem::path m_path;
    std::uintmax_t m_maxBytes;
    int m_keepFiles;
    std::FILE* m_file = nullptr;
    std::uintmax_t m_size = 0;
    bool m_failureReported = false;
};

} // namespace ALog::Sinks
