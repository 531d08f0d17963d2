#include "LoggerN.h"

#include <ALog/Formatters/Default.h>
#include <ALog/Record.h>
#include <ALog/Sinks/Console.h>

#include <stdexcept>
#include <string>

namespace ALog {

namespace {
thread_local bool t_writing = false;
} // namespace

template<int N>
LoggerN<N>::LoggerN()
    : m_startTime(Record::now())
{
    m_pipeline.setFormatter(std::make_shared<Formatters::Default>());
    m_pipeline.sinks().add(std::make_shared<Sinks::Console>(0));
}

template<int N>
LoggerN<N>::~LoggerN() = default;

template<int N>
void LoggerN<N>::write(Record& record)
{
    static const Buffer empty;

    record.loggerStartTime = m_startTime;
    if (record.timestamp < m_startTime)
        record.timestamp = m_startTime;
    if (m_autoFlush.load(std::memory_order_relaxed))
        record.flags |= Record::Flush;

    // A record logged from inside the pipeline (a sink or renderer that logs, a Qt warning raised by a
    // sink) would wait for the lock its own thread holds. It is dropped instead of hanging the thread.
    if (!t_writing) {
        t_writing = true;
        try {
            std::lock_guard lock(m_mutex);
            if (!(record.flags & Record::NoWrite))
                m_pipeline.write(empty, record);
            if (record.flags & Record::Flush)
                m_pipeline.flush();
        } catch (...) {
            t_writing = false;
            throw;
        }
        t_writing = false;
    }

    if (!(record.flags & Record::ThrowByModule) && (record.flags & Record::Throw))
        throw std::runtime_error(std::string(record.text()));
}

template class LoggerN<0>;

} // namespace ALog
