/*
 * Implements record construction, per-thread numbering, the steady-clock timestamp and the
 * separator logic that renderers drive through beginItem(). CompositeScope turns separators off
 * and quoting on for the parts of a composite item and puts the formatting state back when it
 * ends.
 */
#include "Record.h"

#include <atomic>
#include <chrono>

namespace ALog {

namespace {
std::atomic<int> g_nextThreadNumber{0};
// -1 marks a thread that has not been numbered yet; threads are numbered 0, 1, 2... in the order
// of their first record.
thread_local int t_threadNumber = -1;
} // namespace

Record::Record(int severity_, int line_, const char* filePath_, const char* fileName_,
               const char* function_) noexcept
    : severity(severity_)
    , line(line_)
    , filePath(filePath_)
    , fileName(fileName_)
    , function(function_)
    , threadNumber(currentThreadNumber())
    , timestamp(now())
    , flags(QuoteStrings)
{
}

int Record::currentThreadNumber() noexcept
{
    if (t_threadNumber < 0)
        t_threadNumber = g_nextThreadNumber.fetch_add(1, std::memory_order_relaxed);
    return t_threadNumber;
}

std::int64_t Record::now() noexcept
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Record::beginItem()
{
    if (!(flags & Separators))
        return;
    // Skips take precedence over SkipSeparator: with one skip pending and SkipSeparator set, the
    // first item uses the skip, the second clears the flag, and only the third gets a separator.
    if (separatorSkips > 0) {
        --separatorSkips;
        return;
    }
    if (flags & SkipSeparator) {
        flags &= ~static_cast<std::uint32_t>(SkipSeparator);
        return;
    }
    // A null separator leaves items unseparated.
    if (separator)
        message.append(std::string_view(separator));
}

void Record::setSeparator(const char* text) noexcept
{
    separator = text;
    flags |= Separators;
}

// The quotes are not escaped; quote characters inside the bytes go out as they are.
void Record::appendString(std::string_view bytes, bool quoted)
{
    if (quoted)
        message.push_back('"');
    message.append(bytes);
    if (quoted)
        message.push_back('"');
}

namespace Internal {

CompositeScope::CompositeScope(Record& record) noexcept
    : m_record(record)
    , m_flags(record.flags)
    , m_skips(record.separatorSkips)
{
    m_record.savedSeparator = m_record.separator;
    m_record.flags &= ~static_cast<std::uint32_t>(Record::Separators);
    m_record.flags |= Record::QuoteAll;
}

CompositeScope::~CompositeScope()
{
    // Only the formatting bits are restored: a renderer of a nested item may have set Flush or Throw.
    constexpr std::uint32_t formatting =
        Record::Separators | Record::SkipSeparator | Record::QuoteStrings | Record::QuoteAll;
    m_record.separator = m_record.savedSeparator;
    m_record.flags = (m_record.flags & ~formatting) | (m_flags & formatting);
    m_record.separatorSkips = m_skips;
}

} // namespace Internal
} // namespace ALog
