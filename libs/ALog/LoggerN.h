#pragma once

#include <ALog/Sinks/Pipeline.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace ALog {

class Record;

// The application logger: one pipeline behind one mutex, so sinks see one record at a time.
// Records are always written synchronously on the calling thread. The mode value is kept (a requested 3
// is stored as 2) for callers that set it, but there is no background writer: the program switches the
// logger to synchronous mode before its first record anyway, and a synchronous write keeps the throw
// and flush guarantees of the calling thread simple.
// A new logger formats with Formatters::Default and writes to Sinks::Console on standard output.
template<int N>
class LoggerN
{
public:
    LoggerN();
    ~LoggerN();
    LoggerN(const LoggerN&) = delete;
    LoggerN& operator=(const LoggerN&) = delete;

    void setMode(int mode) noexcept { m_mode = mode == 3 ? 2 : mode; }
    int mode() const noexcept { return m_mode; }
    void setAutoFlush(bool autoFlush) noexcept { m_autoFlush = autoFlush; }
    bool autoFlush() const noexcept { return m_autoFlush; }
    std::int64_t startTime() const noexcept { return m_startTime; }

    // Configure before the logger is published; the pipeline is not guarded against concurrent changes.
    Sinks::Pipeline& pipeline() noexcept { return m_pipeline; }

    // Stamps the record, writes it (unless NoWrite), flushes on Flush or auto-flush, then throws
    // std::runtime_error(message) for Throw unless ThrowByModule leaves that to the module logger.
    // A record written from inside the pipeline on the same thread is dropped (it would deadlock).
    void write(Record& record);

private:
    Sinks::Pipeline m_pipeline;
    std::mutex m_mutex;
    std::atomic<int> m_mode{0};
    std::atomic<bool> m_autoFlush{false};
    const std::int64_t m_startTime;
};

extern template class LoggerN<0>;
using Logger = LoggerN<0>;

} // namespace ALog
