/*
 * Appends lines to a size-capped log file and rotates it into numbered siblings. write() calls
 * open() every time, so a file that failed to open is retried on each later line, while the
 * failure message appears only once per sink. m_size, seeded from the file's size at open, decides
 * when rotate() closes the file, shifts the names and reopens it. Errors from directory creation,
 * sizing and renaming go into an error_code that is not checked.
 */
#include "File.h"

#include <ALog/Platform/FileAccess.h>

#include <system_error>

namespace ALog::Sinks {

namespace {

// Appends ".N" to the whole path: "app.log" and 2 give "app.log.2".
std::filesystem::path numbered(const std::filesystem::path& path, int number)
{
    std::filesystem::path result = path;
    result += "." + std::to_string(number);
    return result;
}

} // namespace

File::File(std::filesystem::path path, std::uintmax_t maxBytes, int keepFiles)
    : m_path(std::move(path))
    , m_maxBytes(maxBytes)
    , m_keepFiles(keepFiles < 0 ? 0 : keepFiles)
{
    open();
}

File::~File()
{
    close();
}

bool File::open()
{
    if (m_file)
        return true;
    std::error_code error;
    if (m_path.has_parent_path())
        std::filesystem::create_directories(m_path.parent_path(), error);
    m_file = Platform::openForAppend(m_path);
    if (!m_file) {
        if (!m_failureReported) {
            m_failureReported = true;
            const std::u8string name = m_path.u8string();
            std::fprintf(stderr, "ALog: cannot open log file %.*s\n", static_cast<int>(name.size()),
                         reinterpret_cast<const char*>(name.data()));
        }
        return false;
    }
    // If sizing fails the file counts as empty, which only delays its first rotation.
    const auto size = std::filesystem::file_size(m_path, error);
    m_size = error ? 0 : size;
    return true;
}

void File::close()
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

void File::rotate()
{
    close();
    std::error_code error;
    if (m_keepFiles == 0) {
        std::filesystem::remove(m_path, error);
    } else {
        // The oldest copy is removed first and the loop runs downwards, so each rename targets a
        // name already freed; renames of copies that do not exist yet fail quietly.
        std::filesystem::remove(numbered(m_path, m_keepFiles), error);
        for (int number = m_keepFiles - 1; number >= 1; --number)
            std::filesystem::rename(numbered(m_path, number), numbered(m_path, number + 1), error);
        std::filesystem::rename(m_path, numbered(m_path, 1), error);
    }
    m_size = 0;
    open();
}

void File::write(const Buffer& buffer, const Record&)
{
    if (!open())
        return;
    // Example: with maxBytes 100 and m_size 95, a 4-byte buffer counts 5 and fits exactly; a
    // 5-byte buffer counts 6 and triggers rotation.
    const std::uintmax_t lineBytes = buffer.size() + 1;
    // A line longer than the limit still goes into a fresh file rather than being lost.
    if (m_size > 0 && m_size + lineBytes > m_maxBytes) {
        rotate();
        // rotate() reopens the file, and that reopen can fail.
        if (!m_file)
            return;
    }
    // The application logger serialises writers.
    Platform::writeLine(m_file, buffer.data(), buffer.size());
    m_size += lineBytes;
}

void File::flush()
{
    if (m_file)
        std::fflush(m_file);
}

} // namespace ALog::Sinks
