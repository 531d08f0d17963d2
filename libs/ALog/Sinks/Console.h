#pragma once

#include <ALog/ISink.h>

#include <cstdio>

namespace ALog::Sinks {

// Standard output (target 0) or standard error (target 1): each line and its "\n" in one fwrite, then
// fflush, so lines of processes sharing the terminal do not interleave mid-line.
class Console : public ISink
{
public:
    explicit Console(int target = 0) noexcept;

    void write(const Buffer& buffer, const Record& record) override;
    void flush() override;

private:
    std::FILE* m_stream;
    Buffer m_line;
};

} // namespace ALog::Sinks
