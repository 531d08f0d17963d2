#pragma once

#include <ALog/IFormatter.h>

#include <cstdarg>
#include <cstddef>

namespace ALog::Formatters {

// The line of the application log:
//   "[%5llu.%03hu] T#%-2d " elapsed seconds.milliseconds since the logger started, thread number
//   "[%-8s] "               severity name
//   "[%-21s] "              module, when set
//   "[::%s:%d] "            function and line
//   " " message             and, for throwing records, " (" file name ")"
// e.g. "[   12.034] T#0  [Debug   ] [Main                 ] [::main:168]  QML engine preparation".
//
// By default the pieces are written directly, byte for byte what the formats above print; that keeps a
// line well below the cost of four printf calls. Given a print function (std::vsnprintf or a stand-in
// with its contract), each piece goes through it instead, with its failure handling: a piece it fails to
// print becomes "-- ALOG: Failed to format \"<format>\" (<strerror>)", and a piece whose printed length
// differs from the measured one throws std::runtime_error("snprintf did not format to the expected size").
class Default : public IFormatter
{
public:
    using PrintFunction = int (*)(char* buffer, std::size_t size, const char* format, std::va_list arguments);

    explicit Default(PrintFunction printFunction = nullptr) noexcept;

    const Buffer& format(const Record& record) override;

private:
    void print(const char* format, ...);

    PrintFunction m_print;
    Buffer m_line;
};

} // namespace ALog::Formatters
