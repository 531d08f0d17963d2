/*
 * Formats a record into one reused line: elapsed time, thread number, severity, optional module,
 * function and line, then the message, plus the file name for throwing records. A print function
 * given at construction formats the header through printf-style formats; without one, direct
 * appends produce the same bytes. Each format() call overwrites the buffer returned by the last.
 */
#include "Default.h"

#include <ALog/Record.h>
#include <ALog/Severity.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace ALog::Formatters {

namespace {

constexpr const char* TimeFormat = "[%5llu.%03hu] T#%-2d ";
constexpr const char* SeverityFormat = "[%-8s] ";
constexpr const char* ModuleFormat = "[%-21s] ";
constexpr const char* FunctionFormat = "[::%s:%d] ";

template<typename Integer>
void appendNumber(Buffer& out, Integer value)
{
    // 24 characters hold any 64-bit integer in decimal, sign included; to_chars writes no
    // terminator, so only the written length is appended.
    char text[24];
    const auto result = std::to_chars(text, text + sizeof(text), value);
    out.append(text, static_cast<std::size_t>(result.ptr - text));
}

// "%-<width>s"
void appendPadded(Buffer& out, std::string_view text, std::size_t width)
{
    out.append(text);
    if (text.size() < width)
        out.append(width - text.size(), ' ');
}

void appendRightAligned(Buffer& out, unsigned long long value, std::size_t width)
{
    char text[24];
    const auto length = static_cast<std::size_t>(std::to_chars(text, text + sizeof(text), value).ptr - text);
    if (length < width)
        out.append(width - length, ' ');
    out.append(text, length);
}

} // namespace

Default::Default(PrintFunction printFunction) noexcept
    : m_print(printFunction)
{
}

const Buffer& Default::format(const Record& record)
{
    m_line.clear();

    // The divisions treat timestamps as nanoseconds; a timestamp not after the start gives 0. For
    // example, 3,456,789,012 elapsed gives 3 seconds and 456 milliseconds, shown as "[    3.456]".
    const std::int64_t elapsed =
        record.timestamp > record.loggerStartTime ? record.timestamp - record.loggerStartTime : 0;
    const auto seconds = static_cast<unsigned long long>(elapsed / 1000000000);
    const auto milliseconds = static_cast<unsigned short>((elapsed % 1000000000) / 1000000);
    const char* severity = severityName(record.severity);
    const char* function = record.function ? record.function : "";

    if (m_print) {
        print(TimeFormat, seconds, milliseconds, record.threadNumber);
        print(SeverityFormat, severity);
        if (record.module)
            print(ModuleFormat, record.module);
        print(FunctionFormat, function, record.line);
    } else {
        // The same bytes as the formats above, without the cost of the printf machinery.
        m_line.push_back('[');
        appendRightAligned(m_line, seconds, 5);
        m_line.push_back('.');
        // Milliseconds stay below 1000, so three digits reproduce %03hu: 45 gives '0', '4', '5'.
        m_line.push_back(static_cast<char>('0' + milliseconds / 100));
        m_line.push_back(static_cast<char>('0' + milliseconds / 10 % 10));
        m_line.push_back(static_cast<char>('0' + milliseconds % 10));
        m_line.append("] T#");
        const std::size_t numberStart = m_line.size();
        appendNumber(m_line, record.threadNumber);
        // Pads the thread number to width 2 as %-2d does: "7" gets one space and "123" gets none.
        appendPadded(m_line, {}, 2 - std::min<std::size_t>(2, m_line.size() - numberStart));
        m_line.append(" [");
        appendPadded(m_line, severity, 8);
        m_line.append("] ");
        if (record.module) {
            m_line.push_back('[');
            appendPadded(m_line, record.module, 21);
            m_line.append("] ");
        }
        m_line.append("[::");
        m_line.append(function);
        m_line.push_back(':');
        appendNumber(m_line, record.line);
        m_line.append("] ");
    }
    // A second space after the header's closing "] ", before the message.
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
    // Reserving one byte ensures room is at least 1, leaving space for the terminator the print
    // function writes.
    m_line.reserve(start + 1);
    std::size_t room = m_line.capacity() - start;
    std::va_list copy;
    va_copy(copy, arguments);
    // Works on a copy of the argument list so the original stays usable for a second attempt; the
    // result is the full length the text needs, without the terminator.
    const int measured = m_print(m_line.data() + start, room, format, copy);
    va_end(copy);

    if (measured < 0) {
        // errno is read at once, before the appends below could change it.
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
    // length >= room means the text was cut short; the line grows to hold it plus a terminator,
    // and the text is printed again from the untouched argument list.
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
    // Sets the size to the end of the written text, leaving the terminator outside.
    m_line.resize(start + length);
}

} // namespace ALog::Formatters
