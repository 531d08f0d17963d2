/*
 * Writes each line to the chosen standard stream with a trailing newline; target 1 selects
 * standard error and every other value standard output.
 */
#include "Console.h"

namespace ALog::Sinks {

Console::Console(int target) noexcept
    : m_stream(target == 1 ? stderr : stdout)
{
}

void Console::write(const Buffer& buffer, const Record&)
{
    m_line.clear();
    m_line.append(buffer.view());
    m_line.push_back('\n');
    std::fwrite(m_line.data(), 1, m_line.size(), m_stream);
    std::fflush(m_stream);
}

void Console::flush()
{
    std::fflush(m_stream);
}

} // namespace ALog::Sinks
