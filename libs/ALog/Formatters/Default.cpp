#include "Default.h"

#include <ALog/Record.h>
#include <ALog/Severity.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace ALog::Formatters {

namespace {

int systemPrint(char* buffer, std::size_t size, const char* format, std::va_list arguments)
{
    return std::vsnprintf(buffer, size, format, arguments);
}

} // namespace

Default::Default(PrintFunction printFunction) noexcept
    : m_print(printFunction ? printFunction : &systemPrint)
{
}

const Buffer& Default::format(const Record& record)
{
    m_line.clear();

    const std::int64_t elapsed =
        record.timestamp > record.loggerStartTime ? record.timestamp - record.loggerStartTime : 0;
    const auto seconds = static_cast<unsigned long long>(elapsed / 1000000000);
    const auto milliseconds = static_cast<unsigned short>((elapsed % 1000000000) / 1000000);
    print("[%5llu.%03hu] T#%-2d ", seconds, milliseconds, record.threadNumber);
    print("[%-8s] ", severityName(record.severity));
    if (record.module)
        print("[%-21s] ", record.module);
    print("[::%s:%d] ", record.function ? record.function : "", record.line);
    m_line.push_back(' ');
    m_line.append(record.message.view());
    if (record.flags & Record::Throw) {
        m_line.append(" (");
        m_line.append(record.fileName ? record.fileName : "");
        m_line.append(")");
    }
    return m_line;
}

// Prints straight into the free space of the line; most pieces fit into what the line already has, so
// one call both measures and writes. A longer piece grows the line and is printed again.
void Default::print(const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    const std::size_t start = m_line.size();
    m_line.reserve(start + 1);
    std::size_t room = m_line.capacity() - start;
    std::va_list copy;
    va_copy(copy, arguments);
    const int measured = m_print(m_line.data() + start, room, format, copy);
    va_end(copy);

    if (measured < 0) {
        const int error = errno;
        va_end(arguments);
        m_line.append("-- ALOG: Failed to format \"");
        m_line.append(format);
        m_line.append("\" (");
        m_line.append(std::strerror(error));
        m_line.append(")");
        return;
    }
    const auto length = static_cast<std::size_t>(measured);
    if (length >= room) {
        m_line.reserve(start + length + 1);
        room = length + 1;
        const int written = m_print(m_line.data() + start, room, format, arguments);
        if (written != measured) {
            va_end(arguments);
            m_line.resize(start);
            throw std::runtime_error("snprintf did not format to the expected size");
        }
    }
    va_end(arguments);
    m_line.resize(start + length);
}

} // namespace ALog::Formatters
