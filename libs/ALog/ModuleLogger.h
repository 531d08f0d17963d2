#pragma once

#include <ALog/LoggerN.h>
#include <ALog/Record.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace ALog {

// One per source file (see ALOG_MODULE). Until the application logger is ready, records wait in a
// pending list; the first submission after that writes them all, in order, and attaches the module for
// good. A module that never logs again keeps its pending records unwritten.
class ModuleLogger
{
public:
    explicit ModuleLogger(const char* name) noexcept;
    ~ModuleLogger();
    ModuleLogger(const ModuleLogger&) = delete;
    ModuleLogger& operator=(const ModuleLogger&) = delete;

    const char* name() const noexcept { return m_name; }
    bool isAttached() const noexcept { return m_attached.load(std::memory_order_acquire); }

    // Throws std::runtime_error(message) for records with the Throw flag, after writing (or queueing) them.
    // When attaching, each waiting record is written once even if a sink throws; the first such exception
    // leaves this call after all of them were written.
    void submit(Record& record);

private:
    const char* m_name;
    std::shared_ptr<Logger> m_logger;
    std::mutex m_mutex;
    std::atomic<bool> m_attached{false};
    std::vector<Record> m_pending;
};

namespace Internal {

// Static storage that is never destroyed: module loggers must stay usable from static destructors of
// other files, in whatever order those run.
template<typename T>
class Immortal
{
public:
    template<typename... Args>
    explicit Immortal(Args&&... args) : m_value(std::forward<Args>(args)...)
    {
    }
    ~Immortal() {}
    Immortal(const Immortal&) = delete;
    Immortal& operator=(const Immortal&) = delete;

    T& get() noexcept { return m_value; }

private:
    union {
        T m_value;
    };
};

} // namespace Internal
} // namespace ALog
